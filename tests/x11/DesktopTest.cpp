// The real program on a real X server with a real window manager, driven by X key and mouse events.
// Positions are window coordinates of the default 749-wide window at the default text size with the
// drawer open; each step checks its effect on disk, so a position that misses fails loudly.
#include "DesktopFixture.h"
#include "SmallDisk.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <unistd.h>

namespace {

const QString sheet1 = QStringLiteral("11111111-1111-4111-8111-111111111111");
const QString sheet2 = QStringLiteral("22222222-2222-4222-8222-222222222222");
const QString folder1 = QStringLiteral("33333333-3333-4333-8333-333333333333");
const QString sheet3 = QStringLiteral("44444444-4444-4444-8444-444444444444");

// Drawer rows: the first row of a plain list, the row below it.
constexpr QPoint firstDrawerRow{60, 104};
constexpr QRect thirdDrawerRow{8, 152, 184, 32};
// "Sheet 2" under a collapsed folder holding the open sheet, a "Folders" and a "Sheets" heading.
constexpr QPoint sheetBelowCollapsedFolder{60, 240};
// Empty space in the editor, well below a few lines of text: a click there puts the caret at the end.
constexpr QPoint editorBelowText{380, 420};
// The result of the first line ("5"), right-aligned in the results column.
constexpr QPoint firstResult{727, 71};
// The menu bar's "Edit", and the height of the first two items of its menu (Undo and Redo).
constexpr QPoint editMenuTitle{105, 8};
constexpr int disabledMenuRows = 40;
// The wordmark, centred in the default window's title strip, 14 below the menu bar.
constexpr int wordmarkX = 374, wordmarkBelowBar = 14;
// The sheet's area, away from the title strip, the drawer and the status row.
constexpr QRect sheetArea{250, 110, 450, 300};

class Desktop : public DesktopFixture {
protected:
    void rightClickForMenu(QPoint point) {
        x.click(point, 3);
        waitForMenus(1, "no context menu opened");
    }

    void closeMenuWith(const QStringList& keys) {
        x.keys(keys);
        waitForMenus(0, "the context menu stayed open");
    }

    // Every line of the sheet shown is as tall as every other.
    void expectEvenPitch(int lines, const char* what) {
        const QImage shot = x.screenshot();
        ASSERT_FALSE(shot.isNull()) << "no screenshot";
        const std::vector<int> baselines = numberBaselines(shot);
        std::map<int, int> pitches;
        QStringList all;
        for (size_t i = 1; i < baselines.size(); ++i) {
            const int pitch = baselines[i] - baselines[i - 1];
            ++pitches[pitch];
            all << QString::number(pitch);
        }
        // Digits differ by a pixel of antialiasing at their feet; a lost line spacing costs several.
        const bool even = !pitches.empty() && pitches.rbegin()->first - pitches.begin()->first <= 1;
        if (int(baselines.size()) == lines && even) return;
        const std::string kept = DesktopFixture::shot(what);
        EXPECT_EQ(int(baselines.size()), lines) << what << ": line numbers found in " << kept;
        EXPECT_TRUE(even) << what << ": line pitches " << all.join(u' ').toStdString() << " (" << kept << ")";
    }

    // The share of pixels in a rectangle of two screenshots that differ clearly.
    static double changedShare(const QImage& a, const QImage& b, const QRect& rect) {
        if (a.isNull() || b.isNull()) return 0;
        const QRect r = rect.intersected(a.rect()).intersected(b.rect());
        if (r.isEmpty()) return 0;
        qint64 changed = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int xx = r.left(); xx <= r.right(); ++xx) {
                const QRgb p = a.pixel(xx, y), q = b.pixel(xx, y);
                const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                        std::abs(qBlue(p) - qBlue(q))});
                if (d > 8) ++changed;
            }
        return double(changed) / double(qint64(r.width()) * r.height());
    }
};

TEST_F(Desktop, ReturnOnEmptyLinesKeepsEveryLineFeedAndThePitch) {
    x.seed({{sheet1, QStringLiteral("Sheet 1"), QString()},
            {sheet2, QStringLiteral("Sheet 2"), QStringLiteral("2\n")}},
           {}, sheet1);
    ASSERT_NO_FATAL_FAILURE(launch());

    // Right after launch the caret is on the empty sheet's only line.
    x.keys({QStringLiteral("Return")});
    x.type(QStringLiteral("1"));
    x.keys({QStringLiteral("Return"), QStringLiteral("Return")});
    x.type(QStringLiteral("2"));
    x.keys({QStringLiteral("Return")});
    x.type(QStringLiteral("3"));
    x.keys({QStringLiteral("Return"), QStringLiteral("Return"), QStringLiteral("Return")});
    x.type(QStringLiteral("4"));
    expectSheet(sheet1, QStringLiteral("\n1\n\n2\n3\n\n\n4"), "after launch");
    expectEvenPitch(8, "pitch after launch");

    // Switching sheets puts the caret at the end: on the empty line after "2".
    x.click(secondDrawerRow);
    ASSERT_TRUE(XSession::waitFor([this] { return x.selectedId() == sheet2; }, uiTimeoutMs))
        << "the click on the second drawer row did not open Sheet 2";
    x.click(editorBelowText);
    x.keys({QStringLiteral("Return")});
    x.type(QStringLiteral("5"));
    expectSheet(sheet2, QStringLiteral("2\n\n5"), "after switching");
    expectEvenPitch(3, "pitch after switching");

    // A new sheet: its name is edited in place first; Escape keeps the name and returns to the sheet.
    const std::optional<QString> created = newSheet("new sheet");
    ASSERT_TRUE(created);
    x.keys({QStringLiteral("Escape")});
    x.keys({QStringLiteral("Return"), QStringLiteral("Return")});
    x.type(QStringLiteral("6"));
    x.keys({QStringLiteral("Return")});
    x.type(QStringLiteral("7"));
    expectSheet(*created, QStringLiteral("\n\n6\n7"), "new sheet");
    expectEvenPitch(4, "pitch on a new sheet");
}

TEST_F(Desktop, RightClickOnADrawerRowKeepsTheOpenSheet) {
    x.seed({{sheet1, QStringLiteral("Sheet 1"), QStringLiteral("first")},
            {sheet2, QStringLiteral("Sheet 2"), QStringLiteral("second")}},
           {}, sheet1);
    ASSERT_NO_FATAL_FAILURE(launch());

    rightClickForMenu(secondDrawerRow);
    closeMenuWith({QStringLiteral("Escape")});
    // Typing goes to the sheet the notebook shows.
    x.click(editorBelowText);
    x.keys({QStringLiteral("ctrl+End")});
    x.type(QStringLiteral("x"));
    expectSheet(sheet1, QStringLiteral("firstx"), "the open sheet");
    EXPECT_EQ(x.sheetText(sheet2).value_or("<none>").toStdString(), "second");
    EXPECT_EQ(x.selectedId().value_or("<none>").toStdString(), sheet1.toStdString());
}

TEST_F(Desktop, RightClickBelowACollapsedFolderOpensTheSheetsMenu) {
    x.seed({{sheet1, QStringLiteral("Sheet 1"), QStringLiteral("first"), folder1},
            {sheet2, QStringLiteral("Sheet 2"), QStringLiteral("second")}},
           {{folder1, QStringLiteral("Folder 1"), true}}, sheet1);
    ASSERT_NO_FATAL_FAILURE(launch());

    // The sheet's menu starts with "Pin"; the menu of empty space would start with "New Sheet".
    rightClickForMenu(sheetBelowCollapsedFolder);
    closeMenuWith({QStringLiteral("Down"), QStringLiteral("Return")});
    const bool pinned =
        XSession::waitFor([this] { return page(sheet2)[QStringLiteral("pinned")].toBool(); }, uiTimeoutMs);
    EXPECT_TRUE(pinned) << "the first item of the menu did not pin Sheet 2; pages.json: " << library();
    EXPECT_EQ(x.index().value(QStringLiteral("pages")).toArray().size(), 2) << "a sheet was made";
    EXPECT_EQ(x.selectedId().value_or("<none>").toStdString(), sheet1.toStdString());
}

TEST_F(Desktop, CtrlShiftArrowsMoveLinesUnderTheWindowManager) {
    x.seed({{sheet1, QStringLiteral("Sheet 1"), QStringLiteral("alpha\nbeta")}}, {}, sheet1);
    ASSERT_NO_FATAL_FAILURE(launch());
    // The caret starts at the end, on "beta".
    x.keys({QStringLiteral("ctrl+shift+Up")});
    expectSheet(sheet1, QStringLiteral("beta\nalpha"), "moved up");
    x.keys({QStringLiteral("ctrl+shift+Down")});
    expectSheet(sheet1, QStringLiteral("alpha\nbeta"), "moved down");
}

TEST_F(Desktop, RightClickOnAResultCopiesItOrInsertsAReference) {
    x.seed({{sheet1, QStringLiteral("Sheet 1"), QStringLiteral("2 + 3\n")}}, {}, sheet1);
    ASSERT_NO_FATAL_FAILURE(launch());
    // The caret stays on the empty second line throughout.
    rightClickForMenu(firstResult);
    closeMenuWith({QStringLiteral("Down"), QStringLiteral("Return")}); // "Copy Result"
    x.keys({QStringLiteral("ctrl+v")});
    expectSheet(sheet1, QStringLiteral("2 + 3\n5"), "copied result pasted");

    rightClickForMenu(firstResult);
    closeMenuWith(
        {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")}); // "Insert Reference"
    const bool inserted = XSession::waitFor(
        [this] {
            const auto text = x.sheetText(sheet1);
            return text && text->startsWith(QStringLiteral("2 + 3\n5")) &&
                   text->contains(QStringLiteral("line1"));
        },
        saveTimeoutMs);
    EXPECT_TRUE(inserted) << "no reference to line 1: \"" << escaped(x.sheetText(sheet1).value_or(""))
                          << "\"";
}

// A result's menu at the screen's right edge, where a maximised or tiled window reaches: it opens whole,
// as wide as away from the edge, flipped to the left of the pointer.
TEST_F(Desktop, AResultsMenuAtTheScreensRightEdgeOpensWholeLeftOfThePointer) {
    x.seed({{sheet1, QStringLiteral("Sheet 1"), QStringLiteral("2 + 3\n")}}, {}, sheet1);
    ASSERT_NO_FATAL_FAILURE(launch());
    const auto menuGeometry = [&] {
        const QStringList menus = x.openMenus();
        return menus.size() == 1 ? x.windowGeometry(menus.first()) : std::nullopt;
    };
    rightClickForMenu(firstResult);
    const auto away = menuGeometry();
    ASSERT_TRUE(away);
    closeMenuWith({QStringLiteral("Escape")});

    const auto extents = x.frameExtents(x.window()).value_or(QMargins());
    const int left = x.screenSize().width() - 749 - extents.right();
    x.xdotool({QStringLiteral("windowmove"), x.window(), QString::number(left), QStringLiteral("100")});
    ASSERT_TRUE(XSession::waitFor(
        [&] {
            const auto g = x.windowGeometry(x.window());
            return g && g->right() + 1 + extents.right() >= x.screenSize().width() - 2;
        },
        uiTimeoutMs))
        << "the window did not reach the right edge (" << shot("right-edge") << ")";
    const QRect window = x.windowGeometry(x.window()).value_or(QRect());
    rightClickForMenu(firstResult);
    const auto atEdge = menuGeometry();
    ASSERT_TRUE(atEdge);
    const int pointerX = window.x() + firstResult.x();
    const std::string kept = shot("menu-at-edge");
    EXPECT_EQ(atEdge->size(), away->size()) << kept;
    EXPECT_LE(atEdge->right(), pointerX) << "not left of the pointer at " << pointerX << " " << kept;
    EXPECT_LE(atEdge->right(), x.screenSize().width() - 1) << kept;
    closeMenuWith({QStringLiteral("Escape")});
}

// A window of the program asks for dark decorations both ways window managers read: mutter's
// _GTK_THEME_VARIANT, and KWin's colour scheme, a file whose title bar colours are the program's dark ones.
void expectDarkDecorations(XSession& x, const QString& id) {
    EXPECT_EQ(x.windowProperty(id, QStringLiteral("_GTK_THEME_VARIANT")).toStdString(),
              "_GTK_THEME_VARIANT(UTF8_STRING) = \"dark\"");
    const QString scheme = x.windowProperty(id, QStringLiteral("_KDE_NET_WM_COLOR_SCHEME"));
    const QRegularExpressionMatch path =
        QRegularExpression(QStringLiteral("_KDE_NET_WM_COLOR_SCHEME\\(STRING\\) = \"(/[^\"]+)\""))
            .match(scheme);
    ASSERT_TRUE(path.hasMatch()) << scheme.toStdString();
    QFile file(path.captured(1));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.captured(1).toStdString();
    const QString text = QString::fromUtf8(file.readAll());
    for (const char* key : {"activeBackground", "inactiveBackground"}) {
        const QRegularExpressionMatch colour =
            QRegularExpression(
                QStringLiteral("\\[WM\\][^\\[]*\\b%1=(\\d+),(\\d+),(\\d+)").arg(QLatin1String(key)))
                .match(text);
        ASSERT_TRUE(colour.hasMatch()) << key << " in " << text.toStdString();
        EXPECT_LT(qGray(colour.captured(1).toInt(), colour.captured(2).toInt(), colour.captured(3).toInt()),
                  60)
            << key;
    }
}

// The window asks for the dark title bar where the window manager reads the request (mutter, KWin), and
// asks again when a later start shows it after a close (the platform's window is then a new one).
TEST_F(Desktop, TheWindowAsksForTheDarkTitleBar) {
    ASSERT_NO_FATAL_FAILURE(launch());
    expectDarkDecorations(x, x.window());

    const auto shown = [&] { return x.windowsNamed(QStringLiteral("^VEXIL$")); };
    x.keys({QStringLiteral("alt+F4")});
    ASSERT_TRUE(XSession::waitFor([&] { return shown().isEmpty(); }, uiTimeoutMs))
        << "the window did not close (" << shot("closed") << ")";
    int exitCode = -1;
    ASSERT_TRUE(x.runToEnd({}, 30'000, &exitCode).has_value());
    EXPECT_EQ(exitCode, 0) << x.vexilOutput().toStdString();
    QStringList again;
    ASSERT_TRUE(XSession::waitFor(
        [&] {
            again = shown();
            return again.size() == 1;
        },
        uiTimeoutMs))
        << "a later start did not show the window (" << shot("shown-again") << ")";
    expectDarkDecorations(x, again.first());
}

TEST_F(Desktop, ContentSizeFlatDisabledItemsAndFixedDialogs) {
    ASSERT_NO_FATAL_FAILURE(launch());
    // The notebook's content below the menu bar is the default 749 by 516.
    const auto size = x.windowSize(x.window());
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width(), 749);
    EXPECT_GT(size->height(), 516 + 10) << "the menu bar takes its height from the content";
    EXPECT_LT(size->height(), 516 + 50);

    // On an empty sheet the Edit menu opens with Undo and Redo disabled: drawn once, dimmed, never etched
    // with a light copy.
    x.click(editMenuTitle);
    QStringList menus;
    ASSERT_TRUE(XSession::waitFor([&] { return (menus = x.openMenus()).size() == 1; }, uiTimeoutMs))
        << "no Edit menu";
    const QImage menu = x.screenshot(menus.first());
    ASSERT_FALSE(menu.isNull());
    int brightest = 0;
    for (int y = 0; y < std::min(disabledMenuRows, menu.height()); ++y)
        for (int xx = 0; xx < menu.width(); ++xx)
            brightest = std::max(brightest, qGray(menu.pixel(xx, y)));
    EXPECT_LT(brightest, 170) << "disabled items drawn bright ("
                              << x.keepScreenshot("edit-menu").toStdString() << ")";
    x.keys({QStringLiteral("Escape")});
    ASSERT_TRUE(XSession::waitFor([&] { return x.openMenus().isEmpty(); }, uiTimeoutMs));

    x.keys({QStringLiteral("ctrl+comma")});
    QStringList settings;
    ASSERT_TRUE(XSession::waitFor(
        [&] { return (settings = x.windowsNamed(QStringLiteral("^Settings$"))).size() == 1; }, uiTimeoutMs))
        << "Ctrl+, showed no Settings window";
    // The About window comes from the first item of the application menu.
    x.click({27, 8});
    ASSERT_TRUE(XSession::waitFor([this] { return x.openMenus().size() == 1; }, uiTimeoutMs))
        << "no application menu";
    x.keys({QStringLiteral("Down"), QStringLiteral("Return")});
    QStringList about;
    ASSERT_TRUE(XSession::waitFor(
        [&] { return (about = x.windowsNamed(QStringLiteral("^About VEXIL$"))).size() == 1; }, uiTimeoutMs))
        << "no About window";

    for (const QString& id : {settings.first(), about.first()}) {
        const QString name = x.windowProperty(id, QStringLiteral("WM_NAME"));
        SCOPED_TRACE(name.toStdString());
        expectDarkDecorations(x, id);
        EXPECT_TRUE(x.windowProperty(id, QStringLiteral("_NET_WM_WINDOW_TYPE"))
                        .contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG")));
        const QString actions = x.windowProperty(id, QStringLiteral("_NET_WM_ALLOWED_ACTIONS"));
        EXPECT_TRUE(actions.contains(QStringLiteral("_NET_WM_ACTION_CLOSE"))) << actions.toStdString();
        EXPECT_FALSE(actions.contains(QStringLiteral("MAXIMIZE"))) << actions.toStdString();
        // The size is the program's to fix: the smallest and largest size it gives are one.
        const QString hints = x.windowProperty(id, QStringLiteral("WM_NORMAL_HINTS"));
        const QRegularExpression minimum(QStringLiteral("minimum size: (\\d+ by \\d+)"));
        const QRegularExpression maximum(QStringLiteral("maximum size: (\\d+ by \\d+)"));
        EXPECT_EQ(minimum.match(hints).captured(1), maximum.match(hints).captured(1)) << hints.toStdString();
        EXPECT_FALSE(minimum.match(hints).captured(1).isEmpty()) << hints.toStdString();
        // IceWM offers a resize to every window and then keeps to the hints; openbox and xfwm4 leave it out.
        if (XSession::windowManager() != QLatin1String("icewm")) {
            EXPECT_FALSE(actions.contains(QStringLiteral("_NET_WM_ACTION_RESIZE"))) << actions.toStdString();
        }
    }
}

TEST_F(Desktop, ShortcutSelfTestPassesUnderTheWindowManager) {
    int exitCode = -1;
    const std::optional<QString> output =
        x.runToEnd({QStringLiteral("--shortcut-check")}, 240'000, &exitCode);
    ASSERT_TRUE(output) << "--shortcut-check did not end within four minutes";
    const QStringList failures =
        output->split(u'\n').filter(QRegularExpression(QStringLiteral("^(FAIL|FOCUS_UNAVAILABLE)")));
    EXPECT_TRUE(output->contains(QStringLiteral("\nSHORTCUTS_OK\n")))
        << failures.join(u'\n').toStdString() << "\n"
        << output->toStdString();
    EXPECT_EQ(exitCode, 0);
}

TEST_F(Desktop, TermOnAFullDiskKeepsTheTextForTheNextStart) {
    if (::geteuid() != 0) GTEST_SKIP() << "a full disk needs a tmpfs, which only root can mount";
    SmallDisk disk(x.dataDir());
    ASSERT_TRUE(disk.mounted()) << "mounting a tmpfs as root failed: " << disk.error();
    x.seed({{sheet1, QStringLiteral("Sheet 1"), QStringLiteral("start")}}, {}, sheet1);
    ASSERT_NO_FATAL_FAILURE(launch());
    disk.fill();
    const QString typed = QStringLiteral(" 12 + 34 on a full disk");
    x.type(typed);
    x.sendTerm();
    EXPECT_TRUE(x.waitForExit(30'000)) << "vexil did not end by itself after SIGTERM";
    EXPECT_EQ(x.sheetText(sheet1).value_or("<none>").toStdString(), "start") << "the old file stays whole";
    const QString kept =
        x.scratchPath(QStringLiteral("home/.local/state/Vexil/recovery-") + sheet1 + QStringLiteral(".txt"));
    EXPECT_TRUE(x.vexilOutput().contains(kept)) << "its path is told:\n" << x.vexilOutput().toStdString();
    ASSERT_TRUE(QFile::exists(kept)) << x.vexilOutput().toStdString();

    disk.free();
    ASSERT_NO_FATAL_FAILURE(launch());
    std::optional<QString> recovered;
    for (const QJsonValue& page : x.index().value(QStringLiteral("pages")).toArray())
        if (page[QStringLiteral("name")] == QStringLiteral("Sheet 1 (recovered)"))
            recovered = page[QStringLiteral("id")].toString();
    ASSERT_TRUE(recovered) << QJsonDocument(x.index()).toJson().toStdString();
    EXPECT_EQ(x.sheetText(*recovered).value_or("<none>").toStdString(),
              (QStringLiteral("start") + typed).toStdString());
    EXPECT_FALSE(QFile::exists(kept)) << "the recovery file is removed once its sheet is saved";
}

TEST_F(Desktop, TermRightAfterTypingKeepsEveryCharacter) {
    x.seed({{sheet1, QStringLiteral("Sheet 1"), QStringLiteral("start")}}, {}, sheet1);
    ASSERT_NO_FATAL_FAILURE(launch());
    const QString typed = QStringLiteral(" 12 + 34 quick brown fox");
    x.type(typed);
    // The signal follows the last key at once, long before the half-second save.
    QElapsedTimer sinceLastKey;
    sinceLastKey.start();
    x.sendTerm();
    EXPECT_LT(sinceLastKey.elapsed(), 100);
    EXPECT_TRUE(x.waitForExit(30'000)) << "vexil did not end by itself after SIGTERM";

    ASSERT_NO_FATAL_FAILURE(launch());
    EXPECT_EQ(x.sheetText(sheet1).value_or("<none>").toStdString(),
              (QStringLiteral("start") + typed).toStdString());
    x.keys({QStringLiteral("ctrl+End")});
    x.type(QStringLiteral("!"));
    expectSheet(sheet1, QStringLiteral("start") + typed + u'!', "after the restart");
}

// One Ctrl+Z takes back one step: the words typed on a line, then the line feed before them.
TEST_F(Desktop, UndoTakesBackOneLineAndOneLineFeedAtATime) {
    x.seed({{sheet1, QStringLiteral("Sheet 1"), QString()}}, {}, sheet1);
    ASSERT_NO_FATAL_FAILURE(launch());
    const QStringList lines{QStringLiteral("Rent: $1,450"), QStringLiteral("Food: $420"),
                            QStringLiteral("Power: $135"), QStringLiteral("total")};
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) x.keys({QStringLiteral("Return")});
        x.type(lines[i]);
    }
    QString expected = lines.join(u'\n');
    expectSheet(sheet1, expected, "typed");
    // Each undo, as the file on disk shows it half a second later.
    while (!expected.isEmpty()) {
        if (expected.endsWith(u'\n'))
            expected.chop(1);
        else
            expected = expected.left(expected.lastIndexOf(u'\n') + 1);
        x.keys({QStringLiteral("ctrl+z")});
        const std::string step = "after undo to \"" + escaped(expected) + "\"";
        expectSheet(sheet1, expected, step.c_str());
        if (HasFailure()) return;
    }
    // Redo brings the first line back.
    x.keys({QStringLiteral("ctrl+shift+z")});
    expectSheet(sheet1, lines.first(), "after redo");
}

// Where the window manager keeps Alt+click for itself, a right-click on the wordmark opens the game.
TEST_F(Desktop, RightClickOnTheWordmarkOpensTheGame) {
    x.seed({{sheet1, QStringLiteral("Sheet 1"), QStringLiteral("start")}}, {}, sheet1);
    ASSERT_NO_FATAL_FAILURE(launch());
    const auto size = x.windowSize(x.window());
    ASSERT_TRUE(size);
    const int barHeight = size->height() - 516;
    const QImage before = x.screenshot();
    x.click({wordmarkX, barHeight + wordmarkBelowBar}, 3);
    const bool covered =
        XSession::waitFor([&] { return changedShare(before, x.screenshot(), sheetArea) > 0.2; }, uiTimeoutMs);
    EXPECT_TRUE(covered) << "the game did not cover the sheet (" << x.keepScreenshot("no-game").toStdString()
                         << ")";
    // The game takes the keys until Escape closes it; then they reach the sheet again.
    x.type(QStringLiteral("xyz"));
    x.keys({QStringLiteral("Escape")});
    x.type(QStringLiteral("!"));
    expectSheet(sheet1, QStringLiteral("start!"), "after the game");
}

// Up and Down in the drawer show each sheet and keep the keys in the drawer; Return or Tab goes on into
// the sheet shown.
TEST_F(Desktop, ArrowKeysBrowseTheDrawerAndReturnOrTabEntersTheSheet) {
    x.seed({{sheet1, QStringLiteral("Sheet 1"), QStringLiteral("first")},
            {sheet2, QStringLiteral("Sheet 2"), QStringLiteral("second")},
            {sheet3, QStringLiteral("Sheet 3"), QStringLiteral("third")}},
           {}, sheet1);
    ASSERT_NO_FATAL_FAILURE(launch());
    x.keys({QStringLiteral("ctrl+alt+f"), QStringLiteral("Down"), QStringLiteral("Down")});
    ASSERT_TRUE(XSession::waitFor([this] { return x.selectedId() == sheet2; }, uiTimeoutMs))
        << "Down in the drawer did not show Sheet 2";
    x.keys({QStringLiteral("Down")});
    ASSERT_TRUE(XSession::waitFor([this] { return x.selectedId() == sheet3; }, uiTimeoutMs))
        << "a second Down did not show Sheet 3";
    const QImage browsing = x.screenshot();
    x.type(QStringLiteral("x"));
    x.keys({QStringLiteral("Return")});
    x.type(QStringLiteral("!"));
    expectSheet(sheet3, QStringLiteral("third!"), "Return into Sheet 3");
    // The row had a focus drawn on it while the drawer held the keys; the highlight alone stays.
    EXPECT_GT(changedShare(browsing, x.screenshot(), thirdDrawerRow), 0.03)
        << "no focus drawn on the row (" << x.keepScreenshot("row-focus").toStdString() << ")";
    EXPECT_EQ(x.sheetText(sheet2).value_or("<none>").toStdString(), "second");

    x.keys({QStringLiteral("ctrl+alt+f"), QStringLiteral("Down"), QStringLiteral("Up")});
    ASSERT_TRUE(XSession::waitFor([this] { return x.selectedId() == sheet2; }, uiTimeoutMs))
        << "Up in the drawer did not show Sheet 2";
    x.keys({QStringLiteral("Tab")});
    x.type(QStringLiteral("?"));
    expectSheet(sheet2, QStringLiteral("second?"), "Tab into Sheet 2");
    EXPECT_EQ(x.sheetText(sheet3).value_or("<none>").toStdString(), "third!");
}

// Opened from the keyboard, the Edit menu acts on the sheet that had the focus.
TEST_F(Desktop, EditMenuFromTheKeyboardUndoesInTheSheet) {
    x.seed({{sheet1, QStringLiteral("Sheet 1"), QStringLiteral("1 + 1")}}, {}, sheet1);
    ASSERT_NO_FATAL_FAILURE(launch());
    x.type(QStringLiteral("0"));
    expectSheet(sheet1, QStringLiteral("1 + 10"), "typed");
    // F10 opens the first menu; Right twice goes on to Edit, whose first item is Undo.
    x.keys({QStringLiteral("F10")});
    x.keys({QStringLiteral("Right"), QStringLiteral("Right")});
    ASSERT_TRUE(XSession::waitFor([this] { return x.openMenus().size() == 1; }, uiTimeoutMs))
        << "no menu open (" << x.keepScreenshot("no-menu").toStdString() << ")";
    x.keys({QStringLiteral("Return")});
    expectSheet(sheet1, QStringLiteral("1 + 1"), "Undo from the keyboard's Edit menu");
}

TEST_F(Desktop, ABigSheetOpensAndTakesWhatIsTypedAtItsEnd) {
    const QString text = bigSheet();
    x.seed({{sheet1, QStringLiteral("Sheet 1"), text}}, {}, sheet1);
    ASSERT_NO_FATAL_FAILURE(launch());
    // At once, while the sheet may still be laid out below the window: the key still lands at the end.
    x.type(QStringLiteral("!"));
    expectSheet(sheet1, text + u'!', "typed after opening a big sheet");
}

} // namespace

// On a scaled desktop the window, with its frame, fits the screen and keeps its minimum size.
TEST(DesktopScaled, WindowFitsAScaledScreen) {
    struct Case {
        QSize screen;
        const char* scale;
        int factor2; // twice the scale
    };
    for (const Case& c : {Case{{1366, 768}, "1.5", 3}, Case{{1920, 1080}, "2", 4}}) {
        SCOPED_TRACE(c.scale);
        XSession x(c.screen);
        x.setEnvironment(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(c.scale));
        const QString started = x.start();
        ASSERT_TRUE(started.isEmpty()) << started.toStdString();
        const QString launched = x.launch();
        ASSERT_TRUE(launched.isEmpty()) << launched.toStdString();
        const QRect screen(QPoint(0, 0), x.screenSize());
        QRect frame, client;
        const bool fits = XSession::waitFor(
            [&] {
                const auto geometry = x.windowGeometry(x.window());
                const auto extents = x.frameExtents(x.window());
                if (!geometry || !extents) return false;
                client = *geometry;
                frame = client.marginsAdded(*extents);
                return screen.contains(frame);
            },
            15'000);
        EXPECT_TRUE(fits)
            << "the window's frame is " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
            << frame.height() << " (client " << client.x() << "," << client.y() << " " << client.width()
            << "x" << client.height() << ") on a " << screen.width() << "x" << screen.height() << " screen ("
            << x.keepScreenshot(QStringLiteral("scaled-") + QString::fromLatin1(c.scale)).toStdString()
            << ")";
        EXPECT_GE(client.width(), 600 * c.factor2 / 2) << "narrower than the minimum";
        EXPECT_GE(client.height(), 360 * c.factor2 / 2) << "lower than the minimum";
    }
}
