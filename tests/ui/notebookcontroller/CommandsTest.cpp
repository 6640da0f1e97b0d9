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
#include <random>
#include <set>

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

    // The window shown on the sheet "1", Help opened from the keyboard over it; null when it did not show.
    HelpPopover* helpFromTheKeyboard() {
        show();
        load(QStringLiteral("1"));
        view()->setFocus();
        controller->showHelp();
        HelpPopover* help = controller->helpPopover();
        return help && help->isShown() ? help : nullptr;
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
    // Hanging from the help button, right edges lined up; a screen too short for the text below the
    // button gets a panel of the room there that scrolls to the end.
    const QRect screen = controller->helpButton()->screen()->availableGeometry();
    const QRect button(controller->helpButton()->mapToGlobal(QPoint(0, 0)), controller->helpButton()->size());
    const HelpPopover* panel = controller->helpPopover();
    EXPECT_EQ(panel->y(), button.bottom() + 7);
    if (panel->x() > screen.left()) {
        EXPECT_EQ(panel->geometry().right(), button.right());
    }
    EXPECT_LE(panel->geometry().bottom(), screen.bottom());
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

// The panel for a button: right edges lined up, under the button and never over it, no taller than the
// room under it (a scroll bar wider then), kept inside the area across.
TEST(HelpPlacement, UnderTheButtonWithinTheRoomBelow) {
    const QRect area(0, 0, 1600, 1000);
    const QSize content(400, 800);
    struct Case {
        const char* what;
        QRect button;
        QRect placed;
    };
    const Case cases[] = {
        {"room enough", QRect(1142, 100, 18, 18), QRect(760, 124, 400, 800)},
        {"room short: capped and scrolling", QRect(1142, 264, 18, 18), QRect(746, 288, 414, 712)},
        {"hardly any room: a least height, still below", QRect(1142, 950, 18, 18), QRect(746, 974, 414, 120)},
        {"near the left edge: kept on the area", QRect(100, 100, 18, 18), QRect(0, 124, 400, 800)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HelpPopover::placement(c.button, content, area, 14), c.placed) << c.what;
    // With no area known nothing bounds it.
    EXPECT_EQ(HelpPopover::placement(QRect(100, 900, 18, 18), content, QRect(), 14),
              QRect(-282, 924, 400, 800));
}

// Taller than the room below its button, the panel scrolls from the keyboard: Down, Page Down, Space and
// Ctrl+End go on, Up, Page Up and Ctrl+Home back, whether the help text or the panel has the keys.
TEST_F(CommandsTest, ATallHelpPanelScrollsFromTheKeyboard) {
    HelpPopover* help = helpFromTheKeyboard();
    ASSERT_NE(help, nullptr);
    // Shorter than its text, as under a button low on a small screen.
    help->resize(help->width(), 200);
    const auto* scroll = help->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    QWidget* helpText = help->textView();
    ASSERT_TRUE(helpText->hasFocus());
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int direction; // +1 on, -1 back
    };
    for (const Step& step :
         {Step{Qt::Key_Down, Qt::NoModifier, 1}, Step{Qt::Key_PageDown, Qt::NoModifier, 1},
          Step{Qt::Key_Space, Qt::NoModifier, 1}, Step{Qt::Key_Up, Qt::NoModifier, -1},
          Step{Qt::Key_PageUp, Qt::NoModifier, -1}, Step{Qt::Key_End, Qt::ControlModifier, 1},
          Step{Qt::Key_Home, Qt::ControlModifier, -1}}) {
        const int before = bar->value();
        QTest::keyClick(helpText, step.key, step.modifiers);
        if (step.direction > 0)
            EXPECT_GT(bar->value(), before)
                << QKeySequence(step.key | step.modifiers).toString().toStdString();
        else
            EXPECT_LT(bar->value(), before)
                << QKeySequence(step.key | step.modifiers).toString().toStdString();
    }
    EXPECT_EQ(bar->value(), 0);
    QTest::keyClick(helpText, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(controller->isHelpShown());
    EXPECT_EQ(text(), QStringLiteral("1"));
    help->hide();

    // Opened by a click the panel itself takes the keys: Page Down scrolls, a space goes on into the sheet.
    controller->showHelp(HelpPopover::Opening::Click);
    help = controller->helpPopover();
    help->resize(help->width(), 200);
    bar = help->findChild<QScrollArea*>()->verticalScrollBar();
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_PageDown);
    EXPECT_GT(bar->value(), 0);
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Space);
    EXPECT_FALSE(controller->isHelpShown());
    EXPECT_EQ(text(), QStringLiteral("1 "));
}

// Help is a popup of the window (placed next to its button by a Wayland compositor, as a menu is). From
// the keyboard it takes the focus, and a screen reader finds its text; Escape gives the focus back to the
// sheet. Opened by a click it leaves the focus in the sheet, Tab moves into it rather than into the sheet,
// and typed text closes it and reaches the sheet.
TEST_F(CommandsTest, HelpIsAPopupThatTakesTheFocusFromTheKeyboardAndGivesItBack) {
    HelpPopover* help = helpFromTheKeyboard();
    ASSERT_NE(help, nullptr);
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
    EXPECT_TRUE(button->state().hasPopup);
    EXPECT_FALSE(button->state().expandable || button->state().expanded || button->state().collapsed);
    ASSERT_EQ(button->childCount(), 1);
    EXPECT_EQ(button->child(0)->object(), help);
    EXPECT_EQ(button->indexOfChild(button->child(0)), 0);
    EXPECT_EQ(button->child(0)->parent()->object(), controller->helpButton());
    QTest::keyClick(helpText, Qt::Key_Escape);
    EXPECT_FALSE(controller->isHelpShown());
    EXPECT_EQ(QApplication::focusWidget(), view());
    EXPECT_EQ(button->childCount(), 0);
    EXPECT_FALSE(button->state().expandable || button->state().expanded || button->state().collapsed);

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

// Where the bar's steps land, from the start of the sheet round to it again.
std::vector<int> steppedMatches(FindBar* bar, NotebookTextView* view) {
    std::vector<int> starts;
    view->setSelectedRange({0, 0});
    while (bar->findNext() && (starts.empty() || view->selectedRange().location > starts.back()))
        starts.push_back(int(view->selectedRange().location));
    return starts;
}

// What the text document's own search finds, one match after another.
std::vector<int> documentMatches(QTextDocument* doc, const QString& query) {
    std::vector<int> starts;
    for (QTextCursor found = doc->find(query, QTextCursor(doc)); !found.isNull();
         found = doc->find(query, found))
        starts.push_back(found.selectionStart());
    return starts;
}

TEST_F(CommandsTest, FindBarFollowsEditsAsTheDocumentsOwnSearch) {
    show();
    load(QStringLiteral("apple\nbanana apple\npineapple APPLE\n\nap ple\napplesauce"));
    controller->setFindBarVisible(true);
    FindBar* bar = controller->scrollView()->findBar();
    QTest::keyClicks(bar->field(), "apple");
    QTextDocument* doc = view()->document();
    const QStringList pieces = {
        QStringLiteral("apple"), QStringLiteral("Apple pie"), QStringLiteral("app"),
        QStringLiteral("le"),    QStringLiteral("\n"),        QStringLiteral("\napple\n"),
        QStringLiteral("x"),     QString(QChar::Nbsp),        QStringLiteral("APPLE\nappl")};
    std::mt19937 random(11);
    for (int step = 0; step < 300; ++step) {
        const int length = doc->characterCount() - 1;
        QTextCursor cursor(doc);
        cursor.setPosition(int(random() % unsigned(length + 1)));
        switch (random() % 5) {
        case 0:
        case 1:
            cursor.insertText(pieces[int(random() % unsigned(pieces.size()))]);
            break;
        case 2:
            cursor.setPosition(std::min(length, cursor.position() + int(random() % 9)),
                               QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            break;
        case 3:
            doc->undo();
            break;
        default:
            QTest::keyClicks(view(), QStringLiteral("ple"));
        }
        const std::vector<int> expected = documentMatches(doc, QStringLiteral("apple"));
        ASSERT_EQ(bar->matchCount(), int(expected.size())) << "step " << step << ": " << text().toStdString();
        ASSERT_EQ(steppedMatches(bar, view()), expected) << "step " << step << ": " << text().toStdString();
    }
}

// Thousands of matches: the ones in sight are marked wherever the sheet is scrolled, and only they.
TEST_F(CommandsTest, FindBarMarksTheMatchesInSightAnywhereInTheSheet) {
    show();
    QStringList lines;
    for (int i = 0; i < 3000; ++i)
        lines << QStringLiteral("apple %1").arg(i);
    load(lines.join(u'\n'));
    controller->setFindBarVisible(true);
    FindBar* bar = controller->scrollView()->findBar();
    QTest::keyClicks(bar->field(), "apple");
    EXPECT_EQ(bar->matchCount(), 3000);
    QScrollBar* scroller = view()->verticalScrollBar();
    for (const int value : {scroller->minimum(), scroller->maximum() / 2, scroller->maximum()}) {
        scroller->setValue(value);
        const QRect sight = view()->viewport()->rect();
        const int top = view()->cursorForPosition(sight.topLeft()).blockNumber();
        const int bottom = view()->cursorForPosition(sight.bottomRight()).blockNumber();
        std::set<int> marked;
        for (const QTextEdit::ExtraSelection& mark : view()->extraSelections())
            marked.insert(mark.cursor.blockNumber());
        for (int line = top; line <= bottom; ++line)
            EXPECT_TRUE(marked.count(line)) << "line " << line << " in sight unmarked at " << value;
        EXPECT_LE(marked.size(), size_t(bottom - top + 1)) << value;
    }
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
