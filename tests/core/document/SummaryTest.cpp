#include "tests/support/Sheets.h"

#include "core/document/Totals.h"
#include "core/values/CalcError.h"
#include "core/values/Units.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>

using namespace VexilCore;

namespace {

LineOutcome valueLine(Value v) {
    LineOutcome o;
    o.kind = LineOutcome::Kind::Value;
    o.value = std::move(v);
    return o;
}

LineOutcome qty(double v, const char* unit = nullptr) {
    return valueLine(Value(std::in_place_type<Quantity>,
                           Quantity(v, unit ? CompoundUnit(Units::unit(unit)) : CompoundUnit::none())));
}

LineOutcome errorLine() {
    LineOutcome o;
    o.kind = LineOutcome::Kind::Error;
    o.message = QStringLiteral("Unknown name 'zz'");
    return o;
}

QList<int> all(const QList<LineOutcome>& outcomes) {
    QList<int> block;
    for (int i = 0; i < outcomes.size(); ++i)
        block << i;
    return block;
}

QString summary(const QList<LineOutcome>& outcomes, const char* kind) {
    const DocumentEvaluator ev(Sheets::context());
    try {
        return Sheets::formatter().format(ev.summarize(all(outcomes), outcomes, QString::fromUtf8(kind)));
    } catch (const CalcError& e) {
        return QStringLiteral("! ") + e.message;
    }
}

} // namespace

TEST(Summaries, Kinds) {
    struct Case {
        QList<LineOutcome> lines;
        const char* kind;
        const char* text;
    };
    LineOutcome blank;
    const Value truth(std::in_place_type<bool>, true);
    const Value day(std::in_place_type<CalendarDate>, CalendarDate{2024, 6, 4});
    const Value clock(std::in_place_type<ClockTime>, ClockTime{3600, 0});
    const Case cases[] = {
        // The first quantity's unit leads.
        {{qty(1, "m"), qty(50, "cm")}, "sum", "1.5 m"},
        {{qty(50, "cm"), qty(1, "m")}, "sum", "150 cm"},
        {{qty(10, "USD"), qty(8, "EUR")}, "sum", "20 USD"},
        {{qty(1, "m"), qty(2, "m"), qty(6, "m")}, "mean", "3 m"},
        {{qty(5), qty(1), qty(3)}, "median", "3"},
        {{qty(10), qty(1), qty(3), qty(2)}, "median", "2.5"},
        {{qty(1, "m"), qty(300, "cm"), qty(50, "cm")}, "median", "1 m"},
        {{qty(2), qty(1, "m")}, "median", "1.5 m"},
        // Count counts every value line, whatever it holds, and nothing else.
        {{qty(1), valueLine(truth), blank, valueLine(day)}, "count", "3"},
        {{}, "count", "0"},
        {{}, "sum", "! Nothing to calculate"},
        {{blank}, "mean", "! Nothing to calculate"},
        {{qty(1), valueLine(truth)}, "sum", "! Can't total true/false or text (line2)"},
        {{qty(1), valueLine(Value(std::in_place_type<QString>, QStringLiteral("Mon")))},
         "mean",
         "! Can't total true/false or text (line2)"},
        {{qty(1), qty(2), valueLine(day)}, "median", "! Can't total dates or times (line3)"},
        {{valueLine(clock)}, "sum", "! Can't total dates or times (line1)"},
        {{qty(1), errorLine()}, "sum", "! line2 has an error"},
        {{qty(1), errorLine()}, "count", "! line2 has an error"},
        {{qty(1, "m"), qty(2, "m"), qty(2, "kg")}, "sum", "! line3: can't add length and mass"},
        {{qty(1, "m"), qty(2, "kg")}, "median", "! line2: can't add length and mass"},
        {{qty(1, "USD"), qty(2, "JPY")},
         "sum",
         "! line2: no exchange rate for JPY yet. Click Rates to refresh"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(summary(c.lines, c.kind), QString::fromUtf8(c.text)) << c.text;
}

TEST(Summaries, SummaryRowWords) {
    for (const char* line :
         {"Total", "TOTAL", "  total \t", "sum", "Average", "avg", "mean", "Median", "count"})
        EXPECT_TRUE(DocumentEvaluator::isSummaryRow(QString::fromUtf8(line))) << line;
    for (const char* line : {"totals", "total:", "total in EUR", "", "grand total"})
        EXPECT_FALSE(DocumentEvaluator::isSummaryRow(QString::fromUtf8(line))) << line;
}

TEST(GrandTotals, OnePerDimensionInOrderOfFirstUse) {
    LineOutcome summary = qty(1000, "m");
    summary.isSummary = true;
    const QList<LineOutcome> outcomes = {
        qty(2, "m"),
        qty(5, "EUR"),
        summary,
        errorLine(),
        qty(50, "cm"),
        qty(4, "USD"),
        qty(3, "JPY"), // no rate: left out of its group
        valueLine(Value(std::in_place_type<bool>, true)),
        qty(7),
    };
    const QList<Quantity> totals = DocumentEvaluator(Sheets::context()).grandTotals(outcomes);
    QStringList texts;
    for (const Quantity& q : totals)
        texts << Sheets::formatter().format(q);
    EXPECT_EQ(texts, (QStringList{"2.5 m", "8.2 EUR", "7"}));
    EXPECT_TRUE(DocumentEvaluator(Sheets::context()).grandTotals({}).isEmpty());
}

// The sum is the exact one rounded once, whatever the order of the terms and whichever of them were
// taken out again: the grand totals of a sheet kept by edits must be a fresh sum's to the bit.
TEST(GrandTotals, SumsAreExactInAnyOrder) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        std::vector<double> terms;
        double sum;
    } cases[] = {
        {{}, 0},
        {{1e16, 1, -1e16}, 1},
        {{0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, 1},
        // A tie broken by a part far below it.
        {{1e-16, 1, 1e16}, 10000000000000002},
        {{1e308, 1e308, -1e308}, 1e308},
        {{1e308, 1e308}, inf},
        {{1.7976931348623157e308, 1e300, -1e300, 4.9e-324}, 1.7976931348623157e308},
        // Halfway between the largest double and the next power of two, which is infinity: the
        // least below it is the largest double, and the tie itself goes to the even infinity.
        {{1.7976931348623157e308, 0x1p970, -1}, 1.7976931348623157e308},
        {{-1.7976931348623157e308, -0x1p970, 4.9e-324}, -1.7976931348623157e308},
        {{1.7976931348623157e308, 0x1p970}, inf},
        {{1.7976931348623157e308, 0x1p969, 0x1p969, 4.9e-324}, inf},
        {{4.9e-324, 4.9e-324, -4.9e-324}, 4.9e-324},
        {{inf, 1, 2}, inf},
        {{-inf, 1e308}, -inf},
    };
    std::mt19937 rng(7);
    for (const auto& c : cases) {
        std::vector<double> terms = c.terms;
        for (int round = 0; round < 6; ++round) {
            std::shuffle(terms.begin(), terms.end(), rng);
            ExactSum sum;
            // Terms that come and go again leave nothing behind.
            for (double t : terms) {
                sum.add(t);
                sum.add(t * 3.7);
                sum.remove(t * 3.7);
            }
            EXPECT_EQ(std::bit_cast<quint64>(sum.value()), std::bit_cast<quint64>(c.sum)) << c.sum;
        }
    }
    ExactSum bad;
    bad.add(inf);
    bad.add(-inf);
    EXPECT_TRUE(std::isnan(bad.value()));
    bad.remove(-inf);
    EXPECT_EQ(bad.value(), inf);
}

// Lines join and leave in any order: the totals are those of the lines that stay, in the order of
// their first use, and the unit of a dimension is its first line's.
TEST(GrandTotals, FollowLinesThatJoinAndLeave) {
    const LineOutcome lines[] = {qty(0.1, "m"), qty(0.2), qty(5, "EUR"),
                                 qty(30, "cm"), qty(0.7), qty(4, "USD")};
    const EvalContext context = Sheets::context();
    GrandTotals totals;
    for (int line : {5, 3, 1, 0, 4, 2})
        totals.add(*GrandTotals::partOf(lines[line]), line);
    auto texts = [&] {
        QStringList out;
        for (const Quantity& q : totals.totals(context))
            out << Sheets::formatter().format(q);
        return out;
    };
    EXPECT_EQ(texts(), (QStringList{"0.4 m", "0.9", "8.2 EUR"}));
    // The first line leaves: centimetres lead their dimension; then a line above all joins.
    totals.remove(*GrandTotals::partOf(lines[0]), 0);
    totals.moveLines(0, 1, 0);
    totals.findFirsts([](int from, int to) { return std::min(from, to); },
                      [&](int line) { return GrandTotals::partOf(lines[line + 1]); });
    EXPECT_EQ(texts(), (QStringList{"0.9", "8.2 EUR", "30 cm"}));
    totals.moveLines(0, 0, 1);
    totals.add(*GrandTotals::partOf(lines[5]), 0);
    EXPECT_EQ(texts(), (QStringList{"14.25 USD", "0.9", "30 cm"}));
}

// Summary rows read the block as it grows instead of going over it again: in long blocks with many
// rows of every kind, values of changing units, faulty lines appearing half way and blank lines
// starting afresh, each row must show what summarising its whole block from scratch gives.
TEST(Summaries, RowsOfALongBlockAreThoseOfTheWholeBlock) {
    const QStringList blocks[] = {
        // Lengths and plain numbers: the sum keeps the first unit; medians convert to it.
        {"2 m", "30 cm", "sum", "5", "avg", "median", "count", "1.5 km", "mean", "total", "median"},
        // A plain number first: the sum's unit changes when a length comes.
        {"5", "median", "2 m", "median", "12 / 4", "sum", "70 cm", "median", "average"},
        // Money at the fixed rates, with a note and an assignment between.
        {"$10", "a = 5", "€8", "// a note", "$10 + 5%", "sum", "median", "a * 2", "avg", "count"},
        // A unit that cannot be added stops every later sum, not a count.
        {"1 m", "sum", "3 m", "median", "2 kg", "sum", "median", "count", "4 m", "mean"},
        // An error line and a date fail the rows below them; a count only for the error.
        {"1", "sum", "2", "count", "today", "sum", "count", "3", "zz + 1", "count", "median", "4", "total"},
    };
    QStringList lines;
    for (int round = 0; round < 3; ++round)
        for (const QStringList& block : blocks) {
            // Each block long, with rows all the way down.
            for (int repeat = 0; repeat < 40; ++repeat)
                lines += block;
            lines << QString();
        }
    const QString text = lines.join(u'\n');
    const DocumentEvaluator ev(Sheets::context());
    const QList<LineOutcome> outcomes = ev.evaluate(text);
    ASSERT_EQ(outcomes.size(), lines.size());

    QList<int> block;
    int rows = 0, failing = 0;
    for (int i = 0; i < int(outcomes.size()); ++i) {
        const LineOutcome& o = outcomes[i];
        if (o.kind == LineOutcome::Kind::Blank) {
            block.clear();
            continue;
        }
        if (!o.isSummary) {
            if (o.kind == LineOutcome::Kind::Value || o.kind == LineOutcome::Kind::Error) block << i;
            continue;
        }
        LineOutcome expected;
        try {
            const QString kind = DocumentEvaluator::summaryWords().value(lines[i].trimmed().toLower());
            expected.kind = LineOutcome::Kind::Value;
            expected.value = Value(std::in_place_type<Quantity>, ev.summarize(block, outcomes, kind));
        } catch (const CalcError& e) {
            expected.kind = LineOutcome::Kind::Error;
            expected.message = e.message;
            ++failing;
        }
        ++rows;
        ASSERT_EQ(Sheets::describe(o, Sheets::Values::Exact),
                  Sheets::describe(expected, Sheets::Values::Exact))
            << "line " << i + 1 << ": " << lines[i].toStdString();
    }
    // Enough rows of both outcomes that the comparison means something.
    EXPECT_GT(rows, 2000);
    EXPECT_GT(failing, 300);
    EXPECT_GT(rows - failing, 1000);
}
