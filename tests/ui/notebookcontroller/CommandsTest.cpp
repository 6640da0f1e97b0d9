#include "ControllerFixture.h"

#include "core/values/Units.h"
#include "ui/common/Controls.h"
#include "ui/notebook/FindBar.h"
#include "ui/notebook/HelpContent.h"
#include "ui/notebook/HelpPopover.h"

#include "ui/notebook/NotebookScrollView.h"
#include <QScreen>
#include <algorithm>
#include <functional>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QUndoStack>

using namespace VexilUI;
using VexilCore::TextRange;

namespace {

class CommandsTest : public ControllerFixture {
protected:
    // A point on a line's result, in viewport coordinates.
    QPoint resultPoint(int line) const {
        const std::optional<QRectF> rect = view()->resultRect(line);
        if (!rect) return {};
        return (rect->center() - view()->viewPoint(QPointF(0, 0))).toPoint();
    }
};

} // namespace

TEST_F(CommandsTest, MoveLinesSwapsWithTheNeighbour) {
    load(QStringLiteral("a\nb\nd"));
    view()->setSelectedRange({2, 0}); // in "b"
    controller->moveLineUp();
    EXPECT_EQ(text(), QStringLiteral("b\na\nd"));
    EXPECT_EQ(view()->selectedRange(), (TextRange{0, 0}));
    EXPECT_EQ(controller->undo()->undoText(), QStringLiteral("Move Line Up"));
    controller->moveLineUp(); // already first
    EXPECT_EQ(text(), QStringLiteral("b\na\nd"));

    view()->setSelectedRange({2, 1}); // "a" selected
    controller->moveLineDown();
    EXPECT_EQ(text(), QStringLiteral("b\nd\na"));
    EXPECT_EQ(view()->selectedRange(), (TextRange{4, 1}));
    EXPECT_EQ(controller->undo()->undoText(), QStringLiteral("Move Line Down"));
    controller->moveLineDown(); // already last
    EXPECT_EQ(text(), QStringLiteral("b\nd\na"));
}

TEST_F(CommandsTest, SelectionEndingAfterALineFeedMovesOnlyItsOwnLines) {
    load(QStringLiteral("one\ntwo\nthree\nfour"));
    view()->setSelectedRange({4, 4}); // "two\n"
    controller->moveLineDown();
    EXPECT_EQ(text(), QStringLiteral("one\nthree\ntwo\nfour"));
    EXPECT_EQ(view()->selectedRange(), (TextRange{10, 4}));
    view()->setSelectedRange({0, 9}); // "one\nthree"
    controller->moveLineDown();
    EXPECT_EQ(text(), QStringLiteral("two\none\nthree\nfour"));
}

TEST_F(CommandsTest, InsertLineReferenceWord) {
    struct Case {
        QString before;
        QString after;
    };
    const Case cases[] = {
        {QStringLiteral("3 + "), QStringLiteral("3 + line")},
        {QStringLiteral("3 +"), QStringLiteral("3 + line")},
        {QString(), QStringLiteral("line")},
        {QStringLiteral("sum("), QStringLiteral("sum(line")},
        {QStringLiteral("2\n"), QStringLiteral("2\nline")},
    };
    for (const Case& c : cases) {
        load(c.before);
        controller->insertLineReference();
        EXPECT_EQ(text(), c.after) << c.before.toStdString();
        EXPECT_EQ(view()->selectedRange(), (TextRange{c.after.size(), 0}));
        EXPECT_EQ(controller->undo()->undoText(), QStringLiteral("Insert Line Reference"));
    }
    load(QStringLiteral("3 + 4"));
    view()->setSelectedRange({4, 1});
    controller->insertLineReference();
    EXPECT_EQ(text(), QStringLiteral("3 + line"));
}

TEST_F(CommandsTest, ClickOnAResultInsertsAReferenceAndAltClickCopiesIt) {
    show();
    load(QStringLiteral("10\n20"));
    ASSERT_TRUE(view()->resultRect(0));
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::NoModifier, resultPoint(0));
    EXPECT_EQ(text(), QStringLiteral("10\n20 line1"));
    EXPECT_EQ(view()->selectedRange(), (TextRange{11, 0}));
    EXPECT_EQ(controller->undo()->undoText(), QStringLiteral("Insert Reference"));
    EXPECT_EQ(notes->status().kind, NoteStore::Status::Edited);

    QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::AltModifier, resultPoint(0));
    EXPECT_EQ(clipboard->string(), QStringLiteral("10"));
    EXPECT_EQ(controller->saveLabel()->text(), QStringLiteral("Copied 10"));
    EXPECT_EQ(text(), QStringLiteral("10\n20 line1")) << "a copy leaves the text alone";

    // Lines without a value result do nothing.
    controller->insertReference(5);
    controller->insertReference(-1);
    EXPECT_EQ(text(), QStringLiteral("10\n20 line1"));
}

TEST_F(CommandsTest, ErrorResultsAreNeverCopied) {
    load(QStringLiteral("2 *\n5"));
    ASSERT_TRUE(view()->items().count(0));
    clipboard->setString(QStringLiteral("kept"));
    controller->copyResult(0);
    EXPECT_EQ(clipboard->string(), QStringLiteral("kept"));
    EXPECT_EQ(controller->saveLabel()->text(), QStringLiteral("Saved"));
    controller->copyResult(7);
    EXPECT_EQ(clipboard->string(), QStringLiteral("kept"));
}

// A desktop that drops the selection after the fact: no copy command says "Copied" then.
TEST_F(CommandsTest, ACopyTheDesktopDropsIsReportedNotCopied) {
    struct Dropping final : VexilUI::Pasteboard {
        void clear() override {}
        void setString(const QString&) override {}
        std::optional<QString> string() const override { return std::nullopt; }
    };
    controller->pasteboard = std::make_shared<Dropping>();
    load(QStringLiteral("3 + 4\nsum"));
    const std::pair<const char*, std::function<void()>> copies[] = {
        {"result", [&] { controller->copyResult(0); }},
        {"all results", [&] { controller->copyAllResults(); }},
        {"total", [&] { controller->copyTotal(); }},
        {"summary",
         [&] {
             EXPECT_TRUE(controller->copySummaryValue({6, 3}));
         }},
    };
    for (const auto& [name, copy] : copies) {
        SCOPED_TRACE(name);
        copy();
        EXPECT_EQ(controller->saveLabel()->text(),
                  QStringLiteral("Not copied: the desktop did not take the clipboard"));
    }
}

// A copy chosen by a key runs while its menu still has the keyboard (and again as the menu closes, as
// every action does); other actions run once, after the menu has gone.
TEST_F(CommandsTest, ACopyChosenByAKeyRunsWhileItsMenuStillHasTheKeyboard) {
    for (const bool copies : {true, false}) {
        SCOPED_TRACE(copies ? "a copy" : "another action");
        QMenu menu;
        QAction* action = menu.addAction(QStringLiteral("Copy Result"));
        if (copies) VexilUI::runBeforeItsMenuCloses(action);
        QList<bool> menuShown;
        QObject::connect(action, &QAction::triggered, &menu, [&] { menuShown << menu.isVisible(); });
        menu.popup(QPoint(10, 10));
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }, 2000));
        menu.setActiveAction(action);
        QTest::keyClick(&menu, Qt::Key_Return);
        EXPECT_EQ(menuShown, copies ? (QList<bool>{true, false}) : (QList<bool>{false}));
        EXPECT_FALSE(menu.isVisible());
    }
}

TEST_F(CommandsTest, CopyAllResultsShrinksEmptyRuns) {
    load(QStringLiteral("\n1 + 1\n\n\n\n2 + 2\n# notes\n\n"));
    const auto all = controller->allResultsText();
    ASSERT_TRUE(all);
    EXPECT_EQ(*all, QStringLiteral("1 + 1 = 2\n\n2 + 2 = 4\n# notes"));
    EXPECT_TRUE(controller->validateMenuItem(Controller::Command::CopyAllResults).enabled);
    controller->copyAllResults();
    EXPECT_EQ(clipboard->string(), *all);
    EXPECT_EQ(controller->saveLabel()->text(), QStringLiteral("Copied All Results"));

    load(QStringLiteral("# notes only\n\n"));
    EXPECT_FALSE(controller->allResultsText());
    EXPECT_FALSE(controller->validateMenuItem(Controller::Command::CopyAllResults).enabled);
    clipboard->clear();
    controller->copyAllResults();
    EXPECT_FALSE(clipboard->string());
}

TEST_F(CommandsTest, CopyTotalTakesTheShownValueAndTheLabelComesBack) {
    load(QStringLiteral("3\n4"));
    controller->copyTotal();
    EXPECT_EQ(clipboard->string(), QStringLiteral("7"));
    EXPECT_EQ(controller->saveLabel()->text(), QStringLiteral("Copied 7"));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return controller->saveLabel()->text() == QStringLiteral("Saved"); }, 3000));

    clipboard->clear();
    load(QString());
    controller->copyTotal(); // hidden total
    EXPECT_FALSE(clipboard->string());
    controller->updateTotal(
        {VexilCore::Quantity(5, VexilCore::CompoundUnit(VexilCore::Units::lookupWord("kg")->unit)),
         VexilCore::Quantity(3, VexilCore::CompoundUnit(VexilCore::Units::lookupWord("m")->unit))});
    controller->copyTotal(); // mixed units
    EXPECT_FALSE(clipboard->string());
}

TEST_F(CommandsTest, CopyingASelectionWithASummaryLineCopiesItsValue) {
    load(QStringLiteral("3\n4\ntotal\n"));
    view()->setSelectedRange({0, 10}); // every line, the total's line feed included
    view()->copy();
    EXPECT_EQ(clipboard->string(), QStringLiteral("3\n4\n7\n"));
    EXPECT_EQ(controller->saveLabel()->text(), QStringLiteral("Copied with Total as 7"));

    view()->setSelectedRange({4, 5}); // "total" alone
    EXPECT_TRUE(controller->copySummaryValue(view()->selectedRange()));
    EXPECT_EQ(clipboard->string(), QStringLiteral("7"));
    EXPECT_EQ(controller->saveLabel()->text(), QStringLiteral("Copied 7"));

    // Part of the summary word, no summary line, or a range past the text: a normal copy.
    EXPECT_FALSE(controller->copySummaryValue({4, 3}));
    EXPECT_FALSE(controller->copySummaryValue({0, 3}));
    EXPECT_FALSE(controller->copySummaryValue({0, 0}));
    EXPECT_FALSE(controller->copySummaryValue({4, 40}));
}

TEST_F(CommandsTest, FontCommandsStepTheStoredSize) {
    controller->biggerFont();
    EXPECT_EQ(store->intForKey(QStringLiteral("fontSize")), 16);
    EXPECT_EQ(view()->fontSize(), 16);
    controller->smallerFont();
    controller->smallerFont();
    EXPECT_EQ(view()->fontSize(), 14);
    controller->resetFont();
    EXPECT_EQ(view()->fontSize(), 15);
    store->set(30, QStringLiteral("fontSize"));
    int changes = 0;
    QObject::connect(prefs.get(), &Preferences::didChange, [&] { ++changes; });
    controller->biggerFont(); // already the largest: nothing announced
    EXPECT_EQ(changes, 0);
}

TEST_F(CommandsTest, AboutAndRatesButtons) {
    int abouts = 0;
    controller->onAbout = [&] { ++abouts; };
    controller->aboutButton()->click();
    EXPECT_EQ(abouts, 1);
    controller->ratesButton()->click();
    EXPECT_TRUE(rates->state().isFailed()) << "the offline refresh ran";
}

TEST_F(CommandsTest, ContextMenuGetsCopyAllResultsAfterCopy) {
    load(QStringLiteral("1 + 1"));
    QMenu menu;
    menu.addAction(QStringLiteral("Cut"))->setObjectName(QStringLiteral("edit-cut"));
    menu.addAction(QStringLiteral("Copy"))->setObjectName(QStringLiteral("edit-copy"));
    menu.addAction(QStringLiteral("Paste"))->setObjectName(QStringLiteral("edit-paste"));
    controller->addContextMenuItems(menu);
    controller->addContextMenuItems(menu);
    QStringList titles;
    for (QAction* a : menu.actions())
        titles << a->text();
    EXPECT_EQ(titles, (QStringList{"Cut", "Copy", "Copy All Results", "Paste"}));
    menu.actions()[2]->trigger();
    EXPECT_EQ(clipboard->string(), QStringLiteral("1 + 1 = 2"));

    QMenu bare;
    controller->addContextMenuItems(bare);
    ASSERT_EQ(bare.actions().size(), 1);
    EXPECT_EQ(bare.actions()[0]->text(), QStringLiteral("Copy All Results"));
}

TEST_F(CommandsTest, MenuValidationOfTheDrawerItem) {
    Controller::MenuState state = controller->validateMenuItem(Controller::Command::ToggleDrawer);
    EXPECT_FALSE(state.enabled) << "no drawer yet";
    EXPECT_EQ(state.title, QStringLiteral("Close the Drawer"));
    controller->installSidebar(new QWidget, 200);
    controller->setDrawerOpen(false, false);
    state = controller->validateMenuItem(Controller::Command::ToggleDrawer);
    EXPECT_TRUE(state.enabled);
    EXPECT_EQ(state.title, QStringLiteral("Open the Drawer"));
    EXPECT_TRUE(controller->validateMenuItem(Controller::Command::MoveLineUp).enabled);
}

TEST_F(CommandsTest, HelpPopoverTogglesAndEscapeClosesIt) {
    show();
    view()->setFocus();
    controller->showHelp();
    ASSERT_TRUE(controller->isHelpShown());
    EXPECT_EQ(controller->helpPopover()->parentWidget(), window.get());
    // The popover carries the help text, not an empty panel.
    const auto* label = controller->helpPopover()->findChild<HelpTextLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->toPlainText().isEmpty(), false);
    // Below the help button, unless the screen is too short for the text: then kept on the screen.
    const QRect screen = controller->helpButton()->screen()->availableGeometry();
    const int below = controller->helpButton()->mapToGlobal(QPoint(0, 18)).y() + 6;
    const int fitted =
        std::max(screen.top(), std::min(below, screen.bottom() + 1 - controller->helpPopover()->height()));
    EXPECT_EQ(controller->helpPopover()->y(), fitted);
    // A screen shorter than the text gets a panel of the screen's height that scrolls to the end.
    const HelpPopover* panel = controller->helpPopover();
    EXPECT_LE(panel->height(), screen.height());
    const auto* scroll = panel->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_GE(scroll->verticalScrollBar()->maximum() + scroll->viewport()->height(), label->height());
    if (label->sizeHint().height() + 24 > screen.height()) {
        EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    }
    controller->showHelp();
    EXPECT_FALSE(controller->isHelpShown());

    controller->showHelp();
    load(QStringLiteral("1"));
    QTest::keyClick(view(), Qt::Key_Escape);
    EXPECT_FALSE(controller->isHelpShown());
    EXPECT_EQ(text(), QStringLiteral("1"));
    EXPECT_FALSE(controller->closeHelpIfShown());
    controller->showHelp();
    EXPECT_TRUE(controller->closeHelpIfShown());
}

// Help is a popup of the window (placed next to its button by a Wayland compositor, as a menu is). From
// the keyboard it takes the focus, and a screen reader finds its text; Escape gives the focus back to the
// sheet. Opened by a click it leaves the focus in the sheet, Tab moves into it rather than into the sheet,
// and typed text closes it and reaches the sheet.
TEST_F(CommandsTest, HelpIsAPopupThatTakesTheFocusFromTheKeyboardAndGivesItBack) {
    show();
    load(QStringLiteral("1"));
    view()->setFocus();
    controller->showHelp();
    HelpPopover* help = controller->helpPopover();
    ASSERT_TRUE(help && help->isShown());
    EXPECT_EQ(help->windowType(), Qt::Popup);
    ASSERT_NE(help->windowHandle(), nullptr);
    EXPECT_EQ(help->windowHandle()->transientParent(), window->windowHandle());
    QWidget* helpText = help->textView();
    ASSERT_NE(helpText, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), helpText);
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(helpText);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->role(), QAccessible::EditableText);
    EXPECT_TRUE(read->state().readOnly);
    EXPECT_TRUE(read->state().focusable);
    EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("Help"));
    EXPECT_TRUE(read->text(QAccessible::Value).contains(QStringLiteral("Copy All Results")));
    // A screen reader reads from the caret: the text's start, not its end.
    ASSERT_NE(read->textInterface(), nullptr);
    EXPECT_EQ(read->textInterface()->cursorPosition(), 0);
    // A review of the window reaches the panel: it is the help button's child while it shows.
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(controller->helpButton());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_TRUE(button->state().expanded);
    ASSERT_EQ(button->childCount(), 1);
    EXPECT_EQ(button->child(0)->object(), help);
    EXPECT_EQ(button->indexOfChild(button->child(0)), 0);
    EXPECT_EQ(button->child(0)->parent()->object(), controller->helpButton());
    QTest::keyClick(helpText, Qt::Key_Escape);
    EXPECT_FALSE(controller->isHelpShown());
    EXPECT_EQ(QApplication::focusWidget(), view());
    EXPECT_EQ(button->childCount(), 0);
    EXPECT_FALSE(button->state().expanded);

    controller->showHelp(HelpPopover::Opening::Click);
    help = controller->helpPopover();
    ASSERT_TRUE(help && help->isShown());
    EXPECT_FALSE(help->textView()->hasFocus());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Tab);
    EXPECT_TRUE(help->textView()->hasFocus());
    EXPECT_EQ(text(), QStringLiteral("1"));
    QTest::keyClicks(help->textView(), QStringLiteral("+2"));
    EXPECT_FALSE(controller->isHelpShown());
    EXPECT_EQ(text(), QStringLiteral("1+2"));
    EXPECT_EQ(QApplication::focusWidget(), view());
}

TEST_F(CommandsTest, FindBarMarksAndStepsThroughMatches) {
    show();
    load(QStringLiteral("apple\nbanana\napple pie"));
    view()->setSelectedRange({0, 0});
    EXPECT_FALSE(controller->isFindBarVisible());
    QTest::keyClick(view(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(controller->isFindBarVisible());
    FindBar* bar = controller->scrollView()->findBar();
    QTest::keyClicks(bar->field(), "apple");
    EXPECT_EQ(bar->matchCount(), 2);
    EXPECT_EQ(view()->extraSelections().size(), 2);
    EXPECT_EQ(view()->selectedRange(), (TextRange{0, 5}));
    QTest::keyClick(bar->field(), Qt::Key_Return);
    EXPECT_EQ(view()->selectedRange(), (TextRange{13, 5}));
    QTest::keyClick(bar->field(), Qt::Key_Return); // wraps around
    EXPECT_EQ(view()->selectedRange(), (TextRange{0, 5}));
    QTest::keyClick(bar->field(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(view()->selectedRange(), (TextRange{13, 5}));
    QTest::keyClick(bar->field(), Qt::Key_Escape);
    EXPECT_FALSE(controller->isFindBarVisible());
    EXPECT_TRUE(view()->extraSelections().isEmpty());

    controller->setFindBarVisible(true);
    EXPECT_TRUE(controller->isFindBarVisible());
    QTest::keyClicks(bar->field(), "x");
    EXPECT_EQ(bar->matchCount(), 0);
    EXPECT_EQ(bar->statusText(), QStringLiteral("Not found"));
    controller->setFindBarVisible(false);
    EXPECT_FALSE(controller->isFindBarVisible());
}

// The status row leaves the save label little room beside a long rates text: a copy's message loses words,
// never the value copied, and the save state comes back cut at its end as before.
TEST_F(CommandsTest, CopyMessagesKeepTheValueWholeWhenCutShort) {
    load(QStringLiteral("1450\n420\n135\ntotal\n"));
    view()->setSelectedRange({0, 19});
    view()->copy();
    ElidedLabel* label = controller->saveLabel();
    ASSERT_TRUE(label->text().startsWith(QStringLiteral("Copied with Total as ")));
    const QString value = label->text().mid(21);
    const int full = label->fontMetrics().horizontalAdvance(label->text());
    for (const int width : {full, full - 20, full / 2, label->fontMetrics().horizontalAdvance(value) + 30}) {
        SCOPED_TRACE(width);
        label->resize(width, label->height());
        const QString shown = label->shownText();
        EXPECT_TRUE(shown.endsWith(value)) << shown.toStdString();
        EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), width);
    }
    // Without a value the words lose their middle: both ends still say what was copied.
    controller->copyAllResults();
    label->resize(label->fontMetrics().horizontalAdvance(label->text()) - 25, label->height());
    const QString shown = label->shownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Cop")) && shown.endsWith(QStringLiteral("lts")) &&
                shown.contains(QChar(0x2026)))
        << shown.toStdString();
}
