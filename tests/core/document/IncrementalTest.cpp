#include "tests/support/Sheets.h"

#include "core/document/BlockSummary.h"
#include "core/document/Incremental.h"

#include <QSet>

#include <bit>
#include <functional>
#include <limits>

#include <random>

namespace {

using namespace VexilCore;

// Lines that read and write what a keystroke can change: variables (one and several words),
// custom units, ans, continuations, references, summaries, the clock, random numbers and rates.
const QStringList& vocabulary() {
    static const QStringList lines = {
        "x = 5",
        "y = x * 2",
        "x = x + 1",
        "rent = 1200",
        "rent * 12",
        "monthly rent = 900",
        "monthly rent / 3",
        "1 glass = 250 ml",
        "2 glasses in ml",
        "1 boss = 3 m",
        "4 bosses in m",
        "glass = 3",
        // A unit defined again under the same word, and a variable that holds it.
        "1 glass = 2 l",
        "1glass=3",
        "drink = 2 glasses",
        "ans * 2",
        "+ 3",
        "* 2",
        "line2 + 1",
        "line1",
        "line5 * 2",
        "total",
        "sum",
        "average",
        "median in km",
        "count",
        "",
        "   ",
        "# Heading",
        "// note",
        "price: 12 EUR in USD",
        "2 BTC in EUR",
        "today + 3 days",
        "6pm Tokyo in Lisbon",
        "days until Nov 27",
        "date in Auckland",
        "now",
        "random number",
        "Rent for the flat in March",
        "12 +",
        "3 x",
        "5 km in m",
        "if x > 3 then z = 1 else z = 2",
        "z + 1",
        "y",
        "label: x + y",
        "10 EUR",
        "x km",
        "\"quoted\" 4 + 4",
        "drink in l",
        "ans in l",
        "Friday through Monday",
        "2 weeks from today",
        "line item = 4",
        "line item * 2",
        // Units glued by "/" read custom units and stop at variables.
        "420 km / 110 km/h",
        "2 glasses/h",
        "100 km/rent",
        "$250 per month for 20 years at 7%",
        "4 GB / 100 Mbps",
        // A power of the last glued term, a pair of units after a product, rates that cancel.
        "9.81 m/s squared",
        "2 glasses/h * 3 h/day",
        "125 min * x in hours and minutes",
        "ans in ft and in",
    };
    return lines;
}

// The first lines of the vocabulary define or redefine a variable or unit.
constexpr int kDefinitions = 15;

// Lines that read nothing an edit elsewhere changes: long runs of them are passed over.
const QStringList& quietLines() {
    static const QStringList lines = {
        "12 * 3", "Rent for the flat", "4 km + 3 m", "7", "3 EUR", "// note", "# Costs", "2 ^ 10",
    };
    return lines;
}

class Editor {
public:
    // quiet: the share of the lines picked that are quiet ones; bigPastes: blocks of tens or
    // hundreds of lines pasted too, at the top of the sheet or anywhere.
    explicit Editor(quint32 seed, double quiet = 0, bool bigPastes = false)
        : m_rng(seed), m_quiet(quiet), m_bigPastes(bigPastes) {}

    QString sheet(int lines) {
        QStringList out;
        for (int i = 0; i < lines; ++i)
            out.append(pick());
        return out.join(u'\n');
    }

    // One random edit of text, as typing, deleting, pasting or retyping a line does it.
    void edit(QString& text) {
        QStringList lines = text.split(u'\n');
        const int line = below(int(lines.size()));
        switch (below(m_bigPastes ? 10 : 8)) {
        case 0: { // type a character
            static const QString keys = QStringLiteral("0123456789+-*/ =xyzans\n#:eglt");
            // One draw a statement: the order of a call's arguments differs between compilers.
            const int at = below(int(text.size()) + 1);
            text.insert(at, keys[below(int(keys.size()))]);
            return;
        }
        case 1: // delete characters, line feeds included
            if (!text.isEmpty()) {
                const int at = below(int(text.size()));
                text.remove(at, 1 + below(3));
            }
            return;
        case 2: // insert a line
            lines.insert(line, pick());
            break;
        case 3: // delete a line
            if (lines.size() > 1) lines.removeAt(line);
            break;
        case 4: { // paste a block
            QStringList block;
            for (int k = below(5) + 1; k > 0; --k)
                block.append(pick());
            lines.insert(line, block.join(u'\n'));
            break;
        }
        case 5: // define or redefine a variable or unit
            lines[line] = vocabulary()[below(kDefinitions)];
            break;
        case 6: { // a blank line above a summary, added or taken away
            const int at = int(lines.indexOf(QStringLiteral("total")));
            if (at > 0 && lines[at - 1].trimmed().isEmpty())
                lines.removeAt(at - 1);
            else if (at >= 0)
                lines.insert(at, QString());
            else
                lines.insert(line, QStringLiteral("total"));
            break;
        }
        case 8:   // paste a long block at the top
        case 9: { // or anywhere
            QStringList block;
            for (int k = 20 + below(300); k > 0; --k)
                block.append(pick());
            lines.insert(below(8) == 0 || below(2) ? below(3) : line, block.join(u'\n'));
            break;
        }
        default: // retype a whole line
            lines[line] = pick();
            break;
        }
        text = lines.join(u'\n');
    }

    int below(int n) { return int(std::uniform_int_distribution<int>(0, std::max(n, 1) - 1)(m_rng)); }

private:
    QString pick() {
        if (m_quiet > 0 && std::uniform_real_distribution<double>(0, 1)(m_rng) < m_quiet)
            return quietLines()[below(int(quietLines().size()))];
        return vocabulary()[below(int(vocabulary().size()))];
    }

    std::mt19937 m_rng;
    double m_quiet;
    bool m_bigPastes;
};

// Any difference between the kept and the fresh outcomes, named by line.
void expectSame(const QList<LineOutcome>& kept, const QList<LineOutcome>& fresh, const QString& text,
                int step) {
    ASSERT_EQ(kept.size(), fresh.size()) << "edit " << step << "\n" << text.toStdString();
    for (qsizetype i = 0; i < kept.size(); ++i)
        ASSERT_TRUE(kept[i] == fresh[i])
            << "edit " << step << ", line " << i + 1 << ": kept " << Sheets::describe(kept[i]).toStdString()
            << ", fresh " << Sheets::describe(fresh[i]).toStdString() << "\n"
            << text.toStdString();
}

LineOutcome shifted(LineOutcome outcome, qsizetype delta) {
    outcome.range.location += delta;
    if (outcome.labelRange)
        outcome.labelRange = TextRange{outcome.labelRange->location + delta, outcome.labelRange->length};
    for (Highlight& h : outcome.highlights)
        h.range.location += delta;
    return outcome;
}

// The window redraws only the lines reported changed: every other line must show what it showed
// before, at the place the edit moved it to, a summary's error naming the line that moved with it.
void expectChangesReported(const QList<LineOutcome>& before, const IncrementalEvaluator& incremental,
                           int step) {
    const QList<LineOutcome> now = incremental.outcomes();
    const IncrementalEvaluator::Splice& splice = incremental.splice();
    ASSERT_EQ(before.size() - splice.removed + splice.inserted, now.size()) << "edit " << step;
    const QSet<int> changed(incremental.changedLines().cbegin(), incremental.changedLines().cend());
    for (int i = 0; i < int(now.size()); ++i) {
        if (changed.contains(i)) continue;
        ASSERT_FALSE(i >= splice.first && i < splice.first + splice.inserted)
            << "edit " << step << ": new line " << i + 1 << " is not reported";
        const int j = i < splice.first ? i : i - splice.inserted + splice.removed;
        LineOutcome kept = shifted(before[j], now[i].range.location - before[j].range.location);
        if (kept.isSummary && kept.message)
            kept.message = BlockSummary::renumbered(*kept.message, 1, std::numeric_limits<int>::max(), i - j)
                               .value_or(*kept.message);
        ASSERT_TRUE(kept == now[i]) << "edit " << step << ": line " << i + 1 << " changed unreported: was "
                                    << Sheets::describe(before[j]).toStdString() << ", is "
                                    << Sheets::describe(now[i]).toStdString();
    }
}

// The totals to the bit: the value's bits, its unit and the style, one a line.
std::string bits(const QList<Quantity>& totals) {
    std::string out;
    for (const Quantity& q : totals)
        out += std::to_string(std::bit_cast<quint64>(q.value)) + ' ' + q.unit.display(true).toStdString() +
               ' ' + std::to_string(qHash(q.unit)) + (q.style == DisplayStyle() ? "" : " styled") +
               (q.terms ? " terms" : "") + '\n';
    return out;
}

bool sameBits(const QList<Quantity>& a, const QList<Quantity>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype k = 0; k < a.size(); ++k)
        if (std::bit_cast<quint64>(a[k].value) != std::bit_cast<quint64>(b[k].value) || !(a[k] == b[k]))
            return false;
    return true;
}

// Small sheets dense with lines that read and write, long ones of mostly quiet lines between
// them, whose runs the evaluation passes over, and longer ones where definitions lie far from their
// readers and blocks of hundreds of lines are pasted, often at the top.
TEST(Incremental, RandomEditsMatchAFreshEvaluationAfterEveryEdit) {
    const struct {
        int sheets, firstLines, moreLines, steps;
        double quiet;
        bool bigPastes;
    } kinds[] = {
        {6, 10, 15, 600, 0, false}, {3, 300, 200, 300, 0.9, false}, {2, 1000, 1500, 100, 0.97, true}};
    for (const auto& kind : kinds) {
        Editor editor(20240604, kind.quiet, kind.bigPastes);
        EvalContext context = Sheets::context();
        int evaluatedLines = 0, sheetLines = 0;
        for (int sheet = 0; sheet < kind.sheets; ++sheet) {
            IncrementalEvaluator incremental;
            QString text = editor.sheet(kind.firstLines + kind.moreLines * sheet);
            for (int step = 0; step < kind.steps; ++step) {
                editor.edit(text);
                // The clock moves and random numbers draw afresh; now and then the rates change.
                context.now = context.now.peek() + (step % 50 == 0 ? 7 * 3600 : 61);
                context.randomSeed = quint64(step) * 7919;
                if (step % 97 == 0) context.rates->rates.insert(QStringLiteral("EUR"), 0.8 + step / 1000.0);
                const QList<LineOutcome> before = incremental.outcomes();
                incremental.evaluate(context, text);
                const QList<LineOutcome> kept = incremental.outcomes();
                const QList<LineOutcome> fresh = DocumentEvaluator(context).evaluate(text);
                expectSame(kept, fresh, text, step);
                if (HasFatalFailure()) return;
                const QList<Quantity> freshTotals = DocumentEvaluator(context).grandTotals(fresh);
                ASSERT_TRUE(sameBits(incremental.grandTotals(), freshTotals))
                    << "edit " << step << ": kept\n"
                    << bits(incremental.grandTotals()) << "fresh\n"
                    << bits(freshTotals) << text.toStdString();
                expectChangesReported(before, incremental, step);
                if (HasFatalFailure()) return;
                evaluatedLines += incremental.evaluatedCount();
                sheetLines += int(kept.size());
            }
        }
        // Most lines are taken as they were.
        EXPECT_LT(evaluatedLines, sheetLines / 2);
    }
}

// The smallest span that turns before into after.
EditSpan spanBetween(const QString& before, const QString& after) {
    qsizetype prefix = 0;
    const qsizetype shorter = std::min(before.size(), after.size());
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    return {prefix, before.size() - prefix - suffix, after.size() - prefix - suffix};
}

// Edits given with their span, as the sheet's view reports them (sometimes wider than what changed,
// sometimes two edits in one span, sometimes none), leave every outcome, change and total as
// edits found by comparing the texts do.
TEST(Incremental, EditSpansGivenMatchEditsFoundByComparison) {
    Editor editor(20240917, 0.5);
    std::mt19937 random(7);
    EvalContext context = Sheets::context();
    IncrementalEvaluator given, compared;
    QString text = editor.sheet(120);
    given.evaluate(context, text);
    compared.evaluate(context, text);
    for (int step = 0; step < 800; ++step) {
        const QString before = text;
        editor.edit(text);
        EditSpan span = spanBetween(before, text);
        if (step % 5 == 0) { // a second edit on the first one's result
            const QString middle = text;
            editor.edit(text);
            span = span.then(spanBetween(middle, text));
        }
        // Widened by a few unchanged characters on either side.
        const qsizetype left = std::min<qsizetype>(span.position, qsizetype(random() % 4));
        const qsizetype right =
            std::min<qsizetype>(before.size() - span.position - span.removed, qsizetype(random() % 4));
        span = {span.position - left, span.removed + left + right, span.added + left + right};
        context.randomSeed = quint64(step) * 31;
        given.evaluate(context, text, step % 11 == 0 ? std::nullopt : std::optional(span));
        compared.evaluate(context, text);
        expectSame(given.outcomes(), compared.outcomes(), text, step);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(sameBits(given.grandTotals(), compared.grandTotals())) << "edit " << step;
        ASSERT_EQ(given.lineCount(), compared.lineCount()) << "edit " << step;
        for (int line = 0; line < given.lineCount(); ++line)
            ASSERT_EQ(given.lineStart(line), compared.lineStart(line)) << "edit " << step << " line " << line;
    }
    // A span that does not fit the texts is not trusted: the texts are compared.
    text.prepend(QStringLiteral("2 + 2\n"));
    given.evaluate(context, text, EditSpan{text.size(), 0, 3});
    compared.evaluate(context, text);
    expectSame(given.outcomes(), compared.outcomes(), text, -1);
}

// One span for two edits in turn, counted in the text before the first and after the second.
TEST(Incremental, TwoEditSpansMakeOneCoveringBoth) {
    const struct {
        EditSpan first, second, both;
    } cases[] = {
        {{5, 0, 1}, {6, 0, 1}, {5, 0, 2}},    // typing on
        {{5, 0, 1}, {5, 1, 0}, {5, 0, 0}},    // typed and deleted
        {{5, 1, 0}, {4, 1, 0}, {4, 2, 0}},    // deleting backwards
        {{5, 1, 0}, {5, 1, 0}, {5, 2, 0}},    // deleting forwards
        {{2, 0, 1}, {10, 2, 3}, {2, 9, 11}},  // apart: the text between is covered
        {{10, 2, 3}, {2, 0, 1}, {2, 10, 12}}, // the second before the first
        {{3, 4, 1}, {0, 8, 2}, {0, 11, 2}},   // the second swallowing the first
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.first.then(c.second), c.both) << c.first.position << " " << c.second.position;
        // And as texts: the covered parts are all that differ.
        const QString start = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
        QString middle = start;
        middle.replace(c.first.position, c.first.removed, QString(c.first.added, u'1'));
        QString end = middle;
        end.replace(c.second.position, c.second.removed, QString(c.second.added, u'2'));
        EXPECT_EQ(start.left(c.both.position), end.left(c.both.position));
        EXPECT_EQ(start.size() - c.both.removed + c.both.added, end.size());
        EXPECT_EQ(start.mid(c.both.position + c.both.removed), end.mid(c.both.position + c.both.added));
    }
}

// The grand totals are kept by unit and follow the lines whose part changed: edits that take away,
// move and bring back the first line of a unit, each compared with a fresh sum.
TEST(Incremental, GrandTotalsFollowEveryEdit) {
    QStringList lines;
    for (int i = 0; i < 700; ++i)
        lines << (i % 7 == 3 ? QStringLiteral("%1.1 km").arg(i) : QStringLiteral("0.%1").arg(i + 1));
    const EvalContext context = Sheets::context();
    IncrementalEvaluator incremental;
    incremental.evaluate(context, lines.join(u'\n'));
    const struct {
        int at;
        int removed;
        QStringList inserted;
    } edits[] = {
        {255, 1, {}},
        {256, 1, {}},
        {254, 2, {}},
        {256, 0, {"7"}},
        {256, 0, {""}},
        {100, 1, {"0.3"}},
        {600, 0, {"2 mi", "x"}},
        {0, 1, {}},
        {511, 3, {"1", "2"}},
        {699, 0, {"5 kg"}},
    };
    for (const auto& edit : edits) {
        const int at = std::min(edit.at, int(lines.size()));
        lines.remove(at, std::min(edit.removed, int(lines.size()) - at));
        for (qsizetype k = 0; k < edit.inserted.size(); ++k)
            lines.insert(at + k, edit.inserted[k]);
        const QString text = lines.join(u'\n');
        incremental.evaluate(context, text);
        const DocumentEvaluator fresh(context);
        EXPECT_TRUE(incremental.grandTotals() == fresh.grandTotals(fresh.evaluate(text))) << at;
    }
}

// Lines of one shape may share a value's room: only with values the very same, never with ones that
// are merely equal as numbers, differ in how they show or in what their unit stands for.
TEST(Incremental, LinesOfEqualValuesKeepEachTheirOwn) {
    const QStringList shapes = {
        "0 * -1",           "0",       "5%",  "0.05", "0x10", "16", "1 glass = 250 ml", "2 glass", "2 glass",
        "1 glass = 300 ml", "2 glass", "ans", "-0",   "0 * 1"};
    QStringList lines;
    for (int k = 0; k < 3; ++k)
        lines += shapes;
    const QString text = lines.join(u'\n');
    const EvalContext context = Sheets::context();
    IncrementalEvaluator incremental;
    incremental.evaluate(context, text);
    const QList<LineOutcome> fresh = DocumentEvaluator(context).evaluate(text);
    ASSERT_EQ(incremental.lineCount(), fresh.size());
    for (int i = 0; i < incremental.lineCount(); ++i) {
        const Quantity* kept = incremental.at(i).quantity();
        const Quantity* alone = fresh[i].quantity();
        ASSERT_EQ(!kept, !alone) << lines[i].toStdString();
        if (!kept) continue;
        EXPECT_EQ(std::bit_cast<quint64>(kept->value), std::bit_cast<quint64>(alone->value))
            << lines[i].toStdString();
        EXPECT_TRUE(kept->style == alone->style) << lines[i].toStdString();
        EXPECT_EQ(kept->unit.factor(context), alone->unit.factor(context)) << lines[i].toStdString();
    }
}

TEST(Incremental, AKeystrokeInABigSheetEvaluatesAFewLines) {
    QStringList lines;
    for (int i = 0; i < 750; ++i)
        lines << QStringLiteral("v%1 = %1 km").arg(i) << QStringLiteral("v%1 * 2 + ans").arg(i) << QString()
              << QStringLiteral("total");
    QString text = lines.join(u'\n');
    const EvalContext context = Sheets::context();
    IncrementalEvaluator incremental;
    incremental.evaluate(context, text);
    EXPECT_EQ(incremental.evaluatedCount(), 3000);

    const qsizetype middle = text.indexOf(u'\n', text.size() / 2);
    text.insert(middle, u'7');
    incremental.evaluate(context, text);
    expectSame(incremental.outcomes(), DocumentEvaluator(context).evaluate(text), text, 0);
    EXPECT_LT(incremental.evaluatedCount(), 60);
    EXPECT_LE(incremental.changedLines().size(), incremental.evaluatedCount());
}

// The names a line reads, however far down a long sheet it lies, are those written above it as
// they stand now: after opening, after edits above and below it, after a definition above it
// changes, comes or goes, after a line above it goes without any line evaluated, and after new
// rates change a value written above.
TEST(Incremental, LinesFarDownReadTheNamesWrittenAboveThemAsTheyStandNow) {
    QStringList lines;
    for (int i = 0; i < 20000; ++i) {
        if (i == 9000)
            lines << QStringLiteral("far = 9");
        else if (i % 1024 == 0)
            lines << QStringLiteral("x = %1").arg(i);
        else if (i % 700 == 0)
            lines << QStringLiteral("v%1 = %1 km").arg(i / 700);
        else if (i % 1300 == 0)
            lines << QStringLiteral("1 crate = %1 kg").arg(i / 1300);
        else if (i % 37 == 0)
            lines << QStringLiteral("x + v%1 / 1 km + 2 crates in kg").arg(i / 700);
        else
            lines << QStringLiteral("3 + 4");
    }
    lines << QStringLiteral("x + far + rate * 2");
    QString text = lines.join(u'\n');
    EvalContext context = Sheets::context();
    IncrementalEvaluator incremental;
    incremental.evaluate(context, text);
    const auto lineAt = [&](int line) {
        qsizetype at = 0;
        for (int k = 0; k < line; ++k)
            at = text.indexOf(u'\n', at) + 1;
        return at;
    };
    const auto endOf = [&](int line) {
        const qsizetype end = text.indexOf(u'\n', lineAt(line));
        return end < 0 ? text.size() : end;
    };
    const auto atTheEnd = [&] { text.insert(text.size(), u'1'); };
    const std::function<void()> edits[] = {
        atTheEnd,
        [&] { text.insert(endOf(12001), QStringLiteral("\nx * 2")); }, // a Return in the middle
        [&] { text.insert(endOf(19980), u'5'); },
        [&] { text.replace(lineAt(1024), 6, QStringLiteral("x = 1")); }, // a definition above changes
        [&] { text.insert(endOf(19990), u'5'); },
        [&] { text.insert(lineAt(4200), QStringLiteral("v6 = 1 m\n")); }, // one comes
        [&] { text.insert(endOf(15000), u'2'); },
        [&] { text.remove(lineAt(4200), 9); }, // and goes again
        [&] { text.insert(endOf(9000), u'2'); },
        [&] { text.remove(lineAt(101), 6); }, // a quiet line goes: nothing is evaluated
        atTheEnd,
        [&] { text.insert(lineAt(3), QStringLiteral("rate = 3 EUR in USD\n")); },
        atTheEnd,
        [&] { context.rates->rates.insert(QStringLiteral("EUR"), 0.5); },
        atTheEnd,
    };
    int step = 0;
    for (const auto& edit : edits) {
        edit();
        incremental.evaluate(context, text);
        expectSame(incremental.outcomes(), DocumentEvaluator(context).evaluate(text), text.right(200),
                   step++);
        if (HasFatalFailure()) return;
    }
}

// A definition's new value reaches its readers however far below, past thousands of lines that
// neither read nor write it and that are not looked at, and stops at the next definition of the name.
TEST(Incremental, ADefinitionChangedLooksAtItsReadersAlone) {
    const struct {
        const char* definition;
        const char* reader;
        const char* edited;
    } cases[] = {
        {"fare = 42", "fare * 2", "fare = 43"},
        {"monthly fare = 42", "monthly fare * 2", "monthly fare = 41"},
        {"1 crate = 12 kg", "3 crates in kg", "1 crate = 13 kg"},
        {"1 crate = 12 kg", "3 crate in kg", "1 crate = 12 lb"},
        {"fare = 42", "fare * 2", "fares = 42"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edited);
        QStringList lines;
        for (int i = 0; i < 6000; ++i) {
            lines << (i % 3 ? QStringLiteral("%1 km + 2 m").arg(i) : QStringLiteral("rate%1 = %1").arg(i));
            if (i % 500 == 0) lines << QString() << QStringLiteral("total");
        }
        // Read just below, far below, after a redefinition, then read afresh again.
        lines.insert(2000, QString::fromLatin1(c.definition));
        lines.insert(2001, QString::fromLatin1(c.reader));
        lines.insert(5000, QString::fromLatin1(c.reader));
        lines.insert(5500, QString::fromLatin1(c.definition));
        lines.insert(6000, QString::fromLatin1(c.reader));
        QString text = lines.join(u'\n');
        const EvalContext context = Sheets::context();
        IncrementalEvaluator incremental;
        incremental.evaluate(context, text);
        const qsizetype at = text.indexOf(QString::fromLatin1(c.definition));
        text.replace(at, qstrlen(c.definition), QString::fromLatin1(c.edited));
        incremental.evaluate(context, text);
        expectSame(incremental.outcomes(), DocumentEvaluator(context).evaluate(text), text, 0);
        EXPECT_TRUE(incremental.changedLines().contains(5000));
        EXPECT_FALSE(incremental.changedLines().contains(6000));
        EXPECT_LT(incremental.lookedAtCount(), 60);
    }
}

// A summary row at the end of a long block goes on from states of the block kept on the way: through
// edits inside the block, blocks split and joined, lines pasted and taken away above, errors, new
// rates and a median after a sum, every outcome is a fresh evaluation's, the sums to the bit.
TEST(Incremental, SummariesOfLongBlocksFollowEveryEdit) {
    QStringList lines;
    for (int i = 0; i < 5000; ++i)
        lines << (i % 7 == 3 ? QStringLiteral("%1 EUR").arg(i * 0.37)
                             : QStringLiteral("$%1").arg(i * 0.1 + 0.01));
    lines.insert(2600, QStringLiteral("average"));
    lines << QStringLiteral("total");
    EvalContext context = Sheets::context();
    IncrementalEvaluator incremental;
    QString text = lines.join(u'\n');
    const auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        text = lines.join(u'\n');
        incremental.evaluate(context, text);
        const QList<LineOutcome> fresh = DocumentEvaluator(context).evaluate(text);
        const QList<LineOutcome> kept = incremental.outcomes();
        expectSame(kept, fresh, text.left(200), 0);
        for (qsizetype i = 0; i < kept.size(); ++i) {
            if (!kept[i].isSummary || !kept[i].quantity()) continue;
            ASSERT_EQ(std::bit_cast<quint64>(kept[i].quantity()->value),
                      std::bit_cast<quint64>(fresh[i].quantity()->value))
                << "line " << i + 1;
        }
    };
    check("opened");
    const auto retype = [&](qsizetype line, const QString& with, const char* step) {
        const QString was = lines[line];
        lines[line] = with;
        check(step);
        lines[line] = was;
        check(step);
    };
    retype(lines.size() - 1, QStringLiteral("tota"), "the total typed again");
    retype(lines.size() - 1, QStringLiteral("count"), "a count");
    retype(lines.size() - 1, QStringLiteral("median"), "a median");
    retype(2000, QStringLiteral("$1234.567"), "a line of the block changed");
    retype(4000, QString(), "the block split");
    retype(10, QStringLiteral("12 +"), "an error in the block");
    retype(11, QStringLiteral("true"), "a value that is no quantity");
    retype(2600, QStringLiteral("median"), "a median inside the block");
    lines.insert(0, QString());
    check("a blank line above");
    for (int i = 0; i < 300; ++i)
        lines.insert(1, QStringLiteral("%1 m").arg(i));
    check("lines pasted at the top");
    lines.remove(0, 1);
    check("the block joined with the lines above");
    lines.remove(3000, 200);
    check("lines taken away in the middle");
    lines.insert(2500, QStringLiteral("3 km"));
    check("a line that cannot be added");
    lines.remove(2500);
    check("taken away again");
    context.rates->rates.insert(QStringLiteral("EUR"), 0.81);
    check("new rates");
    lines.last() = QStringLiteral("sum in EUR");
    check("a sum converted");
}

// A line that becomes a summary row again at the end of a long block reads the lines since the last
// state of the block kept, not the whole block; a median still ranks them all.
TEST(Incremental, ASummaryRowTypedAgainReadsTheLinesSinceAKeptState) {
    QStringList lines{QStringLiteral("# Figures")};
    for (int i = 0; i < 20000; ++i)
        lines << QStringLiteral("%1.25").arg(i % 97);
    lines << QStringLiteral("total");
    QString text = lines.join(u'\n');
    const EvalContext context = Sheets::context();
    IncrementalEvaluator incremental;
    incremental.evaluate(context, text);
    const struct {
        const char* row;
        int mostRead;
    } rows[] = {{"tota", 1}, {"total", 1100}, {"avg", 1100}, {"count", 1100}, {"median", 20002}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        text = text.left(text.lastIndexOf(u'\n') + 1) + QString::fromLatin1(row.row);
        incremental.evaluate(context, text);
        const QList<LineOutcome> fresh = DocumentEvaluator(context).evaluate(text);
        expectSame(incremental.outcomes(), fresh, row.row, 0);
        if (const Quantity* q = fresh.last().quantity()) {
            EXPECT_EQ(std::bit_cast<quint64>(incremental.at(20001).quantity()->value),
                      std::bit_cast<quint64>(q->value));
        }
        EXPECT_LE(incremental.outcomesReadCount(), row.mostRead);
    }
}

// An evaluation abandoned, from the start or after earlier ones, ends at once and leaves nothing
// behind: the next evaluation is a fresh one.
TEST(Incremental, AnAbandonedEvaluationLeavesTheEvaluatorEmpty) {
    const EvalContext context = Sheets::context();
    const QString first = QStringLiteral("a = 2\na * 3\n\ntotal");
    const QString second = QStringLiteral("a = 5\na * 3\n\ntotal\n4 km");
    const std::atomic<bool> abandon = true;
    for (const bool evaluatedBefore : {false, true}) {
        SCOPED_TRACE(evaluatedBefore);
        IncrementalEvaluator incremental;
        if (evaluatedBefore) incremental.evaluate(context, first);
        EXPECT_THROW(incremental.evaluate(context, second, std::nullopt, &abandon),
                     IncrementalEvaluator::Abandoned);
        EXPECT_EQ(incremental.lineCount(), 0);
        EXPECT_TRUE(incremental.grandTotals().isEmpty());
        incremental.evaluate(context, second, EditSpan{0, 0, second.size()});
        DocumentEvaluator fresh(context);
        const QList<LineOutcome> outcomes = fresh.evaluate(second);
        expectSame(incremental.outcomes(), outcomes, second, 0);
        EXPECT_EQ(incremental.evaluatedCount(), 5);
        EXPECT_TRUE(sameBits(incremental.grandTotals(), fresh.grandTotals(outcomes)));
    }
}

// Summaries whose error names a line of their block, in each way one does, below lines put in and
// taken away above them: each moved summary shows its line renumbered, as a fresh evaluation does,
// without being evaluated again or reported changed, so that a move costs none of them a new
// message; a line reading one of them from below is evaluated again.
TEST(Incremental, MovedSummariesRenameTheLineTheirErrorNames) {
    QStringList lines;
    for (int i = 0; i < 300; ++i)
        lines << "5 km"
              << "3 kg"
              << "total"
              << ""
              << "4"
              << "12 +"
              << "total"
              << "average"
              << "* 2"
              << ""
              << "today + 3 days"
              << "4"
              << "sum"
              << "";
    const QString text = lines.join(u'\n');
    const EvalContext context = Sheets::context();
    const QList<LineOutcome> first = DocumentEvaluator(context).evaluate(text);
    // Each form of the message is met.
    const std::pair<int, QString> forms[] = {{2, "line2: "}, {6, "line6 has an error"}, {12, "(line11)"}};
    for (const auto& [line, form] : forms)
        ASSERT_TRUE(first[line].message.value_or(QString()).contains(form))
            << Sheets::describe(first[line]).toStdString();

    IncrementalEvaluator incremental;
    incremental.evaluate(context, text);
    const qsizetype middle = text.indexOf(u'\n', text.size() / 2);
    const qsizetype lineAfter = text.indexOf(u'\n', middle + 1);
    struct Edit {
        qsizetype at, removed;
        QString added;
    };
    // A Return, taken back; three lines put in; two lines and a half taken away; all in the middle.
    const Edit edits[] = {{middle, 0, "\n"},
                          {middle, 1, ""},
                          {middle, 0, "\n7\n\n"},
                          {middle, 4, ""},
                          {middle, lineAfter - middle + 3, ""}};
    QString now = text;
    for (int step = 0; step < int(std::size(edits)); ++step) {
        const Edit& e = edits[step];
        const QList<LineOutcome> before = incremental.outcomes();
        now.replace(e.at, e.removed, e.added);
        incremental.evaluate(context, now, EditSpan{e.at, e.removed, e.added.size()});
        expectSame(incremental.outcomes(), DocumentEvaluator(context).evaluate(now), now, step);
        expectChangesReported(before, incremental, step);
        if (HasFatalFailure()) return;
        // Only the edit's lines, and below it the continuations that read a renumbered summary.
        const int continuations = int(now.mid(e.at).count(QStringLiteral("\n* 2")));
        EXPECT_LE(incremental.evaluatedCount(), continuations + 10) << "edit " << step;
        EXPECT_LE(incremental.changedLines().size(), continuations + 10) << "edit " << step;
    }
}

// Evaluates before, then after through one incremental evaluator: every outcome must be a fresh
// evaluation's, and the given line (0-based) must show fresh when it is given.
void expectEditMatchesAFreshEvaluation(const char* before, const char* after, int line,
                                       const char* fresh = nullptr) {
    const EvalContext context = Sheets::context();
    IncrementalEvaluator incremental;
    incremental.evaluate(context, QString::fromUtf8(before));
    const QString text = QString::fromUtf8(after);
    incremental.evaluate(context, text);
    const QList<LineOutcome> kept = incremental.outcomes();
    const QList<LineOutcome> expected = DocumentEvaluator(context).evaluate(text);
    ASSERT_EQ(kept.size(), expected.size()) << after;
    if (fresh) {
        EXPECT_EQ(Sheets::describe(expected[line]), QString::fromUtf8(fresh)) << after;
    }
    EXPECT_EQ(Sheets::describe(kept[line]), Sheets::describe(expected[line])) << after;
    EXPECT_TRUE(kept == expected) << after;
}

// Each case: a sheet, an edit, and the line whose result the edit must reach although its own
// text did not change.
TEST(Incremental, ReadersOfWhatChangedAreEvaluatedAgain) {
    struct Case {
        const char* before;
        const char* after;
        int line; // 0-based
    };
    const Case cases[] = {
        {"x = 5\n\nx * 2", "x = 6\n\nx * 2", 2},
        {"monthly rent = 5\nmonthly rent * 2", "monthly rent = 7\nmonthly rent * 2", 1},
        {"1 glass = 250 ml\nx = 2 glasses\nx in ml", "1 glass = 300 ml\nx = 2 glasses\nx in ml", 2},
        {"4\nans * 2", "5\nans * 2", 1},
        {"4\n+ 1", "5\n+ 1", 1},
        {"4\n5\ntotal", "4\n6\ntotal", 2},
        {"4\n\n5\ntotal", "4\n5\ntotal", 2},
        {"4\n5\nline1 + line2", "4\n6\nline1 + line2", 2},
        {"4\n5\nline2", "3\n4\n5\nline2", 3},
        {"3\n/", "/", 0},
        // A line taken away above a block, and blocks that moved: an error summary names lines.
        {"+ 3\nrent = 900\ntotal", "rent = 900\ntotal", 1},
        {"4\n12 +\ntotal", "1\n\n4\n12 +\ntotal", 4},
        {"4\n5\ntotal", "1\n\n4\n5\ntotal", 4},
        // Past a run of lines that read nothing that changed.
        {"x = 1\n7\n8\n9\n\n10\nx + 1", "x = 2\n7\n8\n9\n\n10\nx + 1", 6},
        {"x = 1\n7\n8\nline2\n9\nx", "x = 1\n6\n8\nline2\n9\nx", 3},
    };
    for (const Case& c : cases)
        expectEditMatchesAFreshEvaluation(c.before, c.after, c.line);
}

// A unit defined twice under one word: once one definition goes or stops defining, the lines that
// read the unit through a variable, ans or a summary show what the other definition gives.
TEST(Incremental, ADefinitionOfAUnitThatGoesReachesEveryReader) {
    struct Case {
        const char* before;
        const char* after;
        int line; // 0-based
        const char* fresh;
    };
    const Case cases[] = {
        {"1 glass = 1 l\n1 glass = 2 l\nx = 1 glass\nx in l", "1 glass = 1 l\nx = 1 glass\nx in l", 2,
         "= 1 L"},
        {"1 glass = 1 l\n1 glass = 2 l\nx = 1 glass\nx in l",
         "1 glass = 1 l\n#1 glass = 2 l\nx = 1 glass\nx in l", 3, "= 1 L"},
        {"1 glass = 1 l\n1 glass = 2 l\nx = 1 glass\nx in l",
         "1 glass = 1 l\n1 glass = 2 l*\nx = 1 glass\nx in l", 3, "= 1 L"},
        {"1 glass = 1 l\n1 glass = 2 l\n1 glass\nans in l", "1 glass = 1 l\n1 glass\nans in l", 2, "= 1 L"},
        {"1 glass = 1 l\n1 glass = 2 l\n\n1 glass\ntotal in l", "1 glass = 1 l\n2 l\n\n1 glass\ntotal in l",
         4, "= 1 L"},
        {"1glass=3\n1glass=2l\ng=2glass\ng in l", "1glass=3\ng=2glass\ng in l", 2,
         "! Can't convert a plain number to volume"},
    };
    for (const Case& c : cases)
        expectEditMatchesAFreshEvaluation(c.before, c.after, c.line, c.fresh);
}

// A line that reads only the date somewhere is kept while that date stays, and evaluated once it turns.
TEST(Incremental, LinesReadingTheDateAreEvaluatedWhenItChanges) {
    EvalContext context = Sheets::context();
    context.now = 1717502400.0; // 2024-06-04 12:00 UTC, 21:00 in Tokyo
    const QString text = QStringLiteral("2 + 3\n6pm Tokyo in Lisbon\ntoday + 1 day");
    IncrementalEvaluator incremental;
    incremental.evaluate(context, text);
    const struct {
        double hours;
        int evaluated;
    } steps[] = {
        {1, 0}, {3, 1}, {9, 1}, {1, 0}}; // the line below a changed one reads it only as a continuation
    for (const auto& step : steps) {
        context.now = context.now.peek() + step.hours * 3600;
        incremental.evaluate(context, text);
        const QList<LineOutcome> kept = incremental.outcomes();
        EXPECT_EQ(incremental.evaluatedCount(), step.evaluated) << context.now.peek();
        EXPECT_TRUE(kept == DocumentEvaluator(context).evaluate(text)) << context.now.peek();
    }
}

TEST(Incremental, LinesReadingTheClockOrRandomNumbersAreAlwaysEvaluated) {
    EvalContext context = Sheets::context();
    const QString text = QStringLiteral("2 + 3\nnow\nrandom number");
    IncrementalEvaluator incremental;
    incremental.evaluate(context, text);
    context.now = context.now.peek() + 3600;
    context.randomSeed = 99;
    incremental.evaluate(context, text);
    const QList<LineOutcome> kept = incremental.outcomes();
    EXPECT_EQ(incremental.evaluatedCount(), 2);
    EXPECT_TRUE(kept == DocumentEvaluator(context).evaluate(text));
}

// Only a line opening with an operator reads the line above it: when that line changes, such a line
// is evaluated again, and one with an operator elsewhere is not.
TEST(Incremental, OnlyAContinuationReadsTheLineAboveIt) {
    const EvalContext context = Sheets::context();
    IncrementalEvaluator incremental;
    incremental.evaluate(context, QStringLiteral("5\n+ 3\n2 + 2\n* 2"));
    const QString text = QStringLiteral("6\n+ 3\n2 + 2\n* 2");
    incremental.evaluate(context, text);
    expectSame(incremental.outcomes(), DocumentEvaluator(context).evaluate(text), text, 0);
    EXPECT_EQ(incremental.evaluatedCount(), 2);
}

// A line that moves keeps its outcome when the lines it refers to neither moved nor changed, and
// where it now stands gives each reference the same answer; otherwise it is evaluated again.
TEST(Incremental, ReferencesFollowTheLinesTheyRead) {
    QStringList lines = {"10", "20"};
    for (int i = 0; i < 300; ++i)
        lines << (i % 3 == 0 ? QStringLiteral("line2 * %1").arg(i) : QString::number(i));
    lines << QStringLiteral("line304 + 1") << QStringLiteral("line305");
    const EvalContext context = Sheets::context();
    IncrementalEvaluator incremental;
    incremental.evaluate(context, lines.join(u'\n'));
    const struct {
        const char* what;
        int at;
        int evaluated;
    } edits[] = {
        // Below the line they read: the readers move but read the same line. The new line is
        // evaluated, and the two at the end whose references now find themselves.
        {"a line in the middle", 150, 3},
        // Above it: every reader reads another line.
        {"a line at the top", 0, 103},
    };
    for (const auto& edit : edits) {
        lines.insert(edit.at, QStringLiteral("7"));
        const QString text = lines.join(u'\n');
        incremental.evaluate(context, text);
        expectSame(incremental.outcomes(), DocumentEvaluator(context).evaluate(text), text, 0);
        EXPECT_EQ(incremental.evaluatedCount(), edit.evaluated) << edit.what;
    }
}

// New rates or prices evaluate once the lines that read the table that changed, and no other line:
// the sheet's totals and every outcome then are a fresh evaluation's.
TEST(Incremental, NewRatesEvaluateOnlyTheLinesThatReadThem) {
    QStringList lines = {
        "5 EUR in USD",   // the fiat table
        "0.1 BTC in USD", // the coins' prices
        "0.1 BTC in EUR", // both
        "12 km in m",
        "price = 3 GBP",
        "price in USD", // the fiat table
        "total",        // both, converting its block
        "",
        "100 sat in USD", // the coins' prices
        "3 EUR",
    };
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("%1 * 7").arg(i);
    const QString text = lines.join(u'\n');
    const struct {
        bool fiat, crypto;
        int evaluated;
    } steps[] = {{false, false, 0}, {true, false, 4}, {false, true, 4}, {true, true, 6}, {false, false, 0}};
    EvalContext context = Sheets::context();
    IncrementalEvaluator incremental;
    incremental.evaluate(context, text);
    int step = 0;
    for (const auto& change : steps) {
        ++step;
        if (change.fiat) context.rates->rates.insert(QStringLiteral("EUR"), 0.8 + step / 100.0);
        if (change.crypto) context.crypto->pricesUSD.insert(QStringLiteral("BTC"), 60000.0 + step);
        incremental.evaluate(context, text);
        EXPECT_EQ(incremental.evaluatedCount(), change.evaluated) << step;
        const QList<LineOutcome> fresh = DocumentEvaluator(context).evaluate(text);
        expectSame(incremental.outcomes(), fresh, text, step);
        EXPECT_TRUE(sameBits(incremental.grandTotals(), DocumentEvaluator(context).grandTotals(fresh)))
            << step << "\n"
            << bits(incremental.grandTotals());
    }
}

// The grand totals convert their sums by the rates of the evaluation: new rates change them though
// no line read a rate, and none is evaluated again.
TEST(Incremental, NewRatesConvertTheTotalsAfresh) {
    const QString text = QStringLiteral("3 EUR\n2 USD\n4 GBP");
    EvalContext context = Sheets::context();
    IncrementalEvaluator incremental;
    incremental.evaluate(context, text);
    context.rates->rates.insert(QStringLiteral("EUR"), 0.9);
    incremental.evaluate(context, text);
    EXPECT_EQ(incremental.evaluatedCount(), 0);
    const DocumentEvaluator fresh(context);
    EXPECT_TRUE(sameBits(incremental.grandTotals(), fresh.grandTotals(fresh.evaluate(text))))
        << bits(incremental.grandTotals());
}

} // namespace
