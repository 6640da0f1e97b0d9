#pragma once

#include "core/document/LineOutcome.h"
#include "core/values/EvalContext.h"
#include "core/values/Value.h"

#include <QList>

namespace VexilCore {

// The grand totals as a fold over the outcomes in line order: one sum per dimension of the value
// lines' quantities, summary rows left out. Its state may be kept and taken up again, so that a
// sheet edited below a point is summed again from there only.
class TotalsFold {
public:
    using State = QList<std::pair<Dimension, Quantity>>;

    explicit TotalsFold(const EvalContext& context) : m_context(&context) {}

    void add(const LineOutcome& outcome);
    // The sums so far, in the order each dimension first occurred.
    QList<Quantity> totals() const;
    const State& state() const { return m_groups; }
    void restore(State state);

private:
    const EvalContext* m_context;
    State m_groups;
    // Runs of lines in one unit are common: their group is known without working out the dimension.
    const CompoundUnit* m_lastUnit = nullptr;
    qsizetype m_lastGroup = -1;
};

} // namespace VexilCore
