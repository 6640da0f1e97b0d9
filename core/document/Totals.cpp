#include "core/document/Totals.h"

#include "core/currency/Currencies.h"
#include "core/values/CalcError.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace VexilCore {

namespace {

constexpr double kHuge = 0x1p960;
constexpr int kHugeScale = 200;

// Adds x to the non-overlapping parts exactly (Shewchuk's grow-expansion): each step splits a sum
// into its rounded value and the error the rounding left.
void grow(std::vector<double>& parts, double x) {
    size_t kept = 0;
    for (double y : parts) {
        if (std::fabs(x) < std::fabs(y)) std::swap(x, y);
        const double hi = x + y;
        const double lo = y - (hi - x);
        if (lo != 0.0) parts[kept++] = lo;
        x = hi;
    }
    parts.resize(kept);
    if (x != 0.0) parts.push_back(x);
}

// The parts' exact sum rounded to nearest, ties to even.
double rounded(const std::vector<double>& parts) {
    size_t n = parts.size();
    if (n == 0) return 0.0;
    double hi = parts[--n];
    double lo = 0.0;
    while (n > 0) {
        const double x = hi;
        const double y = parts[--n];
        hi = x + y;
        lo = y - (hi - x);
        if (lo != 0.0) break;
    }
    // A rounding that fell on a tie is broken by the sign of the parts below it.
    if (n > 0 && ((lo < 0.0 && parts[n - 1] < 0.0) || (lo > 0.0 && parts[n - 1] > 0.0))) {
        const double y = lo * 2.0;
        const double x = hi + y;
        if (y == x - hi) hi = x;
    }
    return hi;
}

bool isLoneCurrency(const CompoundUnit& u, bool crypto) {
    const UnitRef single = u.single();
    return single && single->isCurrency() && Currencies::isCrypto(single->id) == crypto;
}

// How many of `to` one `from` is; none without a rate or with a unit of size zero.
std::optional<double> ratio(const CompoundUnit& from, const CompoundUnit& to, const EvalContext& context) {
    try {
        const double f = from.factor(context);
        const double t = to.factor(context);
        if (t == 0 || !std::isfinite(t) || !std::isfinite(f)) return std::nullopt;
        return f / t;
    } catch (const CalcError&) {
        return std::nullopt;
    }
}

} // namespace

void ExactSum::change(double x, int count) {
    if (std::isnan(x)) {
        m_nans += count;
    } else if (std::isinf(x)) {
        (x > 0 ? m_positiveInfinities : m_negativeInfinities) += count;
    } else if (std::fabs(x) < kHuge) {
        grow(m_parts, count > 0 ? x : -x);
    } else {
        grow(m_huge, std::ldexp(count > 0 ? x : -x, -kHugeScale));
    }
}

double ExactSum::value() const {
    if (m_nans > 0 || (m_positiveInfinities > 0 && m_negativeInfinities > 0))
        return std::numeric_limits<double>::quiet_NaN();
    if (m_positiveInfinities > 0) return std::numeric_limits<double>::infinity();
    if (m_negativeInfinities > 0) return -std::numeric_limits<double>::infinity();
    if (m_huge.empty()) return rounded(m_parts);
    // The other terms are too small to bring the huge ones' sum back from an overflow: it overflows
    // only where that sum decides it.
    const double huge = rounded(m_huge);
    const double overflow = std::copysign(std::numeric_limits<double>::infinity(), huge);
    if (std::fabs(huge) >= 0x1p824) return overflow;
    std::vector<double> all = m_parts;
    for (const double part : m_huge) {
        const double scaled = std::ldexp(part, kHugeScale);
        if (!std::isfinite(scaled)) return overflow;
        grow(all, scaled);
    }
    const double sum = rounded(all);
    return std::isfinite(sum) ? sum : overflow;
}

size_t GrandTotals::KeyHash::operator()(const Key& k) const noexcept {
    size_t h = size_t(k.unit.parts.size());
    for (const UnitPower& p : k.unit.parts)
        h = (h * 1000003u) ^ std::hash<const void*>()(p.unit.get()) ^ (size_t(p.power) << 7);
    return h;
}

const Quantity* GrandTotals::partOf(const LineOutcome& outcome) {
    return outcome.isSummary ? nullptr : outcome.quantity();
}

void GrandTotals::add(const Quantity& q, int line) {
    const auto [at, made] = m_sums.try_emplace(Key{q.unit});
    Sum& sum = at->second;
    sum.sum.add(q.value);
    ++sum.count;
    if (made) {
        sum.first = line;
    } else if (sum.lost) {
        sum.firstJoined = std::min(sum.firstJoined, line);
    } else {
        sum.first = std::min(sum.first, line);
    }
}

void GrandTotals::remove(const Quantity& q, int line) {
    const auto at = m_sums.find(Key{q.unit});
    if (at == m_sums.end()) return;
    Sum& sum = at->second;
    if (--sum.count == 0) {
        m_sums.erase(at);
        return;
    }
    sum.sum.remove(q.value);
    if (!sum.lost && sum.first == line) {
        sum.lost = true;
        sum.firstJoined = std::numeric_limits<int>::max();
    }
}

void GrandTotals::moveLines(int first, int removed, int inserted) {
    for (auto& [key, sum] : m_sums) {
        if (sum.first >= first + removed)
            sum.first += inserted - removed;
        else if (sum.first >= first)
            sum.first = first; // it was lost with the lines taken away: look from where they were
    }
}

QList<Quantity> GrandTotals::totals(const EvalContext& context) const {
    // The dimensions in order of first use, each with its units.
    struct Group {
        Dimension dim;
        int first = 0;
        std::vector<std::pair<const Key*, const Sum*>> units;
    };
    std::vector<Group> groups;
    for (const auto& [key, sum] : m_sums) {
        const Dimension dim = key.unit.dim();
        auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.dim == dim; });
        if (group == groups.end()) group = groups.insert(groups.end(), Group{dim, sum.first, {}});
        group->first = std::min(group->first, sum.first);
        group->units.emplace_back(&key, &sum);
    }
    std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.first < b.first; });
    QList<Quantity> out;
    out.reserve(qsizetype(groups.size()));
    for (Group& group : groups) {
        std::sort(group.units.begin(), group.units.end(),
                  [](const auto& a, const auto& b) { return a.second->first < b.second->first; });
        const CompoundUnit* unit = &group.units.front().first->unit;
        for (const auto& [key, sum] : group.units) {
            if (unit->isNone())
                unit = &key->unit;
            else if (isLoneCurrency(*unit, true) && isLoneCurrency(key->unit, false) &&
                     ratio(*unit, key->unit, context))
                unit = &key->unit;
        }
        ExactSum total;
        for (const auto& [key, sum] : group.units) {
            const double value = sum->sum.value();
            if (key->unit.isNone() || key->unit == *unit)
                total.add(value);
            else if (const std::optional<double> r = ratio(key->unit, *unit, context))
                total.add(value * *r);
        }
        out.append(Quantity(total.value(), *unit));
    }
    return out;
}

} // namespace VexilCore
