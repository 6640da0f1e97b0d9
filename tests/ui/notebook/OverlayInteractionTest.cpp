#include "ViewFixture.h"

#include "ui/notebook/TextViewLayout.h"

#include "ui/common/Theme.h"
#include "ui/notebook/Pasteboard.h"

#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <functional>

using namespace VexilUI;
using VexilCore::TextRange;

// Every test starts with the caret at offset 3 in "1 + 1", with an empty selection. Later
// assertions compare against this offset to prove that a result command left the caret alone.
class OverlayInteraction : public ViewFixture {
protected:
    // The view's result callbacks only append to the fixture's vectors, so each test sees the
    // calls in order and can compare them directly.
    void SetUp() override {
        makeView(15);
        view->setSheetText("1 + 1\nsome text\nbad +\n");
        view->setItems({{0, {"2", false}}, {2, {"Expected a value", true}}});
        view->setSelectedRange({3, 0});
        view->onResultClick = [this](int line) { clicks.push_back(line); };
        view->onResultCopy = [this](int line) { copies.push_back(line); };
        view->onDividerMoved = [this](std::optional<qreal> f) { dividerReports.push_back(f); };
    }

    // Dereferences resultRect, so it is called only for lines that have a value item.
    QPoint resultPoint(int line) const { return viewportPoint(view->resultRect(line)->center()); }
    // The divider spans the view's height, so any y works; 100 is the default height used for
    // presses and hovers.
    QPoint dividerPoint(qreal y = 100) const { return viewportPoint({view->dividerX(), y}); }

    // Line indices in the order that onResultClick and onResultCopy fired.
    std::vector<int> clicks, copies;
    // A fraction is the stored column share, and nullopt means the column was reset to its default
    // width.
    std::vector<std::optional<qreal>> dividerReports;
};

// A plain click inserts a reference: it reports the line, never moves the caret and flashes the
// pill as Inserted.
TEST_F(OverlayInteraction, ClickOnAResultReportsTheLineAndLeavesTheCaret) {
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, resultPoint(0));
    EXPECT_EQ(clicks, std::vector<int>{0});
    EXPECT_TRUE(copies.empty());
    EXPECT_EQ(view->selectedRange(), (TextRange{3, 0}));
    ASSERT_TRUE(view->pillFeedback());
    EXPECT_EQ(view->pillFeedback()->kind, View::PillFeedback::Inserted);
    // 5 to the left of the text still counts, 7 does not.
    const QRectF text = *view->resultRect(0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      viewportPoint({text.left() - 5, text.center().y()}));
    // Five pixels left of the result text still hits it, so the click count grows to 2.
    EXPECT_EQ(clicks.size(), 2u);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      viewportPoint({text.left() - 7, text.center().y()}));
    EXPECT_EQ(clicks.size(), 2u);
}

// The Alt modifier turns the same click into a copy, and the pill is drawn in the copied colour
// while its flash lasts.
TEST_F(OverlayInteraction, AltClickCopiesAndFlashesTheCopiedPill) {
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::AltModifier, resultPoint(0));
    EXPECT_EQ(copies, std::vector<int>{0});
    EXPECT_TRUE(clicks.empty());
    ASSERT_TRUE(view->pillFeedback());
    EXPECT_EQ(*view->pillFeedback(), (View::PillState{0, View::PillFeedback::Copied}));
    EXPECT_EQ(view->pillColor(0), Theme::copied());
    // The flash clears itself after 0.7 s.
    QTRY_VERIFY_WITH_TIMEOUT(!view->pillFeedback(), 3000);
}

// Where a desktop takes Alt+click, a right-click on a result reaches both of its commands.
TEST_F(OverlayInteraction, ContextMenuOfAResultStartsWithItsCopyAndReferenceCommands) {
    view->setItems({{0, {"2", false}}, {1, {"7", false}}, {2, {"Expected a value", true}}});
    std::unique_ptr<QMenu> menu = view->makeContextMenu(resultPoint(1));
    ASSERT_TRUE(menu);
    const QList<QAction*> actions = menu->actions();
    // The two result commands, a separator, and at least one of the editor's own actions after
    // them.
    ASSERT_GE(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Copy Result"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Insert Reference to line2"));
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_TRUE(actions[0]->isEnabled() && actions[1]->isEnabled());

    // Triggering the menu actions runs the same paths as Alt+click and click, including their pill
    // flashes.
    actions[0]->trigger();
    EXPECT_EQ(copies, std::vector<int>{1});
    EXPECT_EQ(*view->pillFeedback(), (View::PillState{1, View::PillFeedback::Copied}));
    actions[1]->trigger();
    EXPECT_EQ(clicks, std::vector<int>{1});
    EXPECT_EQ(*view->pillFeedback(), (View::PillState{1, View::PillFeedback::Inserted}));
    // Neither command moved the caret from the fixture's offset 3.
    EXPECT_EQ(view->selectedRange(), (TextRange{3, 0}));

    // Off a result, and on an error, the menu is the editor's own.
    for (const QPoint point :
         {viewportPoint({view->gutterWidth() + 5, 20}),
          viewportPoint(view->resultLayout(view->items().at(2), view->lineMetrics()[2]).rect.center())}) {
        std::unique_ptr<QMenu> plain = view->makeContextMenu(point);
        ASSERT_TRUE(plain);
        EXPECT_EQ(plain->findChild<QAction*>(QStringLiteral("copy-result")), nullptr);
        EXPECT_NE(plain->actions().value(0)->text(), QStringLiteral("Copy Result"));
    }
}

// From the keyboard (the Menu key, Shift+F10) the menu is the caret line's: its result's commands on
// top when it has a value, the editor's own otherwise.
TEST_F(OverlayInteraction, CaretMenuOffersTheCaretLinesResult) {
    view->setSheetText("2\n7\nbad +\nprose");
    view->setItems({{0, {"2", false}}, {1, {"7", false}}, {2, {"Expected a value", true}}});
    view->setSelectedRange({3, 0}); // on "7"
    std::unique_ptr<QMenu> menu = view->makeCaretMenu();
    ASSERT_TRUE(menu);
    const QList<QAction*> actions = menu->actions();
    ASSERT_GE(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Copy Result"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Insert Reference to line2"));
    actions[0]->trigger();
    EXPECT_EQ(copies, std::vector<int>{1});
    actions[1]->trigger();
    EXPECT_EQ(clicks, std::vector<int>{1});

    // Offset 6 lies inside "bad +", which has only an error, and offset 12 lies in "prose", which
    // has no item at all.
    for (const int caret : {6, 12}) { // on the error, on the prose
        SCOPED_TRACE(caret);
        view->setSelectedRange({caret, 0});
        std::unique_ptr<QMenu> plain = view->makeCaretMenu();
        ASSERT_TRUE(plain);
        EXPECT_EQ(plain->findChild<QAction*>(QStringLiteral("copy-result")), nullptr);
    }
}

// Two flashes on the same pill: the first one's 250 ms timer fires at 400 ms but must leave the
// newer 700 ms Copied flash in place.
TEST_F(OverlayInteraction, ANewerFlashIsNotClearedByAnOlderOnesTimer) {
    view->showPillFeedback(View::PillFeedback::Inserted, 0);
    view->showPillFeedback(View::PillFeedback::Copied, 0);
    QTest::qWait(400); // past the first flash's 0.25 s, well within the second's 0.7 s
    ASSERT_TRUE(view->pillFeedback());
    EXPECT_EQ(view->pillFeedback()->kind, View::PillFeedback::Copied);
    EXPECT_EQ(View::feedbackDuration(View::PillFeedback::Inserted), 250);
    EXPECT_EQ(View::feedbackDuration(View::PillFeedback::Copied), 700);
}

TEST_F(OverlayInteraction, ClickOnAnErrorGoesToTheText) {
    // An error has no pill, so its rectangle comes from resultLayout with the line's metric rather
    // than from resultRect.
    const auto metric = view->lineMetrics()[2];
    const auto error = view->resultLayout(view->items().at(2), metric);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, viewportPoint(error.rect.center()));
    EXPECT_TRUE(clicks.empty());
    EXPECT_FALSE(view->pillFeedback());
    // The caret moved to the end of that line's text.
    EXPECT_EQ(view->selectedRange(), (TextRange{21, 0}));
}

// In an 800-wide viewport, the divider's x sets the results width to 800 minus x. The width is
// clamped to at least 140, and the text column keeps at least 140 beside the gutter.
TEST_F(OverlayInteraction, DraggingTheDividerClampsTheColumnAndReportsOnRelease) {
    const qreal gutter = view->gutterWidth();
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, dividerPoint());
    EXPECT_TRUE(view->isDraggingDivider());
    QTest::mouseMove(view->viewport(), QPoint(5, 100));
    // x = 5 would leave no text column, so the width stops at the maximum, 800 minus the gutter
    // minus 140.
    EXPECT_EQ(view->resultsWidth(), 800 - gutter - 140);
    EXPECT_TRUE(dividerReports.empty()); // nothing stored during the drag
    QTest::mouseMove(view->viewport(), QPoint(790, 100));
    EXPECT_EQ(view->resultsWidth(), 140);
    QTest::mouseMove(view->viewport(), QPoint(400, 100));
    EXPECT_EQ(view->resultsWidth(), 400);
    // At width 400, the text layout's right edge lands at 800 - 400 - 17 = 383, 17 short of the
    // results column.
    EXPECT_EQ(view->textLayout()->geometry().left + view->textLayout()->geometry().width, 800 - 400 - 17);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(400, 100));
    EXPECT_FALSE(view->isDraggingDivider());
    // Exactly one report, sent on release, as a fraction of the viewport: 400 / 800 = 0.5.
    ASSERT_EQ(dividerReports.size(), 1u);
    EXPECT_EQ(dividerReports[0], 0.5);
    EXPECT_EQ(view->selectedRange(), (TextRange{3, 0}));
}

// A double-click clears the stored fraction, so the width falls back to round(800 × 0.372) = 298
// and nullopt is reported.
TEST_F(OverlayInteraction, DoubleClickOnTheDividerRestoresTheDefault) {
    view->setResultsFraction(0.5);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, dividerPoint());
    // Sends the release that QTest's double-click leaves pending, so the view is not left in a
    // drag.
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, dividerPoint()); // ends the double-click
    EXPECT_FALSE(view->isDraggingDivider());
    EXPECT_EQ(view->resultsFraction(), std::nullopt);
    EXPECT_EQ(view->resultsWidth(), std::round(800 * 0.372));
    ASSERT_FALSE(dividerReports.empty());
    EXPECT_EQ(dividerReports.back(), std::nullopt);
}

// Setting the width goes through the same clamp as dragging: 10 becomes 140, which is stored as
// the fraction 140 / 800 = 0.175.
TEST_F(OverlayInteraction, ResultsWidthIsClampedLikeTheColumn) {
    view->setResultsWidth(10);
    EXPECT_EQ(view->resultsFraction(), 140.0 / 800);
    view->setResultsWidth(100000);
    EXPECT_EQ(view->resultsWidth(), 800 - view->gutterWidth() - 140);
}

// The window is activated first, because hover is tracked only in the active window.
TEST_F(OverlayInteraction, HoverFollowsThePointerInTheActiveWindow) {
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QTest::mouseMove(view->viewport(), resultPoint(0));
    EXPECT_EQ(view->hoveredLine(), 0);
    // Each region sets its own cursor: a pointing hand over a result, a split cursor on the
    // divider and an I-beam over the text.
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(view->pillColor(0), Theme::lime());
    QTest::mouseMove(view->viewport(), dividerPoint());
    EXPECT_EQ(view->hoveredLine(), std::nullopt);
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::SplitHCursor);
    QTest::mouseMove(view->viewport(), resultPoint(0));
    EXPECT_EQ(view->hoveredLine(), 0);
    QTest::mouseMove(view->viewport(), QPoint(100, 30));
    EXPECT_EQ(view->hoveredLine(), std::nullopt);
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::IBeamCursor);
}

// Over a value, the tooltip names both gestures and the one-based line the click would insert.
// Over an error, it shows the error message. Over a line without an item, it is empty.
TEST_F(OverlayInteraction, TooltipTexts) {
    view->setSheetText("a\nb\n1 + 2");
    view->setItems({{1, {"Bad thing", true}}, {2, {"3", false}}});
    const QRectF third = *view->resultRect(2);
    EXPECT_EQ(view->toolTipText(third.center()),
              "Alt + click or right-click to copy \u00B7 Click to insert line3");
    EXPECT_TRUE(view->toolTipText(third.center()).endsWith("line3"));
    const auto metric = view->lineMetrics()[1];
    EXPECT_EQ(view->toolTipText({10, metric.rect.center().y()}), "Bad thing");
    EXPECT_EQ(view->toolTipText({10, view->lineMetrics()[0].rect.center().y()}), "");

    // A 300-character value is repeated in full on the tooltip's first line, ahead of the gesture
    // hint.
    const QString longValue = QString("7").repeated(300);
    view->setItems({{2, {longValue, false}}});
    EXPECT_TRUE(view->toolTipText(view->resultRect(2)->center()).startsWith(longValue + "\n"));
    EXPECT_EQ(View::tooltip({"5", false}, 0, false),
              "Alt + click or right-click to copy \u00B7 Click to insert line1");
}

// A TextRange is a start and a length, so {1, 4} on "abc\ndef" selects "bc\nd".
TEST_F(OverlayInteraction, TestClipboardCopyCutAndPaste) {
    MemoryPasteboard board;
    view->setTestClipboard(&board);
    view->setSheetText("abc\ndef");
    view->setSelectedRange({1, 4});
    view->copy();
    EXPECT_EQ(board.string(), "bc\nd");

    // Cut removes the selection and leaves the pasteboard holding the copied text.
    view->cut();
    EXPECT_EQ(view->canonicalText(), "aef");
    EXPECT_EQ(board.string(), "bc\nd");

    // Pasting at offset 3, the end of "aef", restores the newline, so the sheet has two lines
    // again.
    view->setSelectedRange({3, 0});
    view->paste();
    EXPECT_EQ(view->canonicalText(), "aefbc\nd");
    EXPECT_EQ(view->lineCount(), 2);

    // With an empty pasteboard, canPaste is false and paste leaves the text as it was.
    board.clear();
    EXPECT_FALSE(view->canPaste());
    view->paste();
    EXPECT_EQ(view->canonicalText(), "aefbc\nd");
}

// onCopySelection receives the selection first. Returning true means the controller handled the
// copy, so nothing reaches the pasteboard. Returning false lets the view copy "1 + 1" itself.
TEST_F(OverlayInteraction, TheControllerIsAskedBeforeACopy) {
    MemoryPasteboard board;
    view->setTestClipboard(&board);
    view->setSelectedRange({0, 5});
    std::optional<TextRange> asked;
    view->onCopySelection = [&](TextRange range) {
        asked = range;
        return true;
    };
    view->copy();
    EXPECT_EQ(asked, (TextRange{0, 5}));
    EXPECT_EQ(board.string(), std::nullopt);
    view->onCopySelection = [](TextRange) { return false; };
    view->copy();
    EXPECT_EQ(board.string(), "1 + 1");
}

// The key presses go to the focused view. Ctrl+C copies through the test pasteboard, and Ctrl+Z
// and Ctrl+Shift+Z emit undoRequested and redoRequested once each.
TEST_F(OverlayInteraction, ShortcutsReachTheViewsOwnCommands) {
    MemoryPasteboard board;
    view->setTestClipboard(&board);
    view->setFocus();
    QSignalSpy undo(view.get(), &View::undoRequested);
    QSignalSpy redo(view.get(), &View::redoRequested);
    view->setSelectedRange({0, 1});
    QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(board.string(), "1");
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(undo.count(), 1);
    EXPECT_EQ(redo.count(), 1);
}

TEST_F(OverlayInteraction, ClicksInAScrolledSheetFindTheirLine) {
    QString text;
    for (int i = 0; i < 120; ++i)
        text += QString::number(i) + "\n";
    view->setSheetText(text);
    view->setItems({{100, {"100", false}}});
    const QRectF result = *view->resultRect(100);
    // Lets pending events run before the scroll bar is moved, so the scroll actually takes effect,
    // as the next assertion checks.
    QCoreApplication::processEvents();
    view->verticalScrollBar()->setValue(int(result.top()) - 200);
    ASSERT_GT(view->verticalScrollBar()->value(), 0);
    const QPoint inViewport = viewportPoint(result.center());
    ASSERT_TRUE(view->viewport()->rect().contains(inViewport));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, inViewport);
    EXPECT_EQ(clicks, std::vector<int>{100});
}

// Viewport grabs compared pixel for pixel: hover and feedback on an error line change nothing,
// while hovering the value line draws its pill.
TEST_F(OverlayInteraction, PillsAreDrawnForValuesOnlyAndTheHintOnlyOnAnEmptySheet) {
    const auto picture = [this] { return view->viewport()->grab().toImage(); };
    view->setSheetText("1 + 1\nbad");
    view->setItems({{0, {"2", false}}, {1, {"Oops", true}}});
    const QImage plain = picture();
    view->setHoveredLine(1);
    EXPECT_EQ(picture(), plain); // an error never gets a pill
    view->showPillFeedback(View::PillFeedback::Inserted, 1);
    EXPECT_EQ(picture(), plain);
    view->setHoveredLine(0);
    EXPECT_NE(picture(), plain);
    // Samples 2 px inside the pill's left edge, which must carry the hover colour.
    const QRectF pill = view->pillRect(*view->resultRect(0));
    EXPECT_EQ(picture().pixelColor(viewportPoint({pill.left() + 2, pill.center().y()})).rgb(),
              Theme::lime().rgb());

    // The hint is drawn only while the sheet is empty. Removing it changes the picture, but a
    // sheet of one line feed never shows it.
    view->setItems({});
    view->setHint({"Try:  20% of 250"});
    view->setSheetText("");
    const QImage withHint = picture();
    view->setHint({});
    EXPECT_NE(picture(), withHint);
    view->setSheetText("\n");
    const QImage newline = picture();
    view->setHint({"Try:  20% of 250"});
    EXPECT_EQ(picture(), newline); // a sheet holding a line feed is not empty
}

// The pointer, a click and a tooltip look at the lines about the pointer only: a long sheet is laid
// out no further than asked for.
TEST_F(OverlayInteraction, ResultsNearThePointerAreFoundWithoutLayingOutTheRestOfALongSheet) {
    QStringList lines;
    View::Items items;
    for (int i = 0; i < 20000; ++i) {
        lines << QString::number(i);
        if (i != 1) items.emplace(i, View::ResultItem{QString::number(i), false});
    }
    view->setSheetText(lines.join(u'\n'));
    view->setItems(items);
    const QRectF first = *view->resultRect(0);
    const QRectF third = *view->resultRect(2);
    // Level with the second line, which has no result, in the results column.
    const QPointF empty(third.center().x(), (first.center().y() + third.center().y()) / 2);
    EXPECT_EQ(view->resultLine(empty), std::nullopt);
    EXPECT_EQ(view->toolTipText(empty), "");
    EXPECT_EQ(view->resultLine(third.center()), 2);
    EXPECT_TRUE(view->toolTipText(third.center()).endsWith("line3"));
    const QTextBlock last = view->document()->lastBlock();
    ASSERT_TRUE(last.isValid());
    // Only the lines around the pointer were laid out; the last block of the sheet never was.
    EXPECT_FALSE(view->textLayout()->isLaidOut(last)) << "the whole sheet was laid out";
}

// Wherever the pointer is over a long sheet laid out to its end, the hover, a click and the tooltip
// look at the lines about it only: one between two lines, in the spacing that belongs to neither
// line's text, once made them walk down from the sheet's first line.
TEST_F(OverlayInteraction, ThePointerLooksAtTheLinesAboutItOnly) {
    // Every line whose index ends in 1 has no result, so at each base the line base + 1 is empty
    // and base + 2 has a value.
    QStringList lines;
    View::Items items;
    for (int i = 0; i < 20000; ++i) {
        lines << QString::number(i);
        if (i % 10 != 1) items.emplace(i, View::ResultItem{QString::number(i), false});
    }
    view->setSheetText(lines.join(u'\n'));
    view->setItems(items);
    // spacing is the distance between line tops minus the first line's text height; it must exceed
    // 4 so that rect.bottom() - 1 falls in the gap rather than on text.
    const std::vector<View::LineMetric> metrics = view->lineMetrics(); // lays the whole sheet out
    const qreal spacing =
        metrics[1].rect.top() - metrics[0].rect.top() -
        view->textLayout()->ensureLaidOut(view->document()->firstBlock())->lineAt(0).height();
    ASSERT_GT(spacing, 4);
    // A point in the spacing below a result hits no result, yet its tooltip text is still
    // non-empty because the point belongs to that line.
    struct Case {
        const char* where;
        int line;
        std::function<qreal(const View::LineMetric&)> y;
        std::optional<int> result;
        bool tip; // the line's tooltip text: what a tooltip shown over its result would say
    };
    const qreal x = view->resultRect(0)->center().x();
    const auto middle = [](const View::LineMetric& m) { return m.rect.center().y(); };
    const auto lastOfSpacing = [](const View::LineMetric& m) { return m.rect.bottom() - 1; };
    // Bases near the end, middle and start of the sheet. Each is scrolled to 100 px below the
    // viewport top before its cases run.
    for (const int base : {19980, 10000, 0}) {
        const Case cases[] = {
            {"on a result", base + 2, middle, base + 2, true},
            {"in the spacing below a result", base + 2, lastOfSpacing, std::nullopt, true},
            {"on a line without a result", base + 1, middle, std::nullopt, false},
            {"in the spacing below a line without a result", base + 1, lastOfSpacing, std::nullopt, false},
        };
        view->verticalScrollBar()->setValue(int(metrics[size_t(base)].rect.top()) - 100);
        for (const Case& c : cases) {
            const QPointF point(x, c.y(metrics[size_t(c.line)]));
            const quint64 before = view->linesMeasured();
            EXPECT_EQ(view->resultLine(point), c.result) << c.where << ", line " << c.line;
            EXPECT_EQ(!view->toolTipText(point).isEmpty(), c.tip) << c.where << ", line " << c.line;
            // Each lookup may measure at most 12 lines, however far down the sheet it is.
            EXPECT_LE(view->linesMeasured() - before, 12u) << c.where << ", line " << c.line;
        }
    }
    // Above the first line, in the text's top inset.
    const quint64 before = view->linesMeasured();
    EXPECT_EQ(view->resultLine({x, 1}), std::nullopt);
    EXPECT_LE(view->linesMeasured() - before, 12u);
}
