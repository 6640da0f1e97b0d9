#pragma once

#include "core/document/LineOutcome.h"
#include "core/values/CalcError.h"
#include "core/values/EvalContext.h"
#include "core/values/Value.h"

#include <QList>
#include <QString>

#include <optional>
#include <queue>
#include <vector>

namespace VexilCore {

// The summaries of the block being evaluated, kept as its lines come: a summary row reads what is
// known so far and adds only the lines since the last one, so a long block with many summary rows
// costs time in its length, not its square. Every answer is what DocumentEvaluator::summarize
// gives over the whole block.
class BlockSummary {
public:
    explicit BlockSummary(const EvalContext& context) : m_context(context) {}

    // A blank line: the next block starts empty.
    void clear();
    // A line joins the block: its 0-based index and outcome, which must stay where it is while the
    // block lasts.
    void add(int index, const LineOutcome& outcome);
    // The summary ("sum", "mean", "median" or "count") of the block so far. Throws CalcError as
    // summarize does.
    Quantity summarize(const QString& kind);

    // A summary's error message that names a line of its block, as it reads once the block and the
    // summary moved by shift lines: the line named, which lay in [first, last] (1-based), moved too.
    // None for any other message.
    static std::optional<QString> renumbered(const QString& message, int first, int last, int shift);

private:
    struct Fault {
        int index = -1;
        CalcError error;
    };
    // The first line in the block's order that fails every summary (an error line) or every
    // summary but a count (a value that is no quantity).
    std::optional<Fault> firstFault(bool count) const;
    // Adds the quantities not yet in the sum.
    void foldSum();
    double median();

    const EvalContext& m_context;
    std::optional<Fault> m_errorLine;
    std::optional<Fault> m_badValue;
    int m_valueLines = 0;
    struct QuantityLine {
        int index = 0;
        const Quantity* quantity = nullptr;
    };
    std::vector<QuantityLine> m_quantityLines; // in order

    // The sum of the first m_summed quantities, or the failure that stopped it.
    std::optional<Quantity> m_sum;
    std::optional<CalcError> m_sumFault;
    qsizetype m_summed = 0;

    // The first m_ranked quantities' values in the unit of m_rankUnit, split into the smaller
    // half (a max-heap, one more when the count is odd) and the larger half (a min-heap).
    std::optional<CompoundUnit> m_rankUnit;
    std::priority_queue<double> m_lower;
    std::priority_queue<double, std::vector<double>, std::greater<>> m_upper;
    std::optional<CalcError> m_rankFault;
    qsizetype m_ranked = 0;
};

} // namespace VexilCore
