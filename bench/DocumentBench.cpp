#include "core/document/Document.h"
#include "core/document/Formatting.h"
#include "core/document/Incremental.h"
#include "core/values/Units.h"

#include "AllocationCount.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

namespace {

using namespace VexilCore;

const QLocale enUS(QLocale::English, QLocale::UnitedStates);

EvalContext context() {
    RatesTable rates;
    rates.base = QStringLiteral("USD");
    rates.rates = {{QStringLiteral("USD"), 1.0},
                   {QStringLiteral("EUR"), 0.92},
                   {QStringLiteral("GBP"), 0.79},
                   {QStringLiteral("JPY"), 156.4}};
    CryptoTable crypto;
    crypto.pricesUSD = {{QStringLiteral("BTC"), 67000.0}, {QStringLiteral("ETH"), 3500.0}};
    return EvalContext::make(CalendarCtx{QTimeZone::utc(), enUS}, 1717502400, rates, crypto, 16);
}

ResultFormatter formatter() {
    return ResultFormatter(8, 2, 8, enUS, CalendarCtx{QTimeZone::utc(), enUS});
}

// The block's lines repeated in order until the sheet has the wanted number of lines.
QString repeated(const QStringList& block, int lines) {
    QStringList out;
    out.reserve(lines);
    while (out.size() < lines)
        out << block[out.size() % block.size()];
    return out.join(u'\n');
}

// A block of 20 lines mixing what people type: labels, prose, arithmetic, units, conversions,
// money, dates, percentages, variables, references and a total. Repeated to the wanted size.
QString sheet(int lines) {
    static const QStringList block = {
        QStringLiteral("# Budget"),
        QStringLiteral("Rent: 1250 + 35.5"),
        QStringLiteral("groceries = $82.40 * 4"),
        QStringLiteral("groceries / 7"),
        QStringLiteral("Flights: \u20AC420 + \u20AC385 in USD"),
        QStringLiteral("0.2 BTC in EUR"),
        QStringLiteral("line2 * 12 // yearly"),
        QStringLiteral("15% of 80"),
        QStringLiteral("Total"),
        QStringLiteral("Average"),
        QString(),
        QStringLiteral("5 km to mi"),
        QStringLiteral("3 ft 2 in to cm"),
        QStringLiteral("March 3 + 45 days"),
        QStringLiteral("9:15 AM + 2 hours"),
        QStringLiteral("just a note about the trip"),
        QStringLiteral("(2 + 3) * 4 ^ 2 - 1"),
        QStringLiteral("4095 as hex"),
        QStringLiteral("// end of block"),
        QString(),
    };
    return repeated(block, lines);
}

// Evaluates the sheet, formats every value and the grand totals: what the editor does with a
// sheet's text on an edit.
qsizetype evaluateAndFormat(const QString& text, const EvalContext& ctx, const ResultFormatter& f) {
    const QList<LineOutcome> outcomes = DocumentEvaluator(ctx).evaluate(text);
    qsizetype chars = 0;
    for (const LineOutcome& o : outcomes)
        if (o.value) chars += f.format(*o.value).size();
    const QList<Quantity> totals = DocumentEvaluator(ctx).grandTotals(outcomes);
    for (const Quantity& q : totals)
        chars += f.format(q).size();
    return chars;
}

// Times evaluateAndFormat on the sheet. Counters: time per line, and from one more evaluation
// outside the timing, the heap blocks taken per line and the most heap in use at once.
void evaluateAndFormat(benchmark::State& state, const QString& text) {
    const EvalContext ctx = context();
    const ResultFormatter f = formatter();
    const double lines = double(text.count(u'\n') + 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(evaluateAndFormat(text, ctx, f));
    const double evaluated = double(state.iterations()) * lines;
    state.SetItemsProcessed(qint64(evaluated));
    state.counters["per_line"] =
        benchmark::Counter(evaluated, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    const BenchAlloc::Counting counting;
    benchmark::DoNotOptimize(evaluateAndFormat(text, ctx, f));
    state.counters["allocs_per_line"] = double(counting.allocations()) / lines;
    state.counters["peak_MB"] = double(counting.peakBytes()) / (1024.0 * 1024.0);
}

// The text edited into the other one and back in turn, each evaluated (with the grand totals)
// against the outcomes kept from the edit before; given the edit's span, as the sheet's view gives
// it, when the other text is one insertion at `at`.
void editInTurn(benchmark::State& state, const QString& text, const QString& edited,
                std::optional<qsizetype> at = {}) {
    const EvalContext ctx = context();
    IncrementalEvaluator incremental;
    incremental.evaluate(ctx, text);
    const qsizetype added = edited.size() - text.size();
    std::optional<EditSpan> there, back;
    if (at) {
        there = EditSpan{*at, 0, added};
        back = EditSpan{*at, added, 0};
    }
    bool add = true;
    for (auto _ : state) {
        incremental.evaluate(ctx, add ? edited : text, add ? there : back);
        benchmark::DoNotOptimize(incremental.grandTotals().size());
        add = !add;
    }
    state.counters["evaluated"] = incremental.evaluatedCount();
}

// A key (a digit unless told) typed at position at, then deleted.
void typeAndDelete(benchmark::State& state, const QString& text, qsizetype at, QChar key = u'5') {
    QString typed = text;
    typed.insert(at, key);
    editInTurn(state, text, typed, at);
}

// The engine's part of one keystroke: a digit typed at the end of a line in the middle of the sheet.
void BM_IncrementalKeystroke(benchmark::State& state) {
    const QString text = sheet(int(state.range(0)));
    typeAndDelete(state, text, text.indexOf(u'\n', text.size() / 2));
}
BENCHMARK(BM_IncrementalKeystroke)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond);

// The engine's part of the first keystroke after a sheet opens, the same digit in the middle (or, with
// a second argument of 1, at the end, where a sheet opens; with 2, a Return in the middle): what the
// evaluator copied or arranged while opening it need not be done on that key.
void BM_FirstKeystrokeAfterOpening(benchmark::State& state) {
    const QString text = sheet(int(state.range(0)));
    const qsizetype at = state.range(1) == 1 ? text.size() : text.indexOf(u'\n', text.size() / 2);
    QString typed = text;
    typed.insert(at, state.range(1) == 2 ? u'\n' : u'5');
    const EvalContext ctx = context();
    for (auto _ : state) {
        state.PauseTiming();
        auto incremental = std::make_unique<IncrementalEvaluator>();
        incremental->evaluate(ctx, text);
        state.ResumeTiming();
        incremental->evaluate(ctx, typed, EditSpan{at, 0, 1});
        state.PauseTiming();
        incremental.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstKeystrokeAfterOpening)
    ->Args({200000, 0})
    ->Args({200000, 1})
    ->Args({200000, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// 500 lines pasted at 1% of a very tall sheet and taken away again, and a Return there and its
// Backspace: each costs its own lines, not the lines below.
void BM_PasteNearTheTop(benchmark::State& state) {
    const QString text = sheet(int(state.range(0)));
    const qsizetype at = text.indexOf(u'\n', text.size() / 100) + 1;
    const QString pasted = sheet(500) + u'\n';
    QString edited = text;
    edited.insert(at, pasted);
    editInTurn(state, text, edited, at);
}
BENCHMARK(BM_PasteNearTheTop)->Arg(1600000)->Unit(benchmark::kMillisecond);

void BM_ReturnNearTheTop(benchmark::State& state) {
    const QString text = sheet(int(state.range(0)));
    const qsizetype at = text.indexOf(u' ', text.indexOf(u'\n', text.size() / 100) + 1);
    QString broken = text;
    broken.insert(at, u'\n');
    editInTurn(state, text, broken, at);
}
BENCHMARK(BM_ReturnNearTheTop)->Arg(1600000)->Unit(benchmark::kMillisecond);

// The everyday sheet with a variable defined in its middle and read twice just below: a digit
// typed into the definition's value evaluates those three lines, however long the sheet below.
void BM_DefinitionKeystroke(benchmark::State& state) {
    QString text = sheet(int(state.range(0)));
    const qsizetype middle = text.indexOf(u'\n', text.size() / 2) + 1;
    text.insert(middle, QStringLiteral("fare = 42\nfare * 2\nfare in EUR\n"));
    typeAndDelete(state, text, middle + 9);
}
BENCHMARK(BM_DefinitionKeystroke)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond);

// One block of figures with a summary row at its end, typed into a total and back: the row adds up
// the block's lines again each time, or goes on from what it kept of them.
void BM_TotalAtEndOfLongBlock(benchmark::State& state) {
    static const QStringList figures = {"12.5", "$7.25", "3", "0.1", "48.75", "2 * 3.5"};
    QString text = repeated(figures, int(state.range(0)));
    text += QStringLiteral("\ntota");
    typeAndDelete(state, text, text.size(), u'l');
}
BENCHMARK(BM_TotalAtEndOfLongBlock)->Arg(100000)->Arg(975000)->Unit(benchmark::kMillisecond);

// Money in several currencies and coins among lines that read no rate, as a budget in euros kept
// for a trip abroad is.
QString currencySheet(int lines) {
    static const QStringList block = {
        QStringLiteral("Flights: \u20AC420 + \u20AC385 in USD"),
        QStringLiteral("groceries = $82.40 * 4"),
        QStringLiteral("groceries / 7"),
        QStringLiteral("Hotel: 3 * 120 EUR"),
        QStringLiteral("0.2 BTC in EUR"),
        QStringLiteral("5 km to mi"),
        QStringLiteral("Taxi: 45 GBP in EUR"),
        QStringLiteral("just a note about the trip"),
        QStringLiteral("total in EUR"),
        QString(),
    };
    return repeated(block, lines);
}

// New rates, then new coin prices, as a refresh brings the two tables one after the other: each
// evaluates the sheet kept from the one before.
void BM_RatesChange(benchmark::State& state) {
    const QString text = currencySheet(int(state.range(0)));
    EvalContext ctx = context();
    IncrementalEvaluator incremental;
    incremental.evaluate(ctx, text);
    int round = 0;
    for (auto _ : state) {
        ++round;
        if (round % 2)
            ctx.rates->rates.insert(QStringLiteral("EUR"), 0.9 + (round % 7) / 100.0);
        else
            ctx.crypto->pricesUSD.insert(QStringLiteral("BTC"), 67000.0 + round % 7);
        incremental.evaluate(ctx, text);
        benchmark::DoNotOptimize(incremental.grandTotals().size());
    }
    state.counters["evaluated"] = incremental.evaluatedCount();
}
BENCHMARK(BM_RatesChange)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The engine's part of a Return and the Backspace that takes it back: a line broken in two in the
// middle of the sheet, every line below moving down and back up.
void BM_IncrementalReturn(benchmark::State& state) {
    const QString text = sheet(int(state.range(0)));
    const qsizetype middle = text.indexOf(u'\n', text.size() / 2) + 1;
    QString broken = text;
    broken.insert(text.indexOf(u' ', middle), u'\n');
    editInTurn(state, text, broken, text.indexOf(u' ', middle));
}
BENCHMARK(BM_IncrementalReturn)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond);

// Short lines without a blank one, the sheet a big file of figures makes: one block with a summary
// every few lines.
QString shortLines(int lines) {
    static const QStringList pattern = {"a = 5", "a * 2", "3 + 4", "sum", "12 / 4", "note", "7 km", "avg"};
    return repeated(pattern, lines);
}

// What the engine keeps between keystrokes: the heap an incremental evaluator holds per line once a
// sheet is evaluated (as it opens), and after one edit (as it is typed into); the text itself is the
// caller's.
void incrementalMemory(benchmark::State& state, const QString& text) {
    const double lines = double(text.count(u'\n') + 1);
    QString typed = text;
    typed.insert(text.indexOf(u'\n', text.size() / 2), u'5');
    const EvalContext ctx = context();
    double opened = 0, typedInto = 0;
    for (auto _ : state) {
        const BenchAlloc::Counting counting;
        auto incremental = std::make_unique<IncrementalEvaluator>();
        incremental->evaluate(ctx, text);
        opened = double(counting.liveBytes());
        incremental->evaluate(ctx, typed);
        typedInto = double(counting.liveBytes());
        state.PauseTiming();
        incremental.reset();
        state.ResumeTiming();
    }
    state.counters["opened_bytes_per_line"] = opened / lines;
    state.counters["typed_bytes_per_line"] = typedInto / lines;
}

// The engine's part of opening a sheet of short lines and of closing it: every line evaluated and
// kept, then let go.
void BM_IncrementalOpenAndClose(benchmark::State& state) {
    const QString text = shortLines(int(state.range(0)));
    const EvalContext ctx = context();
    for (auto _ : state) {
        IncrementalEvaluator incremental;
        incremental.evaluate(ctx, text);
        benchmark::DoNotOptimize(incremental.lineCount());
    }
}
BENCHMARK(BM_IncrementalOpenAndClose)->Arg(700000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IncrementalMemory(benchmark::State& state) {
    incrementalMemory(state, sheet(int(state.range(0))));
}
BENCHMARK(BM_IncrementalMemory)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IncrementalMemoryShortLines(benchmark::State& state) {
    incrementalMemory(state, shortLines(int(state.range(0))));
}
// 700,000 lines: about 5 MB of them.
BENCHMARK(BM_IncrementalMemoryShortLines)
    ->Arg(100000)
    ->Arg(700000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A sheet whose first line defines a variable that every other line below reads.
QString readBelowSheet(int lines) {
    QStringList out{QStringLiteral("rate = 3")};
    for (int i = 1; i < lines; ++i)
        out << (i % 2 ? QStringLiteral("rate * %1 + 1").arg(i) : QStringLiteral("12 km in m"));
    return out.join(u'\n');
}

// The variable's definition edited, then put back: every reader is evaluated again, which must cost
// no more than evaluating the whole sheet afresh (BM_EvaluateVariableReadBelow).
void BM_EditVariableReadBelow(benchmark::State& state) {
    const QString text = readBelowSheet(int(state.range(0)));
    typeAndDelete(state, text, text.indexOf(u'\n'));
}
BENCHMARK(BM_EditVariableReadBelow)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_EvaluateVariableReadBelow(benchmark::State& state) {
    const QString text = readBelowSheet(int(state.range(0)));
    const EvalContext ctx = context();
    for (auto _ : state) {
        const DocumentEvaluator evaluator(ctx);
        benchmark::DoNotOptimize(evaluator.grandTotals(evaluator.evaluate(text)).size());
    }
}
BENCHMARK(BM_EvaluateVariableReadBelow)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_EvaluateAndFormat(benchmark::State& state) {
    evaluateAndFormat(state, sheet(int(state.range(0))));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_EvaluateAndFormat)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

// Notes with a few figures among them: headings, sentences, labelled remarks and comments.
void BM_ProseSheet(benchmark::State& state) {
    static const QStringList block = {
        QStringLiteral("# Moving to Lyon"),
        QStringLiteral("Rent for the flat in March"),
        QStringLiteral("Ask the landlord about the deposit and the keys"),
        QStringLiteral("Movers: call them on Monday morning"),
        QStringLiteral("Boxes from the shop on the corner"),
        QStringLiteral("van hire = 95 EUR"),
        QStringLiteral("Things to pack before the weekend"),
        QStringLiteral("just a note about the trip"),
        QStringLiteral("// remember the plants"),
        QStringLiteral("Deposit: two months of rent, paid back after the inspection"),
        QStringLiteral("van hire * 2"),
        QStringLiteral("Pick up the bike from the old garage"),
        QStringLiteral("Internet and power need new contracts"),
        QString(),
    };
    evaluateAndFormat(state, repeated(block, int(state.range(0))));
}
BENCHMARK(BM_ProseSheet)->Arg(1000)->Unit(benchmark::kMillisecond);

// One line of prose, the commonest line that has no value, repeated.
void BM_ProseLine(benchmark::State& state) {
    evaluateAndFormat(state, repeated({QStringLiteral("Rent for the flat in March")}, 1000));
}
BENCHMARK(BM_ProseLine)->Unit(benchmark::kMillisecond);

// A name made of letters only, distinct for every n (no digits, which would end the word).
QString letters(int n, const char* alphabet) {
    const int base = int(std::strlen(alphabet));
    QString out;
    do {
        out += QLatin1Char(alphabet[n % base]);
        n /= base;
    } while (n > 0);
    return out;
}

// A sheet that defines one variable per line, each from the one before, and uses some of them.
void BM_ManyVariables(benchmark::State& state) {
    const int n = int(state.range(0));
    QStringList lines;
    lines.reserve(n + n / 10);
    QString previous;
    for (int i = 0; i < n; ++i) {
        const QString name = QStringLiteral("var") + letters(i, "abcdefghijklmnopqrtuvwyz");
        lines << (previous.isEmpty() ? name + QStringLiteral(" = 1")
                                     : name + QStringLiteral(" = ") + previous + QStringLiteral(" + 1"));
        if (i % 10 == 9) lines << name + QStringLiteral(" * 2");
        previous = name;
    }
    evaluateAndFormat(state, lines.join(u'\n'));
}
BENCHMARK(BM_ManyVariables)->Arg(1000)->Arg(8000)->Arg(50000)->Unit(benchmark::kMillisecond);

// A sheet that defines one unit per line and converts with some of them.
void BM_ManyCustomUnits(benchmark::State& state) {
    const int n = int(state.range(0));
    QStringList lines;
    lines.reserve(n + n / 10);
    for (int i = 0; i < n; ++i) {
        const QString word = QStringLiteral("gizmo") + letters(i, "abcdefgijklmnopqrtuvwyz");
        lines << QStringLiteral("1 ") + word + QStringLiteral(" = 3 cm");
        if (i % 10 == 9) lines << QStringLiteral("5 ") + word + QStringLiteral(" in m");
    }
    evaluateAndFormat(state, lines.join(u'\n'));
}
BENCHMARK(BM_ManyCustomUnits)->Arg(1000)->Arg(8000)->Arg(50000)->Unit(benchmark::kMillisecond);

// One block without a blank line and a summary row every few lines: each row must not add up the
// block again.
void BM_LongBlockOfSummaries(benchmark::State& state) {
    static const char* const pattern[] = {"a = 5",  "a * 2 km in m", "$10 + 5%", "sum",
                                          "12 / 4", "a note",        "median"};
    QStringList lines;
    for (int i = 0; i < int(state.range(0)); ++i)
        lines << QString::fromLatin1(pattern[size_t(i) % std::size(pattern)]);
    evaluateAndFormat(state, lines.join(u'\n'));
}
BENCHMARK(BM_LongBlockOfSummaries)->Arg(6000)->Arg(24000)->Arg(96000)->Unit(benchmark::kMillisecond);

// One line without a blank: the start, then the repeated piece up to length characters.
QString longLine(const QString& start, const QString& piece, qsizetype length) {
    QString out = start;
    out.reserve(length);
    while (out.size() + piece.size() <= length)
        out += piece;
    return out;
}

void BM_LongSum(benchmark::State& state) {
    evaluateAndFormat(state, longLine(QStringLiteral("1"), QStringLiteral("+1"), 100000));
}
BENCHMARK(BM_LongSum)->Unit(benchmark::kMillisecond);

void BM_LongFactorials(benchmark::State& state) {
    evaluateAndFormat(state, longLine(QStringLiteral("3"), QStringLiteral("!"), state.range(0)));
}
BENCHMARK(BM_LongFactorials)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_FormatNumbers(benchmark::State& state) {
    const ResultFormatter f = formatter();
    const double values[] = {0, 1234567.891, -0.001, 3.14159265358979, 1e15, 4e-5, 163.6, 1.005};
    for (auto _ : state)
        for (double v : values)
            benchmark::DoNotOptimize(f.number(v));
    state.SetItemsProcessed(state.iterations() * qint64(std::size(values)));
}
BENCHMARK(BM_FormatNumbers);

void BM_FormatValues(benchmark::State& state) {
    const ResultFormatter f = formatter();
    const QList<Value> values = {
        Value(std::in_place_type<Quantity>,
              Quantity(1250.5, CompoundUnit(Units::unit(QStringLiteral("km"))))),
        Value(std::in_place_type<Quantity>, Quantity(204, CompoundUnit(Units::unit(QStringLiteral("USD"))))),
        Value(std::in_place_type<Quantity>, Quantity(0.25, CompoundUnit::none(), DisplayStyle::Percent)),
        Value(std::in_place_type<CalendarDate>, CalendarDate{2024, 6, 4}),
        Value(std::in_place_type<ClockTime>, ClockTime{34200, 0}),
        Value(std::in_place_type<ZonedTime>, ZonedTime{1717531200, QTimeZone("Europe/Berlin"), "Berlin", 1}),
    };
    for (auto _ : state)
        for (const Value& v : values)
            benchmark::DoNotOptimize(f.format(v));
    state.SetItemsProcessed(state.iterations() * values.size());
}
BENCHMARK(BM_FormatValues);

} // namespace
