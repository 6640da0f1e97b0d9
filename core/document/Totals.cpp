/*
 * Sheet-wide grand totals. ExactSum accumulates doubles as a wide two's-complement integer of
 * least subnormals, so adding and later removing a value leaves no rounding behind; it rounds only
 * once, when read. GrandTotals keeps one exact sum per unit, with a count of its lines and the
 * first line that used it, updated as lines are added, removed or moved. totals groups these sums
 * by dimension in order of first use and converts each group into one unit.
 */
#include "core/document/Totals.h"

#include "core/currency/Currencies.h"
#include "core/values/CalcError.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

namespace VexilCore {

namespace {

// True for a unit of exactly one currency, crypto or not as asked.
bool isLoneCurrency(const CompoundUnit& u, bool crypto) {
    const UnitRef single = u.single();
    return single && single->isCurrency() && Currencies::isCrypto(single->id) == crypto;
}

// How many of `to` one `from` is; none without a rate or with a unit of size zero.
std::optional<double> ratio(const CompoundUnit& from, const CompoundUnit& to, const EvalContext& context) {
    try {
        const double f = from.factor(context);
        const double t = to.factor(context);
        // Unknown rates and zero or non-finite factors give none, so totals leaves those units out
        // instead of producing infinities.
        if (t == 0 || !std::isfinite(t) || !std::isfinite(f)) return std::nullopt;
        return f / t;
    } catch (const CalcError&) {
        return std::nullopt;
    }
}

} // namespace

// The sign of count chooses adding or taking away. NaNs and infinities are not summed but tallied
// by count, and value resolves them.
void ExactSum::change(double x, int count) {
    if (std::isnan(x)) {
        m_nans += count;
        return;
    }
    if (std::isinf(x)) {
        (x > 0 ? m_positiveInfinities : m_negativeInfinities) += count;
        return;
    }
    // |x| is mantissa least subnormals shifted up by shift bits.
    const quint64 bits = std::bit_cast<quint64>(x);
    const int exponent = int(bits >> 52) & 0x7ff;
    const quint64 fraction = bits & ((quint64(1) << 52) - 1);
    const quint64 mantissa = exponent ? fraction | (quint64(1) << 52) : fraction;
    // For 1.0 the exponent is 1023 and the mantissa 2^52, so shift is 1022, first is word 15 and
    // offset 62.
    const int shift = exponent ? exponent - 1 : 0;
    const bool takeAway = (x < 0) != (count < 0);
    const size_t first = size_t(shift / 64);
    const int offset = shift % 64;
    const quint64 words[2] = {mantissa << offset, offset ? mantissa >> (64 - offset) : 0};
    quint64 carry = 0;
    // The carry or borrow keeps running past the two mantissa words until it clears. Past the last
    // word it is dropped, as two's complement wraps.
    for (size_t k = first; k < m_words.size() && (k < first + 2 || carry); ++k) {
        const quint64 w = k < first + 2 ? words[k - first] : 0;
        quint64& at = m_words[k];
        if (takeAway) {
            // A borrow happens when w alone is too big, or when what is left after taking w is
            // smaller than the incoming borrow.
            const quint64 borrow = quint64(at < w) | quint64(at - w < carry);
            at = at - w - carry;
            carry = borrow;
        } else {
            const quint64 sum = at + w;
            const quint64 overflow = quint64(sum < w) | quint64(sum + carry < carry);
            at = sum + carry;
            carry = overflow;
        }
    }
}

// Any NaN, or infinities of both signs, gives NaN. Otherwise a single sign of infinity wins over
// the finite sum.
double ExactSum::value() const {
    if (m_nans > 0 || (m_positiveInfinities > 0 && m_negativeInfinities > 0))
        return std::numeric_limits<double>::quiet_NaN();
    if (m_positiveInfinities > 0) return std::numeric_limits<double>::infinity();
    if (m_negativeInfinities > 0) return -std::numeric_limits<double>::infinity();
    std::array<quint64, kWords> magnitude = m_words;
    // The top bit of the last word is the sign, and negating the integer gives the magnitude.
    const bool negative = magnitude.back() >> 63;
    if (negative) {
        quint64 carry = 1;
        for (quint64& w : magnitude) {
            w = ~w + carry;
            carry = carry && w == 0;
        }
    }
    int top = kWords - 1;
    while (top >= 0 && magnitude[size_t(top)] == 0)
        --top;
    if (top < 0) return 0.0;
    const int highest = top * 64 + 63 - std::countl_zero(magnitude[size_t(top)]);
    const auto bit = [&](int i) { return (magnitude[size_t(i / 64)] >> (i % 64)) & 1; };
    double result = 0;
    // magnitude[0] then holds the whole value, and scaling by 2^-1074 is exact.
    if (highest < 53) {
        // Fewer than 2^53 least subnormals: a double as it is.
        result = std::ldexp(double(magnitude[0]), -1074);
    } else {
        // The 53 bits from the highest down, rounded by those below: to nearest, ties to even.
        const int lowest = highest - 52;
        const size_t word = size_t(lowest / 64);
        const int offset = lowest % 64;
        quint64 mantissa = magnitude[word] >> offset;
        if (offset && word + 1 < magnitude.size()) mantissa |= magnitude[word + 1] << (64 - offset);
        mantissa &= (quint64(1) << 53) - 1;
        const int half = lowest - 1;
        bool below = (magnitude[size_t(half / 64)] & ((quint64(1) << (half % 64)) - 1)) != 0;
        for (size_t k = 0; k < size_t(half / 64) && !below; ++k)
            below = magnitude[k] != 0;
        // Rounds up when the bit just below the kept 53 is set and either some lower bit is set or
        // the kept value is odd. A round up to 2^53 still scales correctly.
        if (bit(half) && (below || (mantissa & 1))) ++mantissa;
        // Beyond the largest double this is infinity, as rounding there gives.
        result = std::ldexp(double(mantissa), lowest - 1074);
    }
    return negative ? -result : result;
}

size_t GrandTotals::KeyHash::operator()(const Key& k) const noexcept {
    // Hashes each part by the identity of its unit object and by its power, starting from the
    // number of parts.
    size_t h = size_t(k.unit.parts.size());
    for (const UnitPower& p : k.unit.parts)
        h = (h * 1000003u) ^ std::hash<const void*>()(p.unit.get()) ^ (size_t(p.power) << 7);
    return h;
}

const Quantity* GrandTotals::partOf(const LineOutcome& outcome) {
    return outcome.isSummary ? nullptr : outcome.quantity();
}

// first is the earliest line that used the unit. While first is lost, lines added later update
// firstJoined instead.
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

// The last line of a unit removes its sum entirely, so no sum is left at exactly zero.
void GrandTotals::remove(const Quantity& q, int line) {
    const auto at = m_sums.find(Key{q.unit});
    if (at == m_sums.end()) return;
    Sum& sum = at->second;
    if (--sum.count == 0) {
        m_sums.erase(at);
        return;
    }
    sum.sum.remove(q.value);
    // Once the first line is gone the next earliest one is unknown. first stays where that line
    // was, and firstJoined starts from the largest int.
    if (!sum.lost && sum.first == line) {
        sum.lost = true;
        sum.firstJoined = std::numeric_limits<int>::max();
    }
}

// With first 10, moveLines(5, 3, 1) moves it past the changed lines to 8. With first 6, it lay
// inside the removed lines and becomes 5.
void GrandTotals::moveLines(int first, int removed, int inserted) {
    for (auto& [key, sum] : m_sums) {
        if (sum.first >= first + removed)
            sum.first += inserted - removed;
        else if (sum.first >= first)
            sum.first = first; // it was lost with the lines taken away: look from where they were
    }
}

// Units of one dimension are added together. Groups are ordered by their earliest line and units
// by theirs, so the first unit used leads.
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
            // A plain unit gives way to the next unit in the group, and a lone crypto currency to
            // a lone ordinary currency it has a rate to.
            if (unit->isNone())
                unit = &key->unit;
            else if (isLoneCurrency(*unit, true) && isLoneCurrency(key->unit, false) &&
                     ratio(*unit, key->unit, context))
                unit = &key->unit;
        }
        ExactSum total;
        for (const auto& [key, sum] : group.units) {
            const double value = sum->sum.value();
            // A unit with no ratio to the chosen one is left out of the total.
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
