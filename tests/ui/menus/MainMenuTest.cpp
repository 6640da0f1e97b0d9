/*
 * Tests the main menu against a live notebook: the fixture parents the controller's root view to a
 * plain window and builds the menu on that window, with an application hook that records each
 * command it receives. Each menu's state is applied when it emits aboutToShow and lifted again on
 * aboutToHide, so the tests read an item's enabled state only between the two signals. The tests
 * check the bar's layout and keys, how items reach the notebook, the application and the drawer,
 * keyboard paths into the menus, and how the dark style draws disabled items.
 */
#include "ui/shell/MainMenu.h"
#include "core/rates/RatesService.h"
#include "tests/support/OfflineNotebook.h"
#include "ui/common/Theme.h"
#include "ui/notebook/NotebookController.h"
#include "ui/notebook/NotebookTextView.h"
#include "ui/notebook/Pasteboard.h"
#include "ui/notebook/RootView.h"
#include "ui/shell/AppEnvironment.h"
#include "ui/shell/AppStyle.h"
#include "ui/snake/SnakeController.h"
#include "ui/storage/IntStore.h"
#include "ui/storage/NoteStore.h"
#include "ui/storage/Preferences.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace VexilUI;

namespace {

// Fixture whose window holds both the notebook and the menu bar, so shortcuts and focus behave as
// they do in the running program.
class MainMenuTest : public OfflineNotebookFixture {
protected:
    void SetUp() override {
        // A fatal failure in the base setup stops here, before the steps below use the controller
        // it creates.
        ASSERT_NO_FATAL_FAILURE(OfflineNotebookFixture::SetUp());
        // The copy tests read what was copied back from this in-memory pasteboard and leave the
        // desktop clipboard alone.
        controller->pasteboard = std::make_shared<MemoryPasteboard>();
        window = std::make_unique<QWidget>();
        window->resize(800, 500);
        controller->rootView()->setParent(window.get());
        controller->rootView()->setGeometry(window->rect());
        AppMenuHooks hooks;
        // Commands are recorded in the order the items fire, which ItemsReachTheirTargets compares
        // as a whole list.
        hooks.perform = [this](AppCommand command) { appCalls.push_back(command); };
        menu = std::make_unique<MainMenu>(window.get(), *controller, std::move(hooks));
    }

    // The menu goes first because it was built on a reference to the controller; the window goes
    // last, after the controller whose root view it holds as a child.
    void TearDown() override {
        menu.reset();
        controller.reset();
        window.reset();
    }

    // Takes the menu's plain title without its ampersand, so "VEXIL" finds the items of "VE&XIL".
    QAction* item(const char* menuTitle, const QString& title) const {
        return menu->item(QString::fromUtf8(menuTitle), title);
    }

    std::unique_ptr<QWidget> window;
    std::unique_ptr<MainMenu> menu;
    // Every application command the menu has sent, oldest first.
    std::vector<AppCommand> appCalls;
};

// One expected menu entry: a title of "-" stands for a separator, and empty keys mean the item has
// no shortcut.
struct Row {
    const char* title;
    const char* keys; // portable text; several sequences joined by "; "
};

} // namespace

// The menu titles keep their ampersands because the bar's action text and the menu title both
// carry the mnemonic.
TEST_F(MainMenuTest, MenusHoldEveryItemWithItsKeysInOrder) {
    // Each title with its Alt+letter.
    const std::vector<std::pair<const char*, std::vector<Row>>> expected = {
        {"VE&XIL",
         {{"About VEXIL", ""},
          {"-", ""},
          {"Settings\u2026", "Ctrl+,"},
          {"-", ""},
          {"Hide VEXIL", "Ctrl+H"},
          {"Hide Others", "Ctrl+Alt+H"},
          {"Show All", ""},
          {"-", ""},
          {"Quit VEXIL", "Ctrl+Q"}}},
        {"&File",
         {{"New Sheet", "Ctrl+N"},
          {"New Folder", "Ctrl+Shift+N"},
          {"Search the Drawer", "Ctrl+Alt+F"},
          {"Rename Sheet", ""},
          {"-", ""},
          {"Delete Sheet\u2026", ""}}},
        {"&Edit",
         {{"Undo", "Ctrl+Z"},
          {"Redo", "Ctrl+Shift+Z"},
          {"-", ""},
          {"Cut", "Ctrl+X"},
          {"Copy", "Ctrl+C"},
          {"Paste", "Ctrl+V"},
          {"Select All", "Ctrl+A"},
          {"Copy All Results", "Ctrl+Shift+C"},
          {"Copy Total", "Ctrl+Alt+C"},
          {"-", ""},
          {"Move Line Up", "Ctrl+Shift+Up; Ctrl+Alt+Up"},
          {"Move Line Down", "Ctrl+Shift+Down; Ctrl+Alt+Down"},
          {"Insert Line Reference", "Ctrl+J"},
          {"-", ""},
          {"Find\u2026", "Ctrl+F"}}},
        {"&View",
         {{"Bigger", "Ctrl++; Ctrl+="},
          {"Smaller", "Ctrl+-"},
          {"Actual Size", "Ctrl+0"},
          {"-", ""},
          {"Refresh Rates", "Ctrl+R"},
          {"-", ""},
          {"Close the Drawer", "Meta+Ctrl+S"}}},
        {"&Window", {{"Minimize", "Ctrl+M"}, {"Zoom", ""}, {"Close", "Ctrl+W"}}},
        {"&Help", {{"VEXIL Help", "Ctrl+?"}}},
    };
    const QList<QAction*> top = menu->menuBar()->actions();
    ASSERT_EQ(top.size(), qsizetype(expected.size()));
    for (size_t m = 0; m < expected.size(); ++m) {
        SCOPED_TRACE(expected[m].first);
        EXPECT_EQ(top[m]->text(), QString::fromUtf8(expected[m].first));
        ASSERT_NE(top[m]->menu(), nullptr);
        EXPECT_EQ(top[m]->menu()->title(), QString::fromUtf8(expected[m].first));
        const QList<QAction*> items = top[m]->menu()->actions();
        ASSERT_EQ(items.size(), qsizetype(expected[m].second.size()));
        for (qsizetype i = 0; i < items.size(); ++i) {
            const Row& row = expected[m].second[size_t(i)];
            SCOPED_TRACE(row.title);
            // Separators are compared only by kind, since they have neither a title nor keys.
            if (QByteArray(row.title) == "-") {
                EXPECT_TRUE(items[i]->isSeparator());
                continue;
            }
            EXPECT_EQ(items[i]->text(), QString::fromUtf8(row.title));
            QStringList keys;
            for (const QKeySequence& sequence : items[i]->shortcuts())
                keys << sequence.toString(QKeySequence::PortableText);
            // An item with two sequences must list them in order: Bigger gives "Ctrl++" and
            // "Ctrl+=", joined into "Ctrl++; Ctrl+=".
            EXPECT_EQ(keys.join(QStringLiteral("; ")), QString::fromUtf8(row.keys));
            EXPECT_TRUE(items[i]->isVisible());
        }
    }
    // plainTitle drops the mnemonic marker, so "&Window" becomes "Window".
    EXPECT_EQ(MainMenu::plainTitle(menu->windowMenu()), QStringLiteral("Window"));
    EXPECT_EQ(MainMenu::plainTitle(menu->helpMenu()), QStringLiteral("Help"));
}

// Indexes 0 to 3 of menus() are VEXIL, File, Edit and View, in the bar's order.
TEST_F(MainMenuTest, OpeningAMenuAppliesItsTargetsStateAndClosingItEnablesTheItemsAgain) {
    controller->setText(QStringLiteral("just prose"));
    QMenu* edit = menu->menus().at(2);
    emit edit->aboutToShow();
    // Prose has no results to copy, while moving lines and inserting a reference need only a line.
    EXPECT_FALSE(item("Edit", QStringLiteral("Copy All Results"))->isEnabled());
    EXPECT_TRUE(item("Edit", QStringLiteral("Move Line Up"))->isEnabled());
    EXPECT_TRUE(item("Edit", QStringLiteral("Insert Line Reference"))->isEnabled());
    emit edit->aboutToHide();
    EXPECT_TRUE(item("Edit", QStringLiteral("Copy All Results"))->isEnabled()); // its shortcut works again

    controller->setText(QStringLiteral("2 + 3"));
    emit edit->aboutToShow();
    EXPECT_TRUE(item("Edit", QStringLiteral("Copy All Results"))->isEnabled());

    // The drawer's items wait for the drawer; the application's own are always there.
    QMenu* file = menu->menus().at(1);
    emit file->aboutToShow();
    // Without sidebar hooks the drawer's own items stay off, but Search the Drawer goes to the
    // application hook and stays on.
    EXPECT_FALSE(item("File", QStringLiteral("New Sheet"))->isEnabled());
    EXPECT_FALSE(item("File", QStringLiteral("Delete Sheet\u2026"))->isEnabled());
    EXPECT_TRUE(item("File", QStringLiteral("Search the Drawer"))->isEnabled());
    emit file->aboutToHide();

    // Without a drawer the drawer item is disabled; the title follows the notebook.
    QMenu* view = menu->menus().at(3);
    emit view->aboutToShow();
    // The drawer item is the last entry in View.
    QAction* drawer = view->actions().last();
    EXPECT_FALSE(drawer->isEnabled());
    emit view->aboutToHide();
}

TEST_F(MainMenuTest, DrawerItemTitleFollowsTheDrawer) {
    // With a sidebar installed there is a drawer, so the item is enabled and its title names the
    // action that a trigger would take.
    auto* sidebar = new QWidget;
    controller->installSidebar(sidebar, 200);
    QMenu* view = menu->menus().at(3);
    QAction* drawer = view->actions().last();
    controller->setDrawerOpen(false, false);
    emit view->aboutToShow();
    EXPECT_TRUE(drawer->isEnabled());
    EXPECT_EQ(drawer->text(), QStringLiteral("Open the Drawer"));
    emit view->aboutToHide();
    // Triggering the item toggles the drawer, and the next aboutToShow renames the item to match.
    drawer->trigger();
    EXPECT_TRUE(controller->isDrawerOpen());
    emit view->aboutToShow();
    EXPECT_EQ(drawer->text(), QStringLiteral("Close the Drawer"));
}

TEST_F(MainMenuTest, ItemsReachTheirTargets) {
    // The notebook's font commands.
    item("View", QStringLiteral("Bigger"))->trigger();
    EXPECT_EQ(prefs->fontSize(), 16);
    item("View", QStringLiteral("Actual Size"))->trigger();
    EXPECT_EQ(prefs->fontSize(), 15);
    item("View", QStringLiteral("Smaller"))->trigger();
    EXPECT_EQ(prefs->fontSize(), 14);

    // The application's commands.
    item("VEXIL", QStringLiteral("About VEXIL"))->trigger();
    item("VEXIL", QStringLiteral("Settings\u2026"))->trigger();
    item("File", QStringLiteral("Search the Drawer"))->trigger();
    item("Help", QStringLiteral("VEXIL Help"))->trigger();
    EXPECT_EQ(appCalls, (std::vector<AppCommand>{AppCommand::ShowAbout, AppCommand::ShowSettings,
                                                 AppCommand::SearchDrawer, AppCommand::ShowHelp}));

    // The drawer's commands once it fills its hooks, each asking the drawer first.
    std::vector<SidebarCommand> sidebarCalls;
    // The first hook performs a command and the second answers whether it is allowed; since
    // DeleteSelected is refused, its trigger never reaches the first hook and its item stays off
    // once File opens.
    menu->setSidebarHooks({[&](SidebarCommand c) { sidebarCalls.push_back(c); },
                           [](SidebarCommand c) { return c != SidebarCommand::DeleteSelected; }});
    item("File", QStringLiteral("New Sheet"))->trigger();
    item("File", QStringLiteral("New Folder"))->trigger();
    item("File", QStringLiteral("Rename Sheet"))->trigger();
    item("File", QStringLiteral("Delete Sheet\u2026"))->trigger(); // refused by the drawer
    EXPECT_EQ(sidebarCalls, (std::vector<SidebarCommand>{SidebarCommand::NewPage, SidebarCommand::NewGroup,
                                                         SidebarCommand::RenameSelected}));
    emit menu->menus().at(1)->aboutToShow();
    EXPECT_TRUE(item("File", QStringLiteral("New Sheet"))->isEnabled());
    EXPECT_FALSE(item("File", QStringLiteral("Delete Sheet\u2026"))->isEnabled());
}

TEST_F(MainMenuTest, KeysReachTheNotebookThroughTheWindow) {
    // The window must be active before keys are sent, or the shortcuts would not fire.
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    controller->textView()->setFocus();
    // Ctrl+= and Ctrl++ both enlarge the text.
    QTest::keyClick(controller->textView(), Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(prefs->fontSize(), 16);
    QTest::keyClick(controller->textView(), Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(prefs->fontSize(), 17);
    // A command whose state says no does nothing, even from its key.
    controller->setText(QStringLiteral("prose"));
    controller->pasteboard->setString(QStringLiteral("before"));
    // Ctrl+Shift+C on prose finds Copy All Results refusing, so the pasteboard keeps its earlier
    // text.
    QTest::keyClick(controller->textView(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(controller->pasteboard->string(), QStringLiteral("before"));
    // Ctrl+F opens the notebook's find bar.
    QTest::keyClick(controller->textView(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(controller->isFindBarVisible());
}

// The total, copied by a click on it, is copied from the keyboard too; a total that cannot be copied
// leaves the item off and the clipboard as it was.
TEST_F(MainMenuTest, CopyTotalCopiesTheTotalFromTheKeyboard) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    controller->textView()->setFocus();
    QMenu* edit = menu->menus().at(2);
    QAction* copyTotal = item("Edit", QStringLiteral("Copy Total"));
    ASSERT_NE(copyTotal, nullptr);

    // Two numbered lines give a total of 3 + 4 = 7.
    controller->setText(QStringLiteral("3\n4"));
    emit edit->aboutToShow();
    EXPECT_TRUE(copyTotal->isEnabled());
    emit edit->aboutToHide();
    QTest::keyClick(controller->textView(), Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(controller->pasteboard->string(), QStringLiteral("7"));
    // The text stays "3\n4", which shows the shortcut consumed the keystroke instead of passing it
    // to the editor.
    EXPECT_EQ(controller->textView()->canonicalText(), QStringLiteral("3\n4")); // the key typed nothing

    // Prose has no total, so the item is off and Ctrl+Alt+C leaves "before" in place.
    controller->setText(QStringLiteral("prose"));
    controller->pasteboard->setString(QStringLiteral("before"));
    emit edit->aboutToShow();
    EXPECT_FALSE(copyTotal->isEnabled());
    emit edit->aboutToHide();
    QTest::keyClick(controller->textView(), Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(controller->pasteboard->string(), QStringLiteral("before"));
}

TEST_F(MainMenuTest, BarSitsAboveTheNotebook) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // After the resize the bar spans the new 700-pixel width at the top.
    window->resize(700, 400);
    const int barHeight = menu->menuBar()->height();
    EXPECT_GT(barHeight, 0);
    EXPECT_EQ(menu->menuBar()->geometry(), QRect(0, 0, 700, barHeight));
    // The window's top margin equals the bar's height, so the notebook begins below the bar
    // instead of under it.
    EXPECT_EQ(window->contentsMargins().top(), barHeight);
}

TEST_F(MainMenuTest, EditingItemsFollowTheFocusAndAreOffWhileTheSnakeShows) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    controller->setText(QStringLiteral("2 + 3"));
    NotebookTextView* text = controller->textView();
    text->setFocus();
    // Selecting all text turns on Cut and Copy, and the clipboard text set on the next line turns
    // on Paste.
    text->selectAll();
    QGuiApplication::clipboard()->setText(QStringLiteral("4"));
    QMenu* edit = menu->menus().at(2);
    const QStringList editing = {QStringLiteral("Cut"), QStringLiteral("Copy"), QStringLiteral("Paste"),
                                 QStringLiteral("Select All")};
    emit edit->aboutToShow();
    for (const QString& title : editing)
        EXPECT_TRUE(item("Edit", title)->isEnabled()) << title.toStdString();
    emit edit->aboutToHide();

    // While the snake game shows in the window, every editing item is off, Undo and Redo included.
    SnakeController snake(prefs);
    ASSERT_TRUE(snake.play(window.get()));
    emit edit->aboutToShow();
    for (const QString& title : editing + QStringList{QStringLiteral("Undo"), QStringLiteral("Redo")})
        EXPECT_FALSE(item("Edit", title)->isEnabled()) << title.toStdString();
    emit edit->aboutToHide();

    snake.close();
    // Closing the game gives the focus back to the text, whose selection is still in place.
    emit edit->aboutToShow();
    EXPECT_TRUE(item("Edit", QStringLiteral("Copy"))->isEnabled()); // the selection is back with the focus
    emit edit->aboutToHide();
}

// Fusion etches disabled text with a light copy under it; in the dark menus it is drawn once, dimmed.
TEST(AppStyleTest, DisabledMenuItemsAreDrawnFlatInTheDimmedColour) {
    // applyAppStyle changes the application's style and palette, so both are restored at the end
    // for the tests that run after it.
    const QPalette before = QApplication::palette();
    applyAppStyle();
    QMenu menu;
    QAction* disabled = menu.addAction(QStringLiteral("Hide Others"));
    disabled->setEnabled(false);
    QAction* enabled = menu.addAction(QStringLiteral("Show All"));
    menu.adjustSize();
    const QImage image = menu.grab().toImage();
    // Finds the brightest grey level inside an item's rectangle on the grabbed picture of the
    // menu.
    const auto brightest = [&](QAction* action) {
        const QRect rect = menu.actionGeometry(action);
        int most = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                most = std::max(most, qGray(image.pixel(x, y)));
        return most;
    };
    // A light etched copy would push the brightest pixel well above the muted colour; two levels
    // allow for antialiasing.
    EXPECT_LE(brightest(disabled), qGray(Theme::muted().rgb()) + 2);
    EXPECT_GT(brightest(enabled), qGray(Theme::muted().rgb()) + 40); // the same picture shows enabled text
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(before);
}

// Opened from the keyboard, the menu bar holds the focus while its menus are open: the editing items act
// on the widget that had the focus before.
TEST_F(MainMenuTest, EditItemsActOnTheWidgetFocusedBeforeTheBarTookTheFocus) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    NotebookTextView* text = controller->textView();
    text->setFocus();
    QTest::keyClicks(text, QStringLiteral("12"));
    text->selectAll();
    QGuiApplication::clipboard()->setText(QStringLiteral("3"));
    // Focusing the bar the way the keyboard does takes the focus away from the text view.
    menu->menuBar()->setFocus(Qt::MenuBarFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), menu->menuBar());

    QMenu* edit = menu->menus().at(2);
    emit edit->aboutToShow();
    // The items still follow the text view: the typed "12" can be undone and the selection copied,
    // and nothing has been undone yet to redo.
    for (const char* title : {"Undo", "Cut", "Copy", "Paste", "Select All"})
        EXPECT_TRUE(item("Edit", QString::fromUtf8(title))->isEnabled()) << title;
    EXPECT_FALSE(item("Edit", QStringLiteral("Redo"))->isEnabled());
    emit edit->aboutToHide();

    // Undo removes the typed "12" in one step and leaves the sheet empty; Redo brings it back.
    item("Edit", QStringLiteral("Undo"))->trigger();
    EXPECT_EQ(text->canonicalText(), QString());
    item("Edit", QStringLiteral("Redo"))->trigger();
    EXPECT_EQ(text->canonicalText(), QStringLiteral("12"));
}

// The Paste item follows what the clipboard holds: the sheet's own (a test clipboard when it has one),
// the desktop's for a field; only plain text counts.
TEST_F(MainMenuTest, PasteIsOnExactlyWhenTheClipboardHoldsPlainText) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QMenu* edit = menu->menus().at(2);
    QAction* paste = item("Edit", QStringLiteral("Paste"));
    // Opens and closes Edit around the read, because the item's state is applied only between the
    // two signals.
    const auto pasteOn = [&] {
        emit edit->aboutToShow();
        const bool on = paste->isEnabled();
        emit edit->aboutToHide();
        return on;
    };
    NotebookTextView* text = controller->textView();
    MemoryPasteboard clipboard;
    // The sheet's test clipboard overrides the desktop's, so desktop text alone does not turn
    // Paste on.
    text->setTestClipboard(&clipboard);
    QGuiApplication::clipboard()->setText(QStringLiteral("the desktop's"));
    text->setFocus();
    EXPECT_FALSE(pasteOn()) << "the sheet's clipboard is empty";
    clipboard.setString(QStringLiteral("12"));
    EXPECT_TRUE(pasteOn());
    text->setReadOnly(true);
    EXPECT_FALSE(pasteOn()) << "a read-only sheet";
    text->setReadOnly(false);
    text->setTestClipboard(nullptr);

    QLineEdit field(window.get());
    field.show();
    field.setFocus();
    // The clipboard takes ownership of this data, which is why it is created with new and never
    // deleted here.
    auto* picture = new QMimeData;
    picture->setData(QStringLiteral("image/png"), QByteArray("png"));
    QGuiApplication::clipboard()->setMimeData(picture);
    // With only an image on the clipboard there is no plain text, so Paste stays off for the
    // field.
    EXPECT_FALSE(pasteOn()) << "a picture only";
    QGuiApplication::clipboard()->setText(QStringLiteral("7"));
    EXPECT_TRUE(pasteOn());
    field.setReadOnly(true);
    EXPECT_FALSE(pasteOn()) << "a read-only field";
}

// F10 opens the first menu with its first item ready; Alt and a title's letter open that menu; Alt
// alone leaves the keys with the sheet.
TEST_F(MainMenuTest, F10AndAltLettersOpenTheMenusAndAltAloneDoesNothing) {
    // Applies the app style, because that is what the Alt handling checked here relies on, and
    // saves the palette to restore at the end.
    const QPalette palette = QApplication::palette();
    applyAppStyle();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    NotebookTextView* text = controller->textView();
    text->setFocus();

    // Alt pressed and released alone must not take the focus, so the letters typed next land in
    // the sheet.
    QTest::keyClick(text, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyClicks(text, QStringLiteral("bc"));
    EXPECT_EQ(text->canonicalText(), QStringLiteral("bc"));
    EXPECT_EQ(QApplication::focusWidget(), text);

    QTest::keyClick(text, Qt::Key_F10);
    QMenu* first = menu->menus().at(0);
    // The menu opens asynchronously, so the test waits up to two seconds for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->isVisible(); }, 2000)) << "F10 opened no menu";
    EXPECT_EQ(menu->menuBar()->activeAction(), first->menuAction());
    EXPECT_EQ(first->activeAction(), item("VEXIL", QStringLiteral("About VEXIL")));
    // A single Escape closes the menu and returns the focus straight to the sheet, not to the bar.
    QTest::keyClick(first, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !first->isVisible(); }, 2000));
    EXPECT_EQ(QApplication::focusWidget(), text) << "one Escape returns to the sheet";

    // Alt+E matches the E mnemonic in "&Edit" and opens that menu.
    QTest::keyClick(text, Qt::Key_E, Qt::AltModifier);
    QMenu* editMenu = menu->menus().at(2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return editMenu->isVisible(); }, 2000)) << "Alt+E opened no menu";
    QTest::keyClick(editMenu, Qt::Key_Escape);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(palette);
}
