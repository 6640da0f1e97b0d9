// The drawer under a real X server and window manager: pointer drags with press, moves and release, a
// real double-click, the arrow keys, Shift+F10 and quitting, each checked in pages.json or a sheet's file.
// Positions are window coordinates of the default window: the drawer's list starts 88 pixels down, and
// each row takes its height plus 2 (a sheet 32, a folder 28, a section title 42, the "Pinned" heading 26).
#include "DesktopFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

// Named: the X tests are compiled as one unit, where file-local names of the files would meet.
namespace drawer_desktop {

const QString alpha = QStringLiteral("a1111111-1111-4111-8111-111111111111");
const QString beta = QStringLiteral("b2222222-2222-4222-8222-222222222222");
const QString gamma = QStringLiteral("c3333333-3333-4333-8333-333333333333");
const QString delta = QStringLiteral("d4444444-4444-4444-8444-444444444444");
const QString epsilon = QStringLiteral("e5555555-5555-4555-8555-555555555555");
const QString folder1 = QStringLiteral("f1111111-1111-4111-8111-111111111111");
const QString folder2 = QStringLiteral("f2222222-2222-4222-8222-222222222222");

// Long enough for a step that should change nothing to have shown its effect.
constexpr int settleMs = 1'500;

constexpr int listTop = 88;
constexpr int rowX = 60;

// A folder row is taller while it is collapsed over the open sheet, which it names on a second line.
enum class Kind { Sheet, Folder, FolderWithOpenSheet, Section, Pinned };

int rowHeight(Kind kind) {
    switch (kind) {
    case Kind::Sheet:
        return 32;
    case Kind::Folder:
        return 28;
    case Kind::FolderWithOpenSheet:
        return 52;
    case Kind::Section:
        return 42;
    case Kind::Pinned:
        return 26;
    }
    return 32;
}

// The vertical centre of row `index` of a list whose rows are of these kinds (sheets after them).
int rowCentre(const QList<Kind>& rows, int index) {
    int top = listTop;
    for (int i = 0; i < index; ++i)
        top += rowHeight(rows.value(i, Kind::Sheet));
    return top + rowHeight(rows.value(index, Kind::Sheet)) / 2;
}

class DrawerDesktop : public DesktopFixture {
protected:
    // Two folders, F1 {Alpha, Beta} and F2 {Gamma}, and two loose sheets, Delta and Epsilon, whose texts
    // are their names in lower case; Delta is open unless told.
    void seedFolders(bool secondCollapsed = false, const QString& open = delta) {
        x.seed({{alpha, QStringLiteral("Alpha"), QStringLiteral("alpha"), folder1},
                {beta, QStringLiteral("Beta"), QStringLiteral("beta"), folder1},
                {gamma, QStringLiteral("Gamma"), QStringLiteral("gamma"), folder2},
                {delta, QStringLiteral("Delta"), QStringLiteral("delta")},
                {epsilon, QStringLiteral("Epsilon"), QStringLiteral("epsilon")}},
               {{folder1, QStringLiteral("F1"), false}, {folder2, QStringLiteral("F2"), secondCollapsed}},
               open);
    }

    // Marks sheets pinned in the seeded library, before launch.
    void pinBeforeLaunch(const QStringList& ids) {
        QJsonObject root = x.index();
        QJsonArray pages = root.value(QStringLiteral("pages")).toArray();
        for (qsizetype i = 0; i < pages.size(); ++i) {
            QJsonObject page = pages[i].toObject();
            if (ids.contains(page.value(QStringLiteral("id")).toString()))
                page.insert(QStringLiteral("pinned"), true);
            pages[i] = page;
        }
        root.insert(QStringLiteral("pages"), pages);
        QFile file(x.indexPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(root).toJson());
    }

    // The names of one list of the library, in order; sheets marked "*" when pinned.
    QStringList names(const QString& list) const {
        QStringList out;
        for (const QJsonValue& value : x.index().value(list).toArray())
            out << value[QStringLiteral("name")].toString() +
                       (value[QStringLiteral("pinned")].toBool() ? QStringLiteral("*") : QString());
        return out;
    }

    // A press, a few moves with pauses, and a release: a drag as a hand makes it.
    void drag(QPoint from, QPoint to) {
        const QString w = x.window();
        const auto move = [&](QPoint p) {
            return QStringList{
                QStringLiteral("mousemove"), QStringLiteral("--window"), w,
                QString::number(p.x()),      QString::number(p.y()),     QStringLiteral("sleep"),
                QStringLiteral("0.15")};
        };
        QStringList steps = move(from);
        steps << QStringLiteral("mousedown") << QStringLiteral("1") << QStringLiteral("sleep")
              << QStringLiteral("0.2");
        for (int i = 1; i <= 6; ++i)
            steps << move(from + (to - from) * i / 6);
        steps << move(to) << QStringLiteral("mouseup") << QStringLiteral("1");
        x.xdotool(steps);
    }

    void doubleClick(QPoint point) {
        x.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), x.window(),
                   QString::number(point.x()), QString::number(point.y()), QStringLiteral("sleep"),
                   QStringLiteral("0.2"), QStringLiteral("click"), QStringLiteral("--repeat"),
                   QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("80"),
                   QStringLiteral("1")});
    }

    bool selects(const QString& id) {
        return XSession::waitFor([&] { return x.selectedId() == id; }, uiTimeoutMs);
    }
};

// A folder is dragged by its own row, whatever sheet is open; dropped where folders may not go it
// changes nothing.
TEST_F(DrawerDesktop, FoldersMoveByDraggingTheirRows) {
    seedFolders();
    ASSERT_NO_FATAL_FAILURE(launch());
    // Folders, F1, Alpha, Beta, F2, Gamma, Sheets, Delta (open), Epsilon.
    const QList<Kind> rows{Kind::Section, Kind::Folder,  Kind::Sheet, Kind::Sheet, Kind::Folder,
                           Kind::Sheet,   Kind::Section, Kind::Sheet, Kind::Sheet};
    drag({rowX, rowCentre(rows, 4)}, {rowX, rowCentre(rows, 1) - 10});
    const bool moved = XSession::waitFor(
        [&] {
            return names(QStringLiteral("groups")) == QStringList{QStringLiteral("F2"), QStringLiteral("F1")};
        },
        uiTimeoutMs);
    EXPECT_TRUE(moved) << "F2 dragged above F1 (" << shot("folder-above") << "):\n" << library();
    EXPECT_EQ(names(QStringLiteral("pages")).join(u' ').toStdString(), "Alpha Beta Gamma Delta Epsilon");
    EXPECT_EQ(x.selectedId().value_or("<none>").toStdString(), delta.toStdString());

    // Pinned, Epsilon, Folders, F2, Gamma, F1, Alpha, Beta, Sheets, Delta: F1 dragged onto the heading.
    x.sendTerm();
    ASSERT_TRUE(x.waitForExit(30'000));
    pinBeforeLaunch({epsilon});
    ASSERT_NO_FATAL_FAILURE(launch());
    const QList<Kind> pinned{Kind::Pinned, Kind::Sheet, Kind::Section, Kind::Folder,  Kind::Sheet,
                             Kind::Folder, Kind::Sheet, Kind::Sheet,   Kind::Section, Kind::Sheet};
    const QStringList sheetsBefore = names(QStringLiteral("pages"));
    drag({rowX, rowCentre(pinned, 5)}, {rowX, rowCentre(pinned, 0)});
    QThread::msleep(settleMs);
    EXPECT_EQ(names(QStringLiteral("groups")).join(u' ').toStdString(), "F2 F1")
        << "a folder dropped on the pinned block (" << shot("folder-on-pinned") << ")";
    EXPECT_EQ(names(QStringLiteral("pages")), sheetsBefore) << library();

    // With the open sheet inside a collapsed folder no row is selected; a folder still drags.
    x.click({rowX, rowCentre(pinned, 3)}); // collapses F2, which holds no open sheet
    ASSERT_TRUE(XSession::waitFor([&] { return folder(folder2)[QStringLiteral("collapsed")].toBool(); },
                                  uiTimeoutMs));
    // Pinned, Epsilon, Folders, F2 (collapsed), F1, Alpha, Beta, Sheets, Delta: F1 to the top of the folders.
    const QList<Kind> collapsed{Kind::Pinned, Kind::Sheet, Kind::Section, Kind::Folder, Kind::Folder,
                                Kind::Sheet,  Kind::Sheet, Kind::Section, Kind::Sheet};
    drag({rowX, rowCentre(collapsed, 4)}, {rowX, rowCentre(collapsed, 3) - 8});
    EXPECT_TRUE(XSession::waitFor(
        [&] {
            return names(QStringLiteral("groups")) == QStringList{QStringLiteral("F1"), QStringLiteral("F2")};
        },
        uiTimeoutMs))
        << "F1 dragged above F2 (" << shot("folder-above-collapsed") << "):\n"
        << library();
}

// Dragging a sheet that is not open still moves that sheet, and a folder drag shows no "Pinned" heading.
TEST_F(DrawerDesktop, ASheetDragCarriesThePressedSheet) {
    seedFolders();
    ASSERT_NO_FATAL_FAILURE(launch());
    const QList<Kind> rows{Kind::Section, Kind::Folder,  Kind::Sheet, Kind::Sheet, Kind::Folder,
                           Kind::Sheet,   Kind::Section, Kind::Sheet, Kind::Sheet};
    // Epsilon onto F2's row, where it was before the drag began: filed into F2. (The empty "Pinned"
    // heading a sheet's drag brings lies above the rows, out of sight until the list scrolls up.)
    drag({rowX, rowCentre(rows, 8)}, {rowX, rowCentre(rows, 4)});
    EXPECT_TRUE(
        XSession::waitFor([&] { return page(epsilon)[QStringLiteral("group")] == folder2; }, uiTimeoutMs))
        << "Epsilon dropped on F2 (" << shot("sheet-on-folder") << "):\n"
        << library();
    EXPECT_FALSE(page(delta).contains(QStringLiteral("group"))) << library();
}

// As a sheet's drag begins the rows stay where they are: the row under the pointer is still the one that
// was pressed, and every name in the list is drawn where it was.
TEST_F(DrawerDesktop, TheRowsStayUnderThePointerAsADragBegins) {
    seedFolders();
    ASSERT_NO_FATAL_FAILURE(launch());
    const QList<Kind> rows{Kind::Section, Kind::Folder,  Kind::Sheet, Kind::Sheet, Kind::Folder,
                           Kind::Sheet,   Kind::Section, Kind::Sheet, Kind::Sheet};
    // The names' column of the drawer, from the list's top to below its last row.
    const QRect names(16, listTop, 140, rowCentre(rows, 8) + 60 - listTop);
    const QString w = x.window();
    const auto at = [&](QPoint p) {
        return QStringList{QStringLiteral("mousemove"), QStringLiteral("--window"), w,
                           QString::number(p.x()),      QString::number(p.y()),     QStringLiteral("sleep"),
                           QStringLiteral("0.3")};
    };
    const QPoint pressed(rowX, rowCentre(rows, 7)); // Delta
    x.xdotool(at(pressed));
    const QImage before = x.screenshot();
    const std::vector<int> baselines = inkBottoms(before, names);
    ASSERT_GE(baselines.size(), 7U);
    // Pressed, and moved along the row far enough to start a drag.
    x.xdotool(QStringList{QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"),
                          QStringLiteral("0.2")} +
              at(pressed + QPoint(20, 0)) + at(pressed + QPoint(40, 0)));
    QThread::msleep(500);
    const QImage during = x.screenshot();
    const std::vector<int> now = inkBottoms(during, names);
    x.xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    std::string moved;
    for (const int y : baselines)
        if (std::find(now.begin(), now.end(), y) == now.end()) moved += " " + std::to_string(y);
    EXPECT_TRUE(moved.empty()) << "names no longer on their lines:" << moved << " ("
                               << XSession::keep(before, QStringLiteral("before-drag")).toStdString() << ", "
                               << XSession::keep(during, QStringLiteral("dragging")).toStdString() << ")";
    // Dropped on its own place: nothing changed.
    QThread::msleep(settleMs);
    EXPECT_FALSE(page(delta).contains(QStringLiteral("group"))) << library();
    EXPECT_FALSE(page(delta)[QStringLiteral("pinned")].toBool()) << library();
}

// A double-click on a folder row opens its name for editing and leaves the folder as it was, also where
// the first click changed the rows under the pointer (a collapsed folder holding the open sheet shows
// that sheet on a second line, which the opened folder's first sheet takes).
TEST_F(DrawerDesktop, DoubleClickOnAFolderRenamesIt) {
    seedFolders(true, gamma);
    ASSERT_NO_FATAL_FAILURE(launch());
    // Folders, F1, Alpha, Beta, F2 (collapsed, holding the open Gamma), Sheets, Delta, Epsilon.
    const QList<Kind> rows{Kind::Section, Kind::Folder, Kind::Sheet, Kind::Sheet, Kind::FolderWithOpenSheet};
    struct Case {
        QString id;
        int y;
        QString name;
        bool collapsed;
    };
    for (const Case& c : {Case{folder1, rowCentre(rows, 1), QStringLiteral("Renamed one"), false},
                          Case{folder2, rowCentre(rows, 4) + 12, QStringLiteral("Renamed two"), true}}) {
        SCOPED_TRACE(c.name.toStdString());
        doubleClick({rowX, c.y});
        x.type(c.name);
        x.keys({QStringLiteral("Return")});
        EXPECT_TRUE(
            XSession::waitFor([&] { return folder(c.id)[QStringLiteral("name")] == c.name; }, uiTimeoutMs))
            << shot("double-click") << "\n"
            << library();
        EXPECT_EQ(folder(c.id)[QStringLiteral("collapsed")].toBool(), c.collapsed) << library();
    }
    // Return ends the edit in the sheet.
    x.type(QStringLiteral("!"));
    expectSheet(gamma, QStringLiteral("gamma!"), "typed-after-the-renames");
    EXPECT_EQ(x.selectedId().value_or("<none>").toStdString(), gamma.toStdString());
}

// A name still being typed is kept through Ctrl+Q, and through a termination signal.
TEST_F(DrawerDesktop, QuitKeepsANameBeingTyped) {
    x.seed({{alpha, QStringLiteral("Alpha"), QStringLiteral("alpha")}}, {}, alpha);
    for (const char* how : {"ctrl+q", "SIGTERM"}) {
        SCOPED_TRACE(how);
        ASSERT_NO_FATAL_FAILURE(launch());
        const std::optional<QString> created = newSheet(how);
        ASSERT_TRUE(created);
        const QString name = QStringLiteral("Named before ") + QString::fromLatin1(how);
        x.type(name);
        if (QByteArray(how) == "ctrl+q") {
            x.keys({QStringLiteral("ctrl+q")});
        } else {
            // The typed keys reach the field first: a signal overtaking keys still queued is another matter.
            QThread::msleep(settleMs);
            x.sendTerm();
        }
        ASSERT_TRUE(x.waitForExit(30'000)) << "vexil did not end";
        EXPECT_EQ(page(*created)[QStringLiteral("name")].toString().toStdString(), name.toStdString())
            << library();
    }
}

// Up and Down step over the section titles; Up from the first row goes back to the search field.
TEST_F(DrawerDesktop, ArrowsSkipTheHeadingsAndUpLeavesForTheSearch) {
    x.seed({{alpha, QStringLiteral("Alpha"), QStringLiteral("alpha"), folder1},
            {beta, QStringLiteral("Beta"), QStringLiteral("beta"), folder1},
            {delta, QStringLiteral("Delta"), QStringLiteral("delta zeta")},
            {epsilon, QStringLiteral("Epsilon"), QStringLiteral("epsilon zeta")}},
           {{folder1, QStringLiteral("F1"), false}}, delta);
    ASSERT_NO_FATAL_FAILURE(launch());
    // Folders, F1, Alpha, Beta, Sheets, Delta (open), Epsilon.
    x.keys({QStringLiteral("ctrl+alt+f"), QStringLiteral("Down"), QStringLiteral("Up")});
    ASSERT_TRUE(selects(beta)) << "Up from Delta did not show Beta (" << shot("up-over-sheets") << ")";
    x.keys({QStringLiteral("Down")});
    ASSERT_TRUE(selects(delta)) << "Down from Beta did not show Delta (" << shot("down-over-sheets") << ")";
    x.keys({QStringLiteral("Up"), QStringLiteral("Up")});
    ASSERT_TRUE(selects(alpha)) << "two Ups did not show Alpha";
    // On to F1 (a folder shows nothing), then out of the list into the search field.
    x.keys({QStringLiteral("Up"), QStringLiteral("Up")});
    x.type(QStringLiteral("zeta"));
    // Delta and Epsilon hold "zeta": Down enters the list at Delta, the next Down shows Epsilon.
    x.keys({QStringLiteral("Down"), QStringLiteral("Down")});
    EXPECT_TRUE(selects(epsilon)) << "the search did not take \"zeta\" (" << shot("up-to-search") << ")";
}

// A click on the open sheet's row sends the keys on into that sheet.
TEST_F(DrawerDesktop, ClickOnTheOpenSheetsRowTypesIntoIt) {
    x.seed({{alpha, QStringLiteral("Alpha"), QStringLiteral("alpha")},
            {beta, QStringLiteral("Beta"), QStringLiteral("beta")}},
           {}, alpha);
    ASSERT_NO_FATAL_FAILURE(launch());
    x.click({rowX, rowCentre({}, 0)});
    x.type(QStringLiteral("x"));
    x.keys({QStringLiteral("ctrl+End")});
    x.type(QStringLiteral("y"));
    expectSheet(alpha, QStringLiteral("alphaxy"), "open-row");
    EXPECT_EQ(x.selectedId().value_or("<none>").toStdString(), alpha.toStdString());
}

// Shift+F10 opens the focused row's menu, as the Menu key does, on its first item: a sheet's is "Pin", a
// folder's "Rename Folder".
TEST_F(DrawerDesktop, ShiftF10OpensTheFocusedRowsMenu) {
    x.seed({{alpha, QStringLiteral("Alpha"), QStringLiteral("alpha"), folder1},
            {delta, QStringLiteral("Delta"), QStringLiteral("delta")},
            {epsilon, QStringLiteral("Epsilon"), QStringLiteral("epsilon")}},
           {{folder1, QStringLiteral("F1"), false}}, delta);
    ASSERT_NO_FATAL_FAILURE(launch());
    // Folders, F1, Alpha, Sheets, Delta (open), Epsilon.
    x.keys({QStringLiteral("ctrl+alt+f"), QStringLiteral("Down"), QStringLiteral("Down")});
    ASSERT_TRUE(selects(epsilon));
    x.keys({QStringLiteral("shift+F10")});
    ASSERT_NO_FATAL_FAILURE(waitForMenus(1, "Shift+F10 on a sheet's row"));
    // Opened from the keyboard, the menu starts on its first item.
    x.keys({QStringLiteral("Return")});
    EXPECT_TRUE(
        XSession::waitFor([&] { return page(epsilon)[QStringLiteral("pinned")].toBool(); }, uiTimeoutMs))
        << library();
    EXPECT_FALSE(page(delta)[QStringLiteral("pinned")].toBool()) << library();

    // The folder's row, reached from the search field with the keys alone.
    x.keys({QStringLiteral("ctrl+alt+f"), QStringLiteral("Down")});
    // Pinned, Epsilon (open), Folders, F1, Alpha, Sheets, Delta: Down from Epsilon reaches F1.
    x.keys({QStringLiteral("Down"), QStringLiteral("shift+F10")});
    ASSERT_NO_FATAL_FAILURE(waitForMenus(1, "Shift+F10 on a folder's row"));
    x.keys({QStringLiteral("Return")});
    x.type(QStringLiteral("Keys"));
    x.keys({QStringLiteral("Return")});
    EXPECT_TRUE(XSession::waitFor(
        [&] { return folder(folder1)[QStringLiteral("name")] == QStringLiteral("Keys"); }, uiTimeoutMs))
        << library();
}

// A search whose match lies in a folder: Down steps over the folder's row to the sheet found, which
// shows, and Return goes on into that sheet, where the typed line is saved; the open sheet keeps its text.
TEST_F(DrawerDesktop, DownFromTheSearchReachesTheSheetFoundInAFolder) {
    seedGroceriesInAFolder(alpha, beta, folder1);
    ASSERT_NO_FATAL_FAILURE(launch());
    x.keys({QStringLiteral("ctrl+alt+f")});
    x.type(QStringLiteral("milk"));
    // Home, Groceries.
    x.keys({QStringLiteral("Down")});
    ASSERT_TRUE(selects(beta)) << "Down from the search did not show Groceries (" << shot("down-to-found")
                               << ")";
    x.keys({QStringLiteral("Return"), QStringLiteral("ctrl+End"), QStringLiteral("Return")});
    x.type(QStringLiteral("eggs = $4"));
    expectSheet(beta, QStringLiteral("milk = $3\neggs = $4"), "typed into the sheet found");
    EXPECT_EQ(x.sheetText(alpha).value_or("<none>").toStdString(), "flight = $400");
}

} // namespace drawer_desktop
