#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace VexilCore {

// A sequence with a gap of empty items where it was last changed: taking items out and putting new
// ones in there moves only the items between that place and the last, not every one after it, so
// edit after edit at one place costs what each edit changed at any length.
template <class T> class GapVector {
public:
    size_t size() const { return m_items.size() - m_gap; }
    T& operator[](size_t i) { return m_items[i < m_gapStart ? i : i + m_gap]; }
    const T& operator[](size_t i) const { return m_items[i < m_gapStart ? i : i + m_gap]; }

    // Replaces `removed` items at `at` with `inserted` empty ones; the items taken out are moved
    // into out.
    void replace(size_t at, size_t removed, size_t inserted, std::vector<T>& out) {
        moveGapTo(at);
        out.clear();
        out.reserve(removed);
        for (size_t k = 0; k < removed; ++k) {
            T& item = m_items[m_gapStart + m_gap + k];
            out.push_back(std::move(item));
            item = T();
        }
        m_gap += removed;
        if (inserted > m_gap) grow(inserted);
        m_gapStart += inserted;
        m_gap -= inserted;
    }

    void clear() {
        m_items.clear();
        m_gapStart = m_gap = 0;
    }

private:
    void moveGapTo(size_t at) {
        if (at < m_gapStart) {
            std::move_backward(m_items.begin() + ptrdiff_t(at), m_items.begin() + ptrdiff_t(m_gapStart),
                               m_items.begin() + ptrdiff_t(m_gapStart + m_gap));
            empty(at, std::min(m_gapStart, at + m_gap));
        } else if (at > m_gapStart) {
            const size_t from = m_gapStart + m_gap, to = at + m_gap;
            std::move(m_items.begin() + ptrdiff_t(from), m_items.begin() + ptrdiff_t(to),
                      m_items.begin() + ptrdiff_t(m_gapStart));
            empty(std::max(from, at), to);
        }
        m_gapStart = at;
    }

    // Items that may only be moved are emptied one by one.
    void empty(size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            m_items[i] = T();
    }

    // Makes the gap hold at least `needed` items, with room for a thirty-second of the items then held
    // (items are records of their own, not pointers, so room is kept small): filled from empty, as a
    // text just read fills it, it still has room for the edits after.
    void grow(size_t needed) {
        const size_t gap = needed + (size() + needed) / 32 + 16;
        std::vector<T> items;
        items.reserve(size() + gap);
        for (size_t i = 0; i < m_gapStart; ++i)
            items.push_back(std::move(m_items[i]));
        items.resize(m_gapStart + gap);
        for (size_t i = m_gapStart + m_gap; i < m_items.size(); ++i)
            items.push_back(std::move(m_items[i]));
        m_items = std::move(items);
        m_gap = gap;
    }

    std::vector<T> m_items; // the items before the gap, the gap's empty ones, the items after it
    size_t m_gapStart = 0;
    size_t m_gap = 0;
};

} // namespace VexilCore
