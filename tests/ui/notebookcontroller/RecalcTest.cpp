/*
 * These tests drive a notebook controller through its text view and check that the results column,
 * colours, total button and rates button follow edits, preferences and service state. Two helpers
 * read the view's result items and laid-out formats, so checks see what would be painted. Each
 * test starts from the fixture's controller with a fixed clock and US locale. Tests that swap a
 * service or compare notebooks build a new controller themselves. The last test replays a chain of
 * edits and, after each one, checks that the edited notebook matches a second notebook given the
 * whole text at once.
 */
#include "ControllerFixture.h"

#include "core/values/Units.h"
#include "ui/common/Controls.h"
#include "ui/common/Theme.h"
#include "ui/notebook/TextViewLayout.h"

#include <QTextBlock>
#include <QTextLayout>
#include <QUndoStack>

#include <functional>
#include <tuple>

using namespace VexilUI;

namespace {

// The colour the editor gives a character of a line (from the line's own formats, last one wins).
QColor colourAt(const NotebookTextView* view, int line, int column) {
    // Line and column are zero-based, and the column counts within the block.
    const QTextBlock block = view->document()->findBlockByNumber(line);
    // A default QColor is invalid, so a column no range covers never equals a theme colour.
    QColor colour;
    // Ranges are scanned in list order and each one covering the column overwrites the colour, so
    // where ranges overlap the later one decides.
    for (const QTextLayout::FormatRange& range : view->textLayout()->ensureLaidOut(block)->formats())
        if (column >= range.start && column < range.start + range.length)
            colour = range.format.foreground().color();
    return colour;
}

// What the results column shows, line by line: a summary's error as it reads where it stands now.
std::vector<std::string> shownResults(const NotebookTextView* view) {
    std::vector<std::string> shown;
    for (const auto& [line, item] : view->items())
        shown.push_back(std::to_string(line + 1) + (item.isError() ? " ! " : " = ") +
                        item.textAt(line).toStdString());
    return shown;
}

} // namespace

TEST_F(ControllerFixture, ConstructionSetsUpTheNotebook) {
    EXPECT_EQ(view()->hint(), Controller::hintLines());
    EXPECT_EQ(Controller::hintLines().size(), 4);
    EXPECT_EQ(Controller::hintLines()[1], QStringLiteral("      1000mg to g"));
    EXPECT_EQ(controller->saveLabel()->text(), QStringLiteral("Saved"));
    EXPECT_EQ(controller->ratesButton()->text(), rates->shortStatus());
    // isVisibleTo is used because the window is never shown here; it reports whether the button
    // would be visible once the window is.
    EXPECT_FALSE(controller->totalButton()->isVisibleTo(window.get()));
    EXPECT_EQ(controller->helpButton()->hoverText(), QStringLiteral("Shortcuts and Examples (Ctrl+?)"));
    EXPECT_EQ(controller->aboutButton()->hoverText(), QStringLiteral("About VEXIL"));
    EXPECT_EQ(controller->wordmark()->text(), QStringLiteral("VEXIL"));
    EXPECT_EQ(controller->wordmark()->accessibilityActionName(), QStringLiteral("Play Snake"));
    EXPECT_EQ(view()->fontSize(), 15);
}

TEST_F(ControllerFixture, EveryEditReEvaluatesAndColours) {
    // keyClicks sends one key at a time, so evaluation runs after every keystroke, and the checks
    // read the state left by the final "2".
    type("1 + 2");
    ASSERT_EQ(controller->outcomes().size(), 1);
    ASSERT_TRUE(item(0));
    EXPECT_FALSE(item(0)->isError());
    EXPECT_EQ(item(0)->text(), QStringLiteral("3"));
    ASSERT_TRUE(controller->shownValue(0));
    EXPECT_EQ(*controller->shownValue(0), QStringLiteral("3"));
    // Column 0 is the "1" and column 2 the "+", so digits and operators are coloured apart.
    EXPECT_EQ(colourAt(view(), 0, 0), Theme::number());
    EXPECT_EQ(colourAt(view(), 0, 2), Theme::op());
    // The store was told, and the total follows.
    EXPECT_EQ(notes->status().kind, NoteStore::Status::Edited);
    EXPECT_EQ(controller->totalText(), QStringLiteral("Total 3"));
    EXPECT_TRUE(controller->totalButton()->isVisibleTo(window.get()));
    EXPECT_EQ(controller->totalButton()->accessibleName(), QStringLiteral("Total 3"));

    QTest::keyClick(view(), Qt::Key_Return);
    type("# notes");
    EXPECT_EQ(controller->outcomes().size(), 2);
    EXPECT_FALSE(item(1));
    EXPECT_EQ(view()->items().size(), 1u);
}

TEST_F(ControllerFixture, UnfinishedLineStaysQuietWhileTheCaretIsOnIt) {
    type("2 *");
    ASSERT_EQ(controller->outcomes().size(), 1);
    EXPECT_EQ(controller->outcomes()[0].kind, VexilCore::LineOutcome::Kind::Error);
    EXPECT_TRUE(controller->outcomes()[0].incomplete);
    // The outcome exists and is marked incomplete, but no item is shown while the caret sits on
    // its line.
    EXPECT_FALSE(item(0));
    EXPECT_TRUE(view()->items().empty());

    QTest::keyClick(view(), Qt::Key_Return); // the caret leaves the line
    ASSERT_TRUE(item(0));
    EXPECT_TRUE(item(0)->isError());
    EXPECT_FALSE(item(0)->text().isEmpty());
    EXPECT_FALSE(controller->shownValue(0)) << "an error's message is no value to copy";

    // A caret move back onto the line hides it again without re-evaluating.
    view()->setSelectedRange({1, 0});
    EXPECT_EQ(controller->caretLine(), 0);
    EXPECT_FALSE(item(0));
}

TEST_F(ControllerFixture, EmptySheetHasNoResultsAndAHiddenTotal) {
    // Loading an empty sheet puts the caret at 0.
    load(QString());
    EXPECT_TRUE(view()->items().empty());
    EXPECT_TRUE(controller->totalText().isEmpty());
    EXPECT_TRUE(controller->totalButton()->isHidden());
    EXPECT_EQ(controller->totalButton()->toolTip(),
              QStringLiteral("Total of every answer in this sheet. Click to copy."));
}

TEST_F(ControllerFixture, TotalsOfSeveralUnits) {
    using VexilCore::CompoundUnit;
    using VexilCore::Quantity;
    // The lookup result is dereferenced unchecked, so only known unit words may be passed.
    const auto unit = [](const char* word) { return CompoundUnit(VexilCore::Units::lookupWord(word)->unit); };
    const Quantity kilos(5, unit("kg"));
    const Quantity metres(3, unit("m"));
    const Quantity twelve(12, CompoundUnit::none());
    const VexilCore::ResultFormatter fmt = controller->formatter();

    // updateTotal is fed quantities directly, with no evaluation. Here a plain 12 beside 5 kg
    // makes the title show 12, and the tooltip lists each unit's total.
    controller->updateTotal({kilos, twelve});
    EXPECT_EQ(controller->totalText(), QStringLiteral("Total ") + fmt.format(twelve));
    EXPECT_EQ(controller->totalButton()->titleColor(), Theme::result());
    EXPECT_EQ(controller->totalButton()->toolTip(),
              QStringLiteral("Totals by unit:\n  ") + fmt.format(kilos) + QStringLiteral("\n  ") +
                  fmt.format(twelve) +
                  QStringLiteral("\nThe total shown adds the plain numbers only. Click to copy it."));

    // With no plain number and two units, the title reads mixed units and is muted.
    controller->updateTotal({kilos, metres});
    EXPECT_EQ(controller->totalText(), QStringLiteral("Total: mixed units"));
    EXPECT_EQ(controller->totalButton()->titleColor(), Theme::muted());
    EXPECT_EQ(controller->totalButton()->toolTip(), QStringLiteral("Totals by unit:\n  ") +
                                                        fmt.format(kilos) + QStringLiteral("\n  ") +
                                                        fmt.format(metres));

    // A single unit needs no breakdown, so the tooltip falls back to the empty sheet's text.
    controller->updateTotal({kilos});
    EXPECT_EQ(controller->totalText(), QStringLiteral("Total ") + fmt.format(kilos));
    EXPECT_EQ(controller->totalButton()->toolTip(),
              QStringLiteral("Total of every answer in this sheet. Click to copy."));
}

TEST_F(ControllerFixture, DecimalsComeFromThePreferences) {
    // The raw store is given 20, yet the formatter reads 12, so the stored count is capped at 12
    // when read.
    store->set(20, QStringLiteral("maxDecimals"));
    EXPECT_EQ(controller->formatter().maxDecimals, 12);
    EXPECT_EQ(controller->formatter().currencyDecimals, 2);
    prefs->setMaxDecimals(2);
    load(QStringLiteral("1 / 3"));
    EXPECT_EQ(item(0)->text(), QStringLiteral("0.33"));
    // No load follows, so only the preference change can have turned 0.33 into 0.3333.
    prefs->setMaxDecimals(4); // the change alone re-evaluates
    EXPECT_EQ(item(0)->text(), QStringLiteral("0.3333"));
}

TEST_F(ControllerFixture, ContextCarriesClockRatesAndEmBase) {
    store->set(24, QStringLiteral("emBasePixels"));
    const VexilCore::EvalContext ctx = controller->context();
    EXPECT_EQ(ctx.now, 1717502400.0);
    EXPECT_EQ(ctx.emBasePixels, 24);
    // The US locale gives month-first dates.
    EXPECT_TRUE(ctx.monthFirstDates);
    EXPECT_EQ(ctx.calendar.locale, controller->locale);
    // context() reads the locale field on each call, so changing the field alone flips
    // monthFirstDates.
    controller->locale = QLocale(QLocale::English, QLocale::UnitedKingdom);
    EXPECT_FALSE(controller->context().monthFirstDates);
}

TEST_F(ControllerFixture, RatesButtonFollowsTheService) {
    rates->refresh(); // offline: fails at once and announces it
    EXPECT_TRUE(rates->state().isFailed());
    EXPECT_EQ(controller->ratesButton()->text(), rates->shortStatus());
    // A failed service colours the title with the error colour at 0.85 alpha.
    QColor failed = Theme::error();
    failed.setAlphaF(0.85f);
    EXPECT_EQ(controller->ratesButton()->titleColor(), failed);
    EXPECT_EQ(controller->ratesButton()->toolTip(), rates->tooltip());
    EXPECT_TRUE(controller->ratesButton()->isEnabled());
    EXPECT_EQ(controller->ratesButton()->accessibleName(),
              rates->shortStatus() + QStringLiteral(". Click to refresh."));
}

namespace {

// A fetcher that never answers, so the service stays refreshing.
class SilentFetcher : public VexilCore::RatesFetching {
public:
    // The completion is dropped unanswered, so a refresh never ends.
    void fetch(VexilCore::FetchCompletion) override {}
};

} // namespace

TEST_F(ControllerFixture, RatesButtonIsDisabledWhileRefreshing) {
    rates = std::make_shared<VexilCore::RatesService>(dir.filePath(QStringLiteral("r.json")),
                                                      std::make_shared<SilentFetcher>());
    // The controller is destroyed before makeController, so the rebuilt one is made after the
    // service swap.
    controller.reset();
    makeController();
    EXPECT_TRUE(controller->ratesButton()->isEnabled());
    // Before any refresh the button is enabled and muted. The refresh below never finishes, which
    // leaves the service refreshing and the button disabled.
    EXPECT_EQ(controller->ratesButton()->titleColor(), Theme::muted());
    controller->refreshRates();
    EXPECT_TRUE(rates->state().isRefreshing());
    EXPECT_FALSE(controller->ratesButton()->isEnabled());
    EXPECT_EQ(controller->ratesButton()->text(), rates->shortStatus());
}

namespace {

// Every line's colour runs once laid out, as (start, length, colour, underlined) per line.
std::vector<std::vector<std::tuple<int, int, QRgb, bool>>> colourRuns(const NotebookTextView* view) {
    std::vector<std::vector<std::tuple<int, int, QRgb, bool>>> runs;
    // Every block gets its own inner vector, empty ones too, so a difference in line count also
    // fails the comparison.
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        auto& line = runs.emplace_back();
        for (const QTextLayout::FormatRange& range : view->textLayout()->ensureLaidOut(block)->formats())
            line.emplace_back(range.start, range.length, range.format.foreground().color().rgba(),
                              range.format.fontUnderline());
    }
    return runs;
}

} // namespace

// Lines showing values equal as numbers but not in style, sign or unit each show their own result,
// however often they repeat.
TEST_F(ControllerFixture, RepeatedLinesOfEqualValuesShowEachTheirOwnResult) {
    // Twelve lines repeated three times give 36. "2 glass" stands both before and after its unit
    // definition, so the same text must show different outcomes by position.
    QStringList lines;
    for (int k = 0; k < 3; ++k)
        lines << "0 * -1"
              << "0"
              << "5%"
              << "0.05"
              << "0x10"
              << "16"
              << "5 km"
              << "5 mi"
              << "5"
              << "2 glass"
              << "1 glass = 250 ml"
              << "2 glass";
    const QString sheet = lines.join(u'\n');
    load(sheet);
    const VexilCore::ResultFormatter fmt = controller->formatter();
    // A separate evaluator with the same context evaluates the whole sheet in one pass, giving the
    // expected value of each line.
    const QList<VexilCore::LineOutcome> alone =
        VexilCore::DocumentEvaluator(controller->context()).evaluate(sheet);
    ASSERT_EQ(alone.size(), lines.size());
    for (int i = 0; i < int(lines.size()); ++i) {
        // Lines without a value are skipped, since only value results are compared.
        if (!alone[i].value) continue;
        ASSERT_TRUE(item(i)) << lines[i].toStdString();
        EXPECT_EQ(item(i)->text(), fmt.format(*alone[i].value)) << lines[i].toStdString();
    }
}

TEST_F(ControllerFixture, EditsShowWhatAFreshlyLoadedSheetShows) {
    // Nothing here reads the clock or draws random numbers, so two notebooks must agree exactly.
    QString sheet = QStringLiteral(
        "# Budget\nrent = 1200\nfood = 320.50\nrent + food\n\n1 glass = 250 ml\n2 glasses in ml\n"
        "ans * 2\n+ 3\nline2 + 1\ntotal\n\n10 EUR\n2 *\n// note\n0 * 1\nx km\nmonthly rent = 900\n"
        "monthly rent / 3\nsum");
    // A line far below the edits, whose colours change when its unit is defined at the top.
    for (int i = 0; i < 40; ++i)
        sheet += QStringLiteral("\n// far below");
    // Forty comment lines keep this line far from the edits near the top.
    sheet += QStringLiteral("\n4 bosses in m");
    // Below it, summaries whose errors name lines of their blocks, which move with every line put in
    // or taken away above them.
    sheet += QStringLiteral("\n\n5 km\n3 kg\ntotal\n\n4\n12 +\naverage\n* 2\n\nMarch 3\nsum");
    load(sheet);
    struct Edit {
        const char* what;
        std::function<void()> apply;
    };
    // The column is clamped to block.length() - 1, the position before the line break, so a column
    // of 99 means end of line.
    const auto at = [this](int line, int column) {
        const QTextBlock block = view()->document()->findBlockByNumber(line);
        view()->setSelectedRange({block.position() + std::min(column, block.length() - 1), 0});
    };
    const auto paste = [this](const char* text) {
        // The clipboard is cleared first so the paste inserts only this text.
        clipboard->clear();
        clipboard->setString(QString::fromUtf8(text));
        view()->paste();
    };
    // Edits run in order, each on the text the previous one left, so the line numbers given to
    // at() refer to the sheet after all earlier edits.
    const std::vector<Edit> edits = {
        {"type into a variable", [&] { at(1, 99), type("5"); }},
        {"delete that digit", [&] { QTest::keyClick(view(), Qt::Key_Backspace); }},
        {"define a unit used far below", [&] { at(0, 0), type("1 boss = 3 m // "); }},
        {"new line in the middle",
         [&] { at(3, 99), QTest::keyClick(view(), Qt::Key_Return), type("rent * 2"); }},
        {"unfinished line, caret on it",
         [&] { at(6, 99), QTest::keyClick(view(), Qt::Key_Return), type("4 +"); }},
        {"caret leaves the unfinished line", [&] { at(0, 0); }},
        {"caret back on it", [&] { at(7, 1); }},
        {"redefine a custom unit", [&] { at(5, 2), QTest::keyClick(view(), Qt::Key_Delete), type("3"); }},
        {"paste a block of lines", [&] { at(12, 0), paste("a = 2\na * 3\n\nline1 + a\n"); }},
        {"blank line under a summary goes", [&] { at(17, 0), QTest::keyClick(view(), Qt::Key_Backspace); }},
        {"sign of a zero", [&] { at(19, 4), type("-"); }},
        {"select two lines and delete them",
         [&] {
             const QTextBlock from = view()->document()->findBlockByNumber(2);
             const QTextBlock to = view()->document()->findBlockByNumber(4);
             view()->setSelectedRange({from.position(), to.position() - from.position()});
             QTest::keyClick(view(), Qt::Key_Delete);
         }},
        {"paste lines over the same lines",
         [&] {
             const QTextBlock from = view()->document()->findBlockByNumber(1);
             const QTextBlock to = view()->document()->findBlockByNumber(4);
             const VexilCore::TextRange range{from.position(), to.position() - from.position()};
             // The selected lines are pasted back unchanged, so the text ends up the same but is
             // removed and re-inserted.
             const QByteArray same = text().mid(range.location, range.length).toUtf8();
             view()->setSelectedRange(range);
             paste(same.constData());
         }},
        {"move a line up", [&] { at(6, 0), controller->moveLineUp(); }},
        {"undo", [&] { controller->undo()->undo(); }},
        {"fewer decimals", [&] { prefs->setMaxDecimals(1), controller->applyPreferences(); }},
        {"type at the very end",
         [&] {
             // Moving to text().size() puts the caret after the last character.
             view()->setSelectedRange({text().size(), 0});
             QTest::keyClick(view(), Qt::Key_Return);
             type("1/3");
         }},
        {"retype the first line", [&] { at(0, 0), paste("x = 7\n"); }},
    };

    // The second controller gets its own store file, so its saving never touches the edited sheet,
    // but it shares prefs and rates. Locale, calendar and clock are copied so both contexts agree.
    auto fresh = std::make_unique<Controller>(prefs, makeStore(QStringLiteral("fresh.txt")), rates);
    fresh->locale = controller->locale;
    fresh->calendar = controller->calendar;
    fresh->now = controller->now;
    // The window is never shown, but its size matches so both views lay out at the same width.
    QWidget freshWindow;
    freshWindow.resize(800, 500);
    fresh->rootView()->setParent(&freshWindow);
    fresh->rootView()->setGeometry(0, 0, 800, 500);
    for (const Edit& edit : edits) {
        edit.apply();
        // The selection is copied too, because an unfinished line's error is hidden only while the
        // caret is on that line.
        fresh->setText(text());
        fresh->textView()->setSelectedRange(view()->selectedRange());
        // The fresh results and highlights are recomputed explicitly before each comparison.
        fresh->refreshResults();
        fresh->applyHighlights();
        EXPECT_EQ(shownResults(view()), shownResults(fresh->textView())) << edit.what;
        EXPECT_EQ(controller->totalText(), fresh->totalText()) << edit.what;
        EXPECT_EQ(colourRuns(view()), colourRuns(fresh->textView())) << edit.what;
    }
    // Locals are destroyed in reverse order, so freshWindow goes before fresh. Unparenting the
    // root view keeps the window from deleting a view the controller still holds.
    fresh->rootView()->setParent(nullptr);
}
