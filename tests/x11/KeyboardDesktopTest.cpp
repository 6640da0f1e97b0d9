// The window from the keyboard, and the keys around the window manager's own: what the program hints
// at (Alt+click a result), the menus from F10 and Alt+letter, the caret's menu, the game's title strip,
// a line move undone, and the Settings and About windows. Positions are window coordinates of the
// default 749-wide window at the default text size with the drawer open; each step checks its effect in
// a sheet's file or on the screen.
#include "DesktopFixture.h"

#include <QImage>
#include <QRect>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

// Named, so that the tests of the other files built in the same unit keep their own names.
namespace keyboard_desktop {
namespace {

const QString sheet1 = QStringLiteral("51111111-1111-4111-8111-111111111111");

// The result of the first line, right-aligned in the results column.
constexpr QPoint firstResult{727, 71};
// The menu bar's first title (the application menu) and "Edit".
constexpr int appMenuX = 27, editMenuX = 105;
// The controls of the title strip, centred 14 below the menu bar: the wordmark in the middle, the About
// button ("i") 49 left of the right edge.
constexpr int stripMiddle = 14, aboutFromRight = 49;
// The menus' highlight (the palette's).
constexpr QRgb highlight = 0x4D6FA8;

class KeyboardDesktop : public DesktopFixture {
protected:
    void launch() {
        ASSERT_NO_FATAL_FAILURE(DesktopFixture::launch());
        // Away from the window: a pointer over a menu as it opens would choose its item.
        x.xdotool({QStringLiteral("mousemove"), QStringLiteral("2"), QStringLiteral("2")});
    }

    // The window at its smallest, 600 by 360, its top-left corner kept.
    void shrinkToSmallest() {
        x.xdotool({QStringLiteral("windowsize"), x.window(), QStringLiteral("600"), QStringLiteral("360")});
        ASSERT_TRUE(XSession::waitFor(
            [&] {
                const auto size = x.windowSize(x.window());
                return size && size->width() == 600;
            },
            uiTimeoutMs))
            << "the window did not take its smallest width";
    }

    int barHeight() {
        const auto size = x.windowSize(x.window());
        return size ? size->height() - 516 : 0;
    }

    void expectSheet(const QString& expected, const char* step) {
        DesktopFixture::expectSheet(sheet1, expected, step);
    }

    // The columns of the menu bar drawn in the highlight, as first and last x; empty when none.
    std::optional<std::pair<int, int>> highlightedTitle() {
        const QImage shot = x.screenshot();
        const int bar = barHeight();
        std::optional<std::pair<int, int>> span;
        for (int xx = 0; xx < shot.width(); ++xx) {
            int hits = 0;
            for (int y = 0; y < std::min(bar, shot.height()); ++y) {
                const QRgb p = shot.pixel(xx, y);
                if (std::abs(qRed(p) - qRed(highlight)) < 8 && std::abs(qGreen(p) - qGreen(highlight)) < 8 &&
                    std::abs(qBlue(p) - qBlue(highlight)) < 8)
                    ++hits;
            }
            if (hits < 3) continue;
            if (!span) span = std::pair(xx, xx);
            span->second = xx;
        }
        return span;
    }

    void expectTitleHighlighted(int titleX, const char* step) {
        std::optional<std::pair<int, int>> span;
        const bool drawn = XSession::waitFor(
            [&] {
                span = highlightedTitle();
                return span && span->first <= titleX && titleX <= span->second;
            },
            uiTimeoutMs);
        EXPECT_TRUE(drawn) << step << ": no highlight over x = " << titleX << " in the menu bar; "
                           << (span ? "one from " + std::to_string(span->first) + " to " +
                                          std::to_string(span->second)
                                    : std::string("none"))
                           << " (screenshot " << shot(step) << ")";
    }

    // Waits for the one window with the title to show and hold the keys.
    bool dialogIsActive(const QString& title) {
        return XSession::waitFor(
            [&] {
                const QStringList found = x.windowsNamed(title);
                return found.size() == 1 && x.activeWindow() == found.first();
            },
            uiTimeoutMs);
    }
    bool dialogIsGone(const QString& title) {
        return XSession::waitFor([&] { return x.windowsNamed(title).isEmpty(); }, uiTimeoutMs);
    }
};

// The share of pixels of a rectangle that only darkened as under the game's dimming (black at 0.42).
double dimmedShare(const QImage& before, const QImage& after, const QRect& rect) {
    const QRect r = rect.intersected(before.rect()).intersected(after.rect());
    if (r.isEmpty()) return 0;
    qint64 dimmed = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int xx = r.left(); xx <= r.right(); ++xx) {
            const QRgb p = before.pixel(xx, y), q = after.pixel(xx, y);
            const auto near = [](int was, int now) { return std::abs(was * 148 / 255 - now) <= 4; };
            if (near(qRed(p), qRed(q)) && near(qGreen(p), qGreen(q)) && near(qBlue(p), qBlue(q))) ++dimmed;
        }
    return double(dimmed) / double(qint64(r.width()) * r.height());
}

// Window managers take Alt+click for moving windows (openbox, xfwm4 and IceWM do), so the program sees
// Alt pressed and released alone: the keys typed next still reach the sheet. F10 and Alt+letter open
// the menus, whose title holding the keyboard is drawn highlighted; one Escape returns to the sheet.
TEST_F(KeyboardDesktop, AnAltClickTheWindowManagerTakesLosesNoKeysAndTheMenusOpenFromTheKeyboard) {
    x.seed({{sheet1, QStringLiteral("Sheet 1"), QString()}}, {}, sheet1);
    ASSERT_NO_FATAL_FAILURE(launch());
    x.type(QStringLiteral("6 * 7"));
    expectSheet(QStringLiteral("6 * 7"), "typed");
    // Held for a moment as a hand holds it: IceWM takes the keyboard at the press and, given a release in
    // the same instant, keeps it for a move until Escape.
    x.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), x.window(),
               QString::number(firstResult.x()), QString::number(firstResult.y()), QStringLiteral("keydown"),
               QStringLiteral("alt"), QStringLiteral("mousedown"), QStringLiteral("1"),
               QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("mouseup"), QStringLiteral("1"),
               QStringLiteral("keyup"), QStringLiteral("alt"), QStringLiteral("mousemove"),
               QStringLiteral("2"), QStringLiteral("2")});
    x.type(QStringLiteral("bc"));
    expectSheet(QStringLiteral("6 * 7bc"), "typed after the Alt+click");
    EXPECT_TRUE(x.openMenus().isEmpty()) << "a menu opened";

    // Each key opens its menu, and after Escape the next keys land in the sheet again.
    const struct {
        const char *key, *opened, *closed;
        int titleX;
        const char *typed, *sheet, *step;
    } steps[] = {
        {"F10", "F10", "Escape after F10", appMenuX, "!", "6 * 7bc!", "typed after F10 and Escape"},
        {"alt+e", "Alt+E", "Escape after Alt+E", editMenuX, "?", "6 * 7bc!?", "typed after Alt+E and Escape"},
    };
    for (const auto& s : steps) {
        x.keys({QString::fromLatin1(s.key)});
        waitForMenus(1, s.opened);
        expectTitleHighlighted(s.titleX, s.opened);
        x.keys({QStringLiteral("Escape")});
        waitForMenus(0, s.closed);
        x.type(QString::fromLatin1(s.typed));
        expectSheet(QString::fromLatin1(s.sheet), s.step);
    }
}

// Without the mouse: the Menu key and Shift+F10 open the editor's menu at the caret, with the caret
// line's Copy Result and Insert Reference on top and the first of them active, so Return copies.
TEST_F(KeyboardDesktop, MenuKeyAndShiftF10CopyAndReferTheCaretLinesResult) {
    x.seed({{sheet1, QStringLiteral("Sheet 1"), QStringLiteral("2 + 3")}}, {}, sheet1);
    ASSERT_NO_FATAL_FAILURE(launch());
    x.keys({QStringLiteral("shift+F10")});
    waitForMenus(1, "Shift+F10");
    x.keys({QStringLiteral("Return")}); // "Copy Result"
    waitForMenus(0, "Copy Result");
    x.keys({QStringLiteral("Menu")});
    waitForMenus(1, "Menu key");
    x.keys({QStringLiteral("Down"), QStringLiteral("Return")}); // "Insert Reference"
    waitForMenus(0, "Insert Reference");
    x.type(QStringLiteral(" + "));
    x.keys({QStringLiteral("ctrl+v")});
    expectSheet(QStringLiteral("2 + 3\nline1 + 5"), "reference and copied result");
}

// The locale's compose table is read once the sheet has the keys, not on the first key typed, and the
// first key still types itself.
TEST_F(KeyboardDesktop, TheComposeTableIsReadBeforeTheFirstKey) {
    x.setEnvironment(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.xkb.compose.debug=true"));
    x.seed({{sheet1, QStringLiteral("Sheet 1"), QString()}}, {}, sheet1);
    ASSERT_NO_FATAL_FAILURE(launch());
    EXPECT_TRUE(XSession::waitFor(
        [this] { return x.vexilOutput().contains(QStringLiteral("qt.xkb.compose: detected locale")); }, 5000))
        << x.vexilOutput().toStdString();
    x.type(QStringLiteral("7"));
    expectSheet(QStringLiteral("7"), "typed");
}

// Help from the keyboard is a popup that takes the keys: Escape closes it, and typed text closes it and
// lands in the sheet, as the keys after it do; Ctrl+Q still quits with it open.
TEST_F(KeyboardDesktop, HelpFromTheKeyboardLeavesNoKeyLostAndQuitStillQuits) {
    x.seed({{sheet1, QStringLiteral("Sheet 1"), QString()}}, {}, sheet1);
    ASSERT_NO_FATAL_FAILURE(launch());
    x.type(QStringLiteral("6"));
    x.keys({QStringLiteral("ctrl+question")});
    waitForMenus(1, "Help shown");
    x.type(QStringLiteral("*"));
    waitForMenus(0, "Help closed by typing");
    x.keys({QStringLiteral("ctrl+question")});
    waitForMenus(1, "Help shown again");
    x.keys({QStringLiteral("Escape")});
    waitForMenus(0, "Help closed by Escape");
    x.type(QStringLiteral("7"));
    expectSheet(QStringLiteral("6*7"), "typed around Help");
    x.keys({QStringLiteral("ctrl+question")});
    waitForMenus(1, "Help shown before quitting");
    x.keys({QStringLiteral("ctrl+q")});
    EXPECT_TRUE(x.waitForExit(uiTimeoutMs)) << "Ctrl+Q with Help open did not quit";
    EXPECT_EQ(x.exitCode(), 0);
}

// While the game shows, the title strip below the menu bar is only dimmed, never under the card, even
// at the window's smallest, and a click on its About button reaches the button.
TEST_F(KeyboardDesktop, TheGamesCardLiesBelowTheTitleStripWhoseButtonsStayClickable) {
    x.seed({{sheet1, QStringLiteral("Sheet 1"), QStringLiteral("start")}}, {}, sheet1);
    ASSERT_NO_FATAL_FAILURE(launch());
    const int bar = barHeight();
    ASSERT_NO_FATAL_FAILURE(shrinkToSmallest());
    const int width = 600;
    const QRect strip(0, bar, width, 28);
    QThread::msleep(300); // the resized window drawn
    const QImage before = x.screenshot();
    x.click({width / 2, bar + stripMiddle}, 3);
    x.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), x.window(),
               QString::number(width / 2), QString::number(bar + 200)});
    double share = 0;
    const bool dimmed = XSession::waitFor(
        [&] { return (share = dimmedShare(before, x.screenshot(), strip)) > 0.97; }, uiTimeoutMs);
    EXPECT_TRUE(dimmed) << "only " << share << " of the title strip is merely dimmed under the game ("
                        << x.keepScreenshot(QStringLiteral("strip")).toStdString() << ")";

    x.click({width - aboutFromRight, bar + stripMiddle});
    EXPECT_TRUE(dialogIsActive(QStringLiteral("^About VEXIL$")))
        << "the About button under the game's strip opened nothing ("
        << x.keepScreenshot(QStringLiteral("about")).toStdString() << ")";
}

// Undoing a line move puts back the caret it started from; redoing it, the caret it left.
TEST_F(KeyboardDesktop, UndoAndRedoOfALineMoveRestoreItsCaret) {
    x.seed({{sheet1, QStringLiteral("Sheet 1"), QStringLiteral("alpha\nbeta")}}, {}, sheet1);
    ASSERT_NO_FATAL_FAILURE(launch());
    // The caret starts at the end, on "beta".
    x.keys({QStringLiteral("ctrl+shift+Up")});
    expectSheet(QStringLiteral("beta\nalpha"), "moved up");
    x.keys({QStringLiteral("ctrl+z")});
    expectSheet(QStringLiteral("alpha\nbeta"), "undone");
    x.keys({QStringLiteral("ctrl+shift+z")});
    expectSheet(QStringLiteral("beta\nalpha"), "redone");
    x.type(QStringLiteral("?"));
    expectSheet(QStringLiteral("beta?\nalpha"), "typed after the redo");
    x.keys({QStringLiteral("ctrl+z")});
    expectSheet(QStringLiteral("beta\nalpha"), "typing undone");
    x.keys({QStringLiteral("ctrl+z")});
    expectSheet(QStringLiteral("alpha\nbeta"), "move undone again");
    x.type(QStringLiteral("!"));
    expectSheet(QStringLiteral("alpha\nbeta!"), "typed after the undo");
}

// Escape closes Settings and About; Up and Down step a Settings field as its stepper does.
TEST_F(KeyboardDesktop, EscapeClosesTheDialogsAndArrowsStepASettingsField) {
    x.seed({{sheet1, QStringLiteral("Sheet 1"), QStringLiteral("1/3")}}, {}, sheet1);
    ASSERT_NO_FATAL_FAILURE(launch());
    x.keys({QStringLiteral("ctrl+comma")});
    ASSERT_TRUE(dialogIsActive(QStringLiteral("^Settings$"))) << "Ctrl+, showed no Settings window";
    // Text size first; Tab goes on to the decimal places (8), three down and one up: 6.
    x.keys({QStringLiteral("Tab"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
            QStringLiteral("Up")});
    x.keys({QStringLiteral("Escape")});
    EXPECT_TRUE(dialogIsGone(QStringLiteral("^Settings$"))) << "Escape left Settings open";
    ASSERT_TRUE(XSession::waitFor([&] { return x.activeWindow() == x.window(); }, uiTimeoutMs));
    x.keys({QStringLiteral("ctrl+shift+c"), QStringLiteral("End"), QStringLiteral("Return"),
            QStringLiteral("ctrl+v")});
    expectSheet(QStringLiteral("1/3\n1/3 = 0.333333"), "all results at six decimal places");

    x.click({749 - aboutFromRight, barHeight() + stripMiddle});
    ASSERT_TRUE(dialogIsActive(QStringLiteral("^About VEXIL$"))) << "the About button showed no About window";
    x.keys({QStringLiteral("Escape")});
    EXPECT_TRUE(dialogIsGone(QStringLiteral("^About VEXIL$"))) << "Escape left About open";
}

// Settings and About are dialogs of the window: transient for it (not for Qt's hidden leader), centred
// over it wherever it stands, and once Escape closes them the window has the keys again.
TEST_F(KeyboardDesktop, SettingsAndAboutOpenOverTheirWindowAsItsDialogs) {
    x.seed({{sheet1, QStringLiteral("Sheet 1"), QString()}}, {}, sheet1);
    ASSERT_NO_FATAL_FAILURE(launch());
    const int bar = barHeight();
    // Made smaller, its top-left corner kept: centred over the window is no longer centred on the screen.
    ASSERT_NO_FATAL_FAILURE(shrinkToSmallest());
    const std::optional<QRect> window = x.windowGeometry(x.window());
    ASSERT_TRUE(window);
    const QString mainId = QStringLiteral("0x%1").arg(x.window().toULongLong(), 0, 16);
    struct Case {
        QString title;
        std::function<void()> open;
        QString typed;
    };
    const Case cases[] = {
        {QStringLiteral("^Settings$"), [&] { x.keys({QStringLiteral("ctrl+comma")}); }, QStringLiteral("1")},
        {QStringLiteral("^About VEXIL$"),
         [&] {
             x.click({600 - aboutFromRight, bar + stripMiddle});
         },
         QStringLiteral("2")},
    };
    QString expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        c.open();
        ASSERT_TRUE(dialogIsActive(c.title))
            << "not shown ("
            << x.keep(x.screenshot(QStringLiteral("root")), QStringLiteral("no-dialog")).toStdString()
            << ")\n"
            << x.vexilOutput().toStdString();
        const QString id = x.windowsNamed(c.title).first();
        const QString transient = x.windowProperty(id, QStringLiteral("WM_TRANSIENT_FOR"));
        EXPECT_TRUE(transient.endsWith(QStringLiteral("window id # ") + mainId))
            << transient.toStdString() << ", the main window " << mainId.toStdString();
        const std::optional<QRect> dialog = x.windowGeometry(id);
        ASSERT_TRUE(dialog);
        // The client areas' centres: the frames differ by the menu bar and the title bars at most.
        EXPECT_LE((dialog->center() - window->center()).manhattanLength(), 40)
            << "dialog at " << dialog->x() << ", " << dialog->y() << " over the window at " << window->x()
            << ", " << window->y() << " (" << shot("dialog-placed") << ")";
        x.keys({QStringLiteral("Escape")});
        ASSERT_TRUE(dialogIsGone(c.title)) << "Escape left it open";
        x.type(c.typed);
        expected += c.typed;
        expectSheet(expected, "typed after the dialog");
    }
}

// Help hangs from its "?" button, right edges lined up, on the screen and never over the button, where the
// room below is short too (the default centred window on a 1600 by 1000 screen), so a second click on the
// button closes it. On a 768-high screen the panel is taller than the room and its keys scroll it.
TEST(HelpDesktop, HelpHangsUnderItsButtonAndScrollsFromTheKeys) {
    constexpr int uiTimeoutMs = 15'000;
    for (const QSize screen : {QSize(1600, 1000), QSize(1366, 768)}) {
        SCOPED_TRACE(std::to_string(screen.width()) + "x" + std::to_string(screen.height()));
        XSession x(screen);
        const QString error = x.start();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        x.seed({{sheet1, QStringLiteral("Sheet 1"), QString()}}, {}, sheet1);
        const QString launched = x.launch();
        ASSERT_TRUE(launched.isEmpty()) << launched.toStdString();
        const std::optional<QRect> window = x.windowGeometry(x.window());
        ASSERT_TRUE(window);
        const int bar = window->height() - 516;
        // The 18-pixel "?" button, 14 from the window's right edge, centred on the title strip.
        const QRect button(window->right() - 31, window->top() + bar + stripMiddle - 9, 18, 18);
        const QPoint buttonInWindow = button.center() - window->topLeft();
        const auto panels = [&] { return x.openMenus(); };
        x.click(buttonInWindow);
        QStringList shown;
        ASSERT_TRUE(XSession::waitFor([&] { return (shown = panels()).size() == 1; }, uiTimeoutMs))
            << "a click on \"?\" showed no Help ("
            << x.keepScreenshot(QStringLiteral("no-help")).toStdString() << ")";
        const std::optional<QRect> panel = x.windowGeometry(shown.first());
        ASSERT_TRUE(panel);
        const std::string where = "panel " + std::to_string(panel->x()) + ", " + std::to_string(panel->y()) +
                                  " " + std::to_string(panel->width()) + "x" +
                                  std::to_string(panel->height()) + ", button " + std::to_string(button.x()) +
                                  ", " + std::to_string(button.y()) + " (" +
                                  XSession::keep(x.screenshot(QStringLiteral("root")),
                                                 QStringLiteral("help-%1").arg(screen.height()))
                                      .toStdString() +
                                  ")";
        EXPECT_GT(panel->top(), button.bottom()) << where;
        EXPECT_LE(panel->top(), button.bottom() + 12) << where;
        EXPECT_EQ(panel->right(), button.right()) << where;
        EXPECT_LE(panel->bottom(), screen.height() - 1) << where;
        EXPECT_GE(panel->left(), 0) << where;

        // A second click on the button closes the panel; a third opens it again.
        x.click(buttonInWindow);
        EXPECT_TRUE(XSession::waitFor([&] { return panels().isEmpty(); }, uiTimeoutMs))
            << "a second click on \"?\" left Help open";
        x.click(buttonInWindow);
        EXPECT_TRUE(XSession::waitFor([&] { return panels().size() == 1; }, uiTimeoutMs))
            << "a third click on \"?\" showed no Help";
        x.keys({QStringLiteral("Escape")});
        ASSERT_TRUE(XSession::waitFor([&] { return panels().isEmpty(); }, uiTimeoutMs));
        if (screen.height() > 768) continue;

        // From the keyboard the panel takes the keys: Page Down and Ctrl+End show more of it, Ctrl+Home
        // its start again.
        x.keys({QStringLiteral("ctrl+question")});
        ASSERT_TRUE(XSession::waitFor([&] { return (shown = panels()).size() == 1; }, uiTimeoutMs));
        QThread::msleep(300);
        const QImage top = x.screenshot(shown.first());
        const auto changes = [&](const QImage& from) {
            return XSession::waitFor([&] { return x.screenshot(shown.first()) != from; }, 5'000);
        };
        // Each key from the start shows more of it; Ctrl+Home goes back there.
        for (const QString& key : {QStringLiteral("Next"), QStringLiteral("space"), QStringLiteral("Down"),
                                   QStringLiteral("ctrl+End")}) {
            x.keys({key});
            EXPECT_TRUE(changes(top))
                << key.toStdString() << " did not scroll Help ("
                << XSession::keep(top, QStringLiteral("help-unscrolled")).toStdString() << ")";
            x.keys({QStringLiteral("ctrl+Home")});
            EXPECT_TRUE(XSession::waitFor([&] { return x.screenshot(shown.first()) == top; }, 5'000))
                << "Ctrl+Home did not scroll Help back to its start after " << key.toStdString();
        }
        EXPECT_EQ(panels().size(), 1);
    }
}

} // namespace
} // namespace keyboard_desktop
