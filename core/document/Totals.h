#pragma once

#include "core/document/LineOutcome.h"
#include "core/values/EvalContext.h"
#include "core/values/Value.h"

#include <QList>

#include <array>
#include <unordered_map>
#include <vector>

namespace VexilCore {

// A sum of doubles kept exactly and rounded once when read, so that it comes out the same to the
// bit whatever the order its terms came in and whichever of them were taken out again.
class ExactSum {
public:
    void add(double x) { change(x, 1); }
    // Takes out a term added before.
    void remove(double x) { change(x, -1); }
    // The exact sum rounded to the nearest double (ties to even); infinities and NaN as adding
    // them in any order gives.
    double value() const;

private:
    void change(double x, int count);

    // The finite terms' sum as one integer of least subnormals (2^-1074), two's complement: every
    // double is a whole number of them, and the room holds the largest 2^31 times over, so no sum
    // is ever rounded or overflows before value() rounds it once.
    static constexpr int kWords = 34;
    std::array<quint64, kWords> m_words{};
    int m_positiveInfinities = 0;
    int m_negativeInfinities = 0;
    int m_nans = 0;
};

// The grand totals of a sheet: one sum per dimension of the value lines' quantities, summary rows
// left out, in the order each dimension first occurs. Kept as exact sums by unit, each with the
// first line it occurs in, so that lines may join and leave in any order and the totals are still
// those of the whole sheet to the bit. Within a dimension the total takes the first line's unit; a
// plain number gives way to the first unit that comes and a coin to the first fiat currency; the
// sum of each other unit is converted into it, and one without a rate is left out.
class GrandTotals {
public:
    // What a line adds to the totals: its quantity unless it is a summary row; else null.
    static const Quantity* partOf(const LineOutcome& outcome);

    // The quantity of the line (0-based) joins the totals, or leaves them.
    void add(const Quantity& q, int line);
    void remove(const Quantity& q, int line);
    // Lines from first on: removed of them were taken away and inserted put in their place.
    // Sums whose first line left are marked for findFirsts.
    void moveLines(int first, int removed, int inserted);
    // Finds again the first line of each sum whose first line left: next(from, to) gives the first
    // line from `from` on and before `to` that may hold a part (or `to`), partAt(line) its part.
    template <class Next, class PartAt> void findFirsts(Next next, PartAt partAt);
    void clear() { m_sums.clear(); }

    QList<Quantity> totals(const EvalContext& context) const;

private:
    struct Key {
        CompoundUnit unit;
        bool operator==(const Key& o) const { return sameDefinitions(unit, o.unit); }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const noexcept;
    };
    struct Sum {
        ExactSum sum;
        int count = 0;
        int first = 0;
        // first is where to look from: the line that was first has left. Lines joined since
        // then are at firstJoined or below.
        bool lost = false;
        int firstJoined = 0;
    };
    std::unordered_map<Key, Sum, KeyHash> m_sums;
};

template <class Next, class PartAt> void GrandTotals::findFirsts(Next next, PartAt partAt) {
    for (auto& [key, sum] : m_sums) {
        if (!sum.lost) continue;
        // Some line holds it: one that joined, or one that was there after the first.
        const int end = sum.firstJoined;
        int line = sum.first < end ? next(sum.first, end) : end;
        for (; line < end; line = next(line + 1, end))
            if (const Quantity* q = partAt(line); q && sameDefinitions(q->unit, key.unit)) break;
        sum.first = line;
        sum.lost = false;
    }
}

} // namespace VexilCore
