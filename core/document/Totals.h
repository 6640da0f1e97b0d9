#pragma once

#include "core/document/LineOutcome.h"
#include "core/values/EvalContext.h"
#include "core/values/Value.h"

#include <QList>

#include <array>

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
    qsizetype groupOf(const Quantity& q);

    const EvalContext* m_context;
    State m_groups;
    // The groups of the units met last: a unit seen again is placed without working out its dimension.
    struct Seen {
        const CompoundUnit* unit = nullptr;
        qsizetype group = -1;
    };
    std::array<Seen, 8> m_seen;
    size_t m_nextSeen = 0;
    size_t m_lastSeen = 0;
};

} // namespace VexilCore
