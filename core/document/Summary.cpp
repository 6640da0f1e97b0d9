/*
 * Totals, means, medians and counts over a block of evaluated lines, in two ways.
 * DocumentEvaluator::summarize works from scratch over a list of line indexes. BlockSummary builds
 * the same answer step by step: add takes lines in order, summarize folds in only the quantities
 * added since its last call, and state and restore let a block resume from a checkpoint instead of
 * re-adding the lines above it. Both report a failing line with the same message forms, and
 * renumbered rewrites the line number in such a message when lines move.
 */
#include "core/document/BlockSummary.h"
#include "core/document/Document.h"
#include "core/document/Totals.h"

#include "core/values/Arith.h"
#include "core/values/CalcError.h"

#include <algorithm>
#include <charconv>

namespace VexilCore {

namespace {

// How a summary's error names a line of its block: renumbered below keeps to these forms.
const QLatin1String kLineWord("line");
const QLatin1String kHasAnError(" has an error");
const QLatin1String kCantTotalText("Can't total true/false or text (");
const QLatin1String kCantTotalDates("Can't total dates or times (");

// Indexes are zero-based but the message is one-based: index 4 gives "line5". Its digits must
// follow the word with no space, or renumbered will not recognise the message.
QString lineName(int index) {
    return kLineWord + QString::number(index + 1);
}

CalcError errorLineError(int index) {
    return CalcError(lineName(index) + kHasAnError);
}

CalcError textLineError(int index) {
    return CalcError(kCantTotalText + lineName(index) + u')');
}

CalcError dateLineError(int index) {
    return CalcError(kCantTotalDates + lineName(index) + u')');
}

QString lowerFirst(QString s) {
    if (!s.isEmpty()) s[0] = s[0].toLower();
    return s;
}

// Index 2 with "Units don't match" gives "line3: units don't match".
CalcError lineError(int index, const CalcError& e) {
    return CalcError(lineName(index) + QStringLiteral(": ") + lowerFirst(e.message));
}

// The first term of a sum, as addition leaves every sum: plain style, no terms.
Quantity sumStart(const Quantity& q) {
    return Quantity(q.value, q.unit);
}

} // namespace

// Maps each word a summary row may consist of to the kind that summarize takes, so synonyms such
// as "avg" and "average" both give "mean".
const QHash<QString, QString>& DocumentEvaluator::summaryWords() {
    static const QHash<QString, QString> words{
        {QStringLiteral("total"), QStringLiteral("sum")},
        {QStringLiteral("sum"), QStringLiteral("sum")},
        {QStringLiteral("average"), QStringLiteral("mean")},
        {QStringLiteral("avg"), QStringLiteral("mean")},
        {QStringLiteral("mean"), QStringLiteral("mean")},
        {QStringLiteral("median"), QStringLiteral("median")},
        {QStringLiteral("count"), QStringLiteral("count")},
    };
    return words;
}

bool DocumentEvaluator::isSummaryRow(QStringView line) {
    // The whole line must be the one word, in any case and with any surrounding blanks: "  Total "
    // is a summary row, "total 5" is not.
    return summaryWords().contains(line.trimmed().toString().toLower());
}

Quantity DocumentEvaluator::summarize(const QList<int>& block, const QList<LineOutcome>& outcomes,
                                      const QString& kind) const {
    const bool count = kind == u"count";
    QList<std::pair<int, const Quantity*>> quantities;
    quantities.reserve(block.size());
    int valueLines = 0;
    for (int index : block) {
        // Indexes outside outcomes are skipped rather than treated as errors.
        if (index < 0 || index >= outcomes.size()) continue;
        const LineOutcome& o = outcomes[index];
        // An error line fails every kind, count included, and the first one in block order is the
        // one reported.
        if (o.kind == LineOutcome::Kind::Error) throw errorLineError(index);
        if (o.kind != LineOutcome::Kind::Value || !o.value) continue;
        ++valueLines;
        // Count is taken before the value's kind is checked, so text, true/false and date lines
        // count too.
        if (count) continue;
        switch (kindOf(*o.value)) {
        case ValueKind::Quantity:
            quantities.append({index, &std::get<Quantity>(*o.value)});
            break;
        case ValueKind::Bool:
        case ValueKind::Text:
            throw textLineError(index);
        case ValueKind::Date:
        case ValueKind::Clock:
        case ValueKind::DateTime:
        case ValueKind::Zoned:
            throw dateLineError(index);
        }
    }

    if (count) return Quantity(valueLines, CompoundUnit::none());
    if (quantities.isEmpty()) throw CalcError(QStringLiteral("Nothing to calculate"));

    Quantity sum = sumStart(*quantities.front().second);
    for (qsizetype i = 1; i < quantities.size(); ++i) {
        try {
            sum = Arith::add(sum, *quantities[i].second, context);
        } catch (const CalcError& e) {
            // The failing addition is reported against the line being added, not the first line of
            // the sum.
            throw lineError(quantities[i].first, e);
        }
    }
    if (kind == u"sum") return sum;

    if (kind == u"mean") {
        // Mean keeps the sum's unit and style; only the number is divided.
        Quantity mean(sum.value / double(quantities.size()), sum.unit, sum.style);
        return mean;
    }

    // Median: every value in the sum's unit (a plain number is taken as it stands), sorted.
    QList<double> values;
    values.reserve(quantities.size());
    for (const auto& [index, q] : quantities) {
        if (q->unit.isNone() || q->unit == sum.unit) {
            values.append(q->value);
            continue;
        }
        try {
            values.append(Arith::convert(*q, sum.unit, context).value);
        } catch (const CalcError& e) {
            throw lineError(index, e);
        }
    }
    std::sort(values.begin(), values.end());
    // For sorted 1, 2, 3, 5, mid is 2 and the size is even, so the median is (2 + 3) / 2 = 2.5.
    const qsizetype mid = values.size() / 2;
    const double median = values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
    return Quantity(median, sum.unit);
}

void BlockSummary::clear() {
    m_errorLine.reset();
    m_badValue.reset();
    m_valueLines = 0;
    m_quantityLines.clear();
    m_unlisted = 0;
    m_sum.reset();
    m_sumFault.reset();
    m_summed = 0;
    m_rankUnit.reset();
    m_lower = {};
    m_upper = {};
    m_rankFault.reset();
    m_ranked = 0;
}

// Faults are recorded, not thrown, so that firstFault can later report the one a from-scratch
// summarize would hit first. Only the first error line and the first bad value are kept.
void BlockSummary::add(int index, const LineOutcome& o) {
    if (o.kind == LineOutcome::Kind::Error) {
        if (!m_errorLine) m_errorLine = Fault{index, errorLineError(index)};
        return;
    }
    if (o.kind != LineOutcome::Kind::Value || !o.value) return;
    ++m_valueLines;
    switch (kindOf(*o.value)) {
    case ValueKind::Quantity:
        // Points into the outcome's value, which must outlive this listing.
        m_quantityLines.push_back({index, &std::get<Quantity>(*o.value)});
        break;
    case ValueKind::Bool:
    case ValueKind::Text:
        if (!m_badValue) m_badValue = Fault{index, textLineError(index)};
        break;
    case ValueKind::Date:
    case ValueKind::Clock:
    case ValueKind::DateTime:
    case ValueKind::Zoned:
        if (!m_badValue) m_badValue = Fault{index, dateLineError(index)};
        break;
    }
}

// With first 3, last 10 and shift 2, "line5 has an error" becomes "line7 has an error". Numbers
// outside [first, last] give none.
std::optional<QString> BlockSummary::renumbered(const QString& message, int first, int last, int shift) {
    // "lineN has an error", "lineN: …", or "Can't total … (lineN)".
    const qsizetype prefix = message.startsWith(kCantTotalText)    ? kCantTotalText.size()
                             : message.startsWith(kCantTotalDates) ? kCantTotalDates.size()
                                                                   : 0;
    if (!QStringView(message).mid(prefix).startsWith(kLineWord)) return std::nullopt;
    const qsizetype at = prefix + kLineWord.size();
    qsizetype end = at;
    while (end < message.size() && message[end] >= u'0' && message[end] <= u'9')
        ++end;
    const QStringView tail = QStringView(message).mid(end);
    const bool known =
        prefix > 0 ? tail == QLatin1String(")") : tail == kHasAnError || tail.startsWith(QLatin1String(": "));
    bool ok = false;
    const int n = QStringView(message).mid(at, end - at).toInt(&ok);
    // A message whose tail is not one of the three forms, or with no digits after "line", gives
    // none.
    if (!known || !ok || n < first || n > last) return std::nullopt;
    // One allocation: a move renumbers every such summary below it.
    char digits[12];
    const auto written = std::to_chars(digits, digits + sizeof digits, n + shift).ptr;
    QString out;
    out.reserve(at + (written - digits) + tail.size());
    out.append(QStringView(message).left(at));
    out.append(QLatin1String(digits, written));
    out.append(tail);
    return out;
}

std::optional<BlockSummary::Fault> BlockSummary::firstFault(bool count) const {
    // Count accepts text and dates, so for it only error lines are faults. Otherwise the fault on
    // the earlier line wins.
    if (count || !m_badValue) return m_errorLine;
    if (!m_errorLine || m_badValue->index < m_errorLine->index) return m_badValue;
    return m_errorLine;
}

void BlockSummary::foldSum() {
    const qsizetype total = quantityCount();
    // Each call adds only the quantities added since the last one. Once an addition fails, later
    // calls return at once and the failure stays.
    if (m_sumFault || m_summed == total) return;
    if (!m_sum) {
        m_sum = sumStart(*m_quantityLines.front().quantity);
        m_summed = 1;
    }
    for (; m_summed < total; ++m_summed) {
        // Quantities taken over from a restored state are counted in m_unlisted and are already in
        // m_sum, so the list starts after them.
        const QuantityLine& line = m_quantityLines[size_t(m_summed - m_unlisted)];
        try {
            m_sum = Arith::add(*m_sum, *line.quantity, m_context);
        } catch (const CalcError& e) {
            m_sumFault = lineError(line.index, e);
            return;
        }
    }
}

std::optional<BlockSummary::State> BlockSummary::state(int start, int end) {
    // A checkpoint is only offered for a block with no error, bad value or failed sum.
    if (m_errorLine || m_badValue) return std::nullopt;
    foldSum();
    if (m_sumFault) return std::nullopt;
    return State{start, end, m_valueLines, quantityCount(), m_sum};
}

// After this, add appends after the restored quantities, and foldSum continues from the restored
// sum.
void BlockSummary::restore(const State& state) {
    clear();
    m_valueLines = state.valueLines;
    m_unlisted = state.quantities;
    m_summed = state.quantities;
    m_sum = state.sum;
}

double BlockSummary::median() {
    // The values are taken in the sum's unit: when that changed, they are ranked afresh.
    if (!m_rankUnit || !(*m_rankUnit == m_sum->unit)) {
        m_rankUnit = m_sum->unit;
        m_lower = {};
        m_upper = {};
        m_rankFault.reset();
        m_ranked = 0;
    }
    // Only a complete block is ranked.
    const auto total = qsizetype(m_quantityLines.size());
    for (; !m_rankFault && m_ranked < total; ++m_ranked) {
        const Quantity& q = *m_quantityLines[size_t(m_ranked)].quantity;
        double value = q.value;
        if (!q.unit.isNone() && !(q.unit == *m_rankUnit)) {
            try {
                value = Arith::convert(q, *m_rankUnit, m_context).value;
            } catch (const CalcError& e) {
                m_rankFault = lineError(m_quantityLines[size_t(m_ranked)].index, e);
                break;
            }
        }
        // m_lower holds the lower half of the values and m_upper the upper half.
        if (m_lower.empty() || value <= m_lower.top())
            m_lower.push(value);
        else
            m_upper.push(value);
        // Keeps m_lower either the same size as m_upper or one larger.
        if (m_lower.size() > m_upper.size() + 1) {
            m_upper.push(m_lower.top());
            m_lower.pop();
        } else if (m_upper.size() > m_lower.size()) {
            m_lower.push(m_upper.top());
            m_upper.pop();
        }
    }
    // A conversion failure stops the ranking, and each later call throws it again until the sum's
    // unit changes.
    if (m_rankFault) throw *m_rankFault;
    // With an odd count, the top of the larger lower half is the middle value. With an even count,
    // the two tops are averaged.
    return m_lower.size() > m_upper.size() ? m_lower.top() : (m_lower.top() + m_upper.top()) / 2;
}

Quantity BlockSummary::summarize(const QString& kind) {
    const bool count = kind == u"count";
    // The checks run in the same order as DocumentEvaluator::summarize, so both give the same
    // error for the same block.
    if (const std::optional<Fault> fault = firstFault(count)) throw fault->error;
    if (count) return Quantity(m_valueLines, CompoundUnit::none());
    if (quantityCount() == 0) throw CalcError(QStringLiteral("Nothing to calculate"));
    foldSum();
    if (m_sumFault) throw *m_sumFault;
    const Quantity& sum = *m_sum;
    if (kind == u"sum") return sum;
    if (kind == u"mean") return Quantity(sum.value / double(quantityCount()), sum.unit, sum.style);
    return Quantity(median(), sum.unit);
}

QList<Quantity> DocumentEvaluator::grandTotals(const QList<LineOutcome>& outcomes) const {
    // Rebuilt from scratch each time; summary rows and lines without a quantity are left out.
    GrandTotals totals;
    for (qsizetype line = 0; line < outcomes.size(); ++line)
        if (const Quantity* q = GrandTotals::partOf(outcomes[line])) totals.add(*q, int(line));
    return totals.totals(context);
}

} // namespace VexilCore
