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

    // What a summary other than a median needs of the block's lines from start on and before end,
    // when none of them failed the summaries: later lines go on from it as from those lines.
    struct State {
        int start = 0;
        int end = 0;
        int valueLines = 0;
        qsizetype quantities = 0;
        std::optional<Quantity> sum;
    };
    // The state of the block so far, fed from start on; none when a line failed.
    std::optional<State> state(int start, int end);
    // Goes on from a state: the quantities before it are summed and counted, not listed, so a
    // median asks for the block fed from its start again (complete()).
    void restore(const State& state);
    bool complete() const { return m_unlisted == 0; }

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
    std::vector<QuantityLine> m_quantityLines; // in order, after the first m_unlisted
    qsizetype m_unlisted = 0;
    qsizetype quantityCount() const { return m_unlisted + qsizetype(m_quantityLines.size()); }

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
