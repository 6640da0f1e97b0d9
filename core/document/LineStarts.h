#pragma once

#include <QtGlobal>

#include <algorithm>
#include <utility>
#include <vector>

namespace VexilCore {

// Where each line of a text starts, kept with a gap at the last edit: the starts after it are
// counted from the text's end, so that an edit that makes the text longer or shorter leaves them
// as they are, and a key costs the lines it touched, not every line below it.
class LineStarts {
public:
    LineStarts() = default;
    // Room is left after the starts, as after an edit, so that the first Return typed into a text
    // just read does not copy every start to make some.
    LineStarts(std::vector<qsizetype> starts, qsizetype textSize)
        : m_items(std::move(starts)), m_gapStart(m_items.size()), m_textSize(textSize) {
        m_gap = roomFor(0);
        m_items.resize(m_gapStart + m_gap);
    }

    size_t size() const { return m_items.size() - m_gap; }
    bool empty() const { return size() == 0; }
    qsizetype operator[](size_t i) const {
        return i < m_gapStart ? m_items[i] : m_textSize - m_items[i + m_gap];
    }

    // The first line from `from` on that starts after position, size() for none.
    size_t firstAfter(qsizetype position, size_t from = 0) const {
        size_t low = from, high = size();
        while (low < high) {
            const size_t mid = low + (high - low) / 2;
            if ((*this)[mid] <= position)
                low = mid + 1;
            else
                high = mid;
        }
        return low;
    }

    // Replaces the starts of lines [first, last) with `put`, each a start in the text as it is now,
    // textSize long; the starts after them keep their distance from the text's end.
    void replace(size_t first, size_t last, const std::vector<qsizetype>& put, qsizetype textSize) {
        moveGapTo(first);
        m_gap += last - first;
        if (put.size() > m_gap) grow(put.size());
        std::copy(put.begin(), put.end(), m_items.begin() + ptrdiff_t(m_gapStart));
        m_gapStart += put.size();
        m_gap -= put.size();
        m_textSize = textSize;
    }

private:
    void moveGapTo(size_t at) {
        // Starts crossing the gap change how they are counted.
        for (size_t i = m_gapStart; i > at; --i)
            m_items[i - 1 + m_gap] = m_textSize - m_items[i - 1];
        for (size_t i = m_gapStart; i < at; ++i)
            m_items[i] = m_textSize - m_items[i + m_gap];
        m_gapStart = at;
    }

    // A gap for `needed` starts, with room for a thirty-second of them more.
    size_t roomFor(size_t needed) const { return needed + (size() + needed) / 32 + 16; }

    // Makes the gap hold at least `needed` starts, with room to spare.
    void grow(size_t needed) {
        const size_t gap = roomFor(needed);
        std::vector<qsizetype> items;
        items.reserve(size() + gap);
        items.insert(items.end(), m_items.begin(), m_items.begin() + ptrdiff_t(m_gapStart));
        items.resize(m_gapStart + gap);
        items.insert(items.end(), m_items.begin() + ptrdiff_t(m_gapStart + m_gap), m_items.end());
        m_items = std::move(items);
        m_gap = gap;
    }

    std::vector<qsizetype> m_items; // the starts before the gap, the gap, the distances after it
    size_t m_gapStart = 0;
    size_t m_gap = 0;
    qsizetype m_textSize = 0;
};

} // namespace VexilCore
