#pragma once

#include "core/document/CommonText.h"

#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstring>
#include <vector>

namespace VexilCore {

// A copy of a text kept beside its owner's, with a gap where it was last edited: making the owner's
// edit to it moves only the characters between that place and the last, not half the text, so a
// long sheet typed into costs what each key changed.
class GapText {
public:
    qsizetype size() const { return qsizetype(m_chars.size()) - m_gap; }

    // With a gap at its end already, so that the first edit after it need not copy the text whole.
    void assign(QStringView text) {
        const qsizetype gap = roomFor(text.size());
        m_chars.clear();
        m_chars.reserve(size_t(text.size() + gap));
        m_chars.assign(text.utf16(), text.utf16() + text.size());
        m_chars.resize(size_t(text.size() + gap));
        m_gapStart = text.size();
        m_gap = gap;
    }
    void clear() { assign({}); }

    // Replaces `removed` characters at `at` with `added`.
    void replace(qsizetype at, qsizetype removed, QStringView added) {
        moveGapTo(at);
        m_gap += removed;
        if (added.size() > m_gap) grow(added.size());
        std::copy_n(added.utf16(), added.size(), m_chars.data() + m_gapStart);
        m_gapStart += added.size();
        m_gap -= added.size();
    }

    // The characters [from, from + length): a view of them where they lie on one side of the gap,
    // else of their copy in scratch.
    QStringView mid(qsizetype from, qsizetype length, QString& scratch) const {
        if (from + length <= m_gapStart) return before().mid(from, length);
        if (from >= m_gapStart) return after().mid(from - m_gapStart, length);
        scratch = before().mid(from).toString();
        scratch.append(after().left(from + length - m_gapStart));
        return scratch;
    }

    QString toString() const {
        QString text = before().toString();
        text.append(after());
        return text;
    }

    // How many characters other shares with the text at its start.
    qsizetype commonPrefixWith(QStringView other) const {
        const qsizetype head = commonPrefixLength(before(), other);
        if (head < m_gapStart) return head;
        return head + commonPrefixLength(after(), other.mid(head));
    }

    // How many it shares at the end, at most limit.
    qsizetype commonSuffixWith(QStringView other, qsizetype limit) const {
        const qsizetype tail = commonSuffixLength(after(), other, limit);
        if (tail < after().size() || tail == limit) return tail;
        return tail + commonSuffixLength(before(), other.chopped(tail), limit - tail);
    }

private:
    QStringView before() const { return QStringView(m_chars.data(), m_gapStart); }
    QStringView after() const {
        return QStringView(m_chars.data() + m_gapStart + m_gap, size() - m_gapStart);
    }

    void moveGapTo(qsizetype at) {
        char16_t* chars = m_chars.data();
        if (at < m_gapStart)
            std::memmove(chars + at + m_gap, chars + at, size_t(m_gapStart - at) * sizeof(char16_t));
        else if (at > m_gapStart)
            std::memmove(chars + m_gapStart, chars + m_gapStart + m_gap,
                         size_t(at - m_gapStart) * sizeof(char16_t));
        m_gapStart = at;
    }

    // Room for a thirty-second of a text of that size: enough for much typing and a paste or two
    // before the text is copied into more, and little held while it is not used.
    static qsizetype roomFor(qsizetype size) { return size / 32 + 64; }

    // Makes the gap hold at least `needed` characters, with room to spare.
    void grow(qsizetype needed) {
        const qsizetype gap = needed + roomFor(size());
        std::vector<char16_t> chars;
        chars.reserve(size_t(size() + gap));
        const QStringView head = before(), tail = after();
        chars.insert(chars.end(), head.utf16(), head.utf16() + head.size());
        chars.resize(size_t(head.size() + gap));
        chars.insert(chars.end(), tail.utf16(), tail.utf16() + tail.size());
        m_chars = std::move(chars);
        m_gap = gap;
    }

    std::vector<char16_t> m_chars; // the characters before the gap, the gap, those after it
    qsizetype m_gapStart = 0;
    qsizetype m_gap = 0;
};

} // namespace VexilCore
