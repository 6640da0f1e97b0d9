#pragma once

#include <QtGlobal>

#include <algorithm>

namespace VexilCore {

// A range of UTF-16 code units, as the text view counts them.
struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;

    qsizetype end() const { return location + length; }
    bool operator==(const TextRange&) const = default;
};

// Where an edit changed a text: at position, `removed` characters gave way to `added` ones.
struct EditSpan {
    qsizetype position = 0;
    qsizetype removed = 0;
    qsizetype added = 0;
    bool operator==(const EditSpan&) const = default;

    // Whether it can be the edit that turned a text of `before` characters into one of `after`.
    bool fits(qsizetype before, qsizetype after) const {
        return position >= 0 && removed >= 0 && added >= 0 && position + removed <= before &&
               before - removed + added == after;
    }

    // The one span covering this edit and a later one made on its result: both are counted in the
    // text between them, this one's added characters and next's removed ones.
    EditSpan then(const EditSpan& next) const {
        const qsizetype from = std::min(position, next.position);
        const qsizetype to = std::max(position + added, next.position + next.removed);
        return {from, to - from - added + removed, to - from - next.removed + next.added};
    }
};

} // namespace VexilCore
