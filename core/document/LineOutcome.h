#pragma once

#include "core/document/SharedOptional.h"
#include "core/parser/Highlight.h"
#include "core/values/TextRange.h"
#include "core/values/Value.h"

#include <QList>
#include <QString>

#include <optional>

namespace VexilCore {

// What one line of a sheet evaluated to; the editor colours the line, draws its result and totals
// the sheet from it. Every range is UTF-16 in the whole sheet.
struct LineOutcome {
    enum class Kind : quint8 { Blank, Heading, Comment, Text, Value, Error };

    // A sheet keeps one outcome a line: what most lines lack is kept apart, a pointer each, and the
    // small fields go last, together.
    SharedOptional<VexilCore::Value> value; // only for Value
    SharedOptional<QString> message;        // only for Error
    TextRange range;                        // the line without its line break
    QList<Highlight> highlights;
    SharedOptional<TextRange> labelRange;
    Kind kind = Kind::Blank;
    bool incomplete = false; // the error means the line looks unfinished
    bool isSummary = false;
    bool isAssignment = false; // assigns a variable or defines a custom unit

    bool isValue() const { return kind == Kind::Value; }
    // The value when the line gave a quantity, else null.
    const Quantity* quantity() const { return kind == Kind::Value && value ? asQuantity(*value) : nullptr; }
    bool operator==(const LineOutcome&) const = default;
};

} // namespace VexilCore
