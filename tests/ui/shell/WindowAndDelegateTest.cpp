/*
 * Tests the shell around the notebook: MainWindow's default layout, closing and saved geometry;
 * fitFrame's clamping of a window to a screen; AppDelegate's launch, recovery from a damaged sheet
 * list, the game overlay and termination; the quit-signal handlers; and SingleInstance's lock and
 * its hand-over to a running start. Window tests build on OfflineNotebookFixture and its
 * controller and notes. Delegate tests start a whole AppDelegate on a fresh QTemporaryDir through
 * isolatedEnvironment. Several tests touch process-wide state such as signal handlers, TMPDIR and
 * folder modes, so the order of steps inside each test matters.
 */
#include "ScratchHome.h"
#include "support/FileFaults.h"

#include "core/rates/RatesService.h"
#include "tests/support/OfflineNotebook.h"
#include "ui/common/Controls.h"
#include "ui/notebook/NotebookController.h"
#include "ui/notebook/NotebookScrollView.h"
#include "ui/notebook/NotebookTextView.h"
#include "ui/notebook/RootView.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/QuitSignals.h"
#include "ui/shell/SingleInstance.h"
#include "ui/shell/WindowPlacement.h"
#include "ui/snake/SnakeController.h"
#include "ui/snake/SnakeOverlayView.h"
#include "ui/storage/NoteStore.h"
#include "ui/storage/PageLibrary.h"
#include "ui/storage/Preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <future>
#include <sys/stat.h>

using namespace VexilUI;

namespace {

// Returns an empty string when the file cannot be opened, so a sheet not yet written reads the
// same as an empty one; the termination test relies on this.
QString readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

class WindowFixture : public OfflineNotebookFixture {
protected:
    // scratchHome runs before the base SetUp, so everything the notebook fixture builds is made
    // after it.
    void SetUp() override {
        scratchHome();
        ASSERT_NO_FATAL_FAILURE(OfflineNotebookFixture::SetUp());
    }
};

// An isolated, offline run on a scratch data directory.
AppEnvironment isolatedEnvironment(const QString& dataDir) {
    // The offline flag is what makes the rates refresh fail at once in the launch test.
    return AppEnvironment::live({{"VEXIL_DATA_DIR", dataDir}, {"VEXIL_OFFLINE", "1"}});
}

} // namespace

// With false, no saved geometry is read, so the window opens at the default 749 by 516, as the
// autosave test also checks.
TEST_F(WindowFixture, MakeBuildsTheDefaultWindow) {
    auto window = MainWindow::make(*controller, false);
    EXPECT_EQ(window->size(), QSize(749, 516));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("VEXIL"));
    EXPECT_EQ(window->minimumSize(), QSize(520, 360));
    EXPECT_FALSE(window->testAttribute(Qt::WA_DeleteOnClose));
    // The notebook's root view becomes the window's child and fills its whole client rectangle.
    EXPECT_EQ(controller->rootView()->parentWidget(), window.get());
    EXPECT_EQ(controller->rootView()->geometry(), window->rect());
    // The title-bar row is centred 14 down and the text starts at 32.
    EXPECT_EQ(controller->rootView()->rootLayout.titlebarTop, 14);
    EXPECT_EQ(controller->scrollView()->y(), 32);
    EXPECT_DOUBLE_EQ(QRectF(controller->wordmark()->geometry()).center().y(), 14);
}

// Closing only hides the window, since WA_DeleteOnClose is off, and it starts the save of the
// edited sheet.
TEST_F(WindowFixture, ClosingHidesTheSameWindowAndFlushesTheSheet) {
    auto window = MainWindow::make(*controller, false);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTest::keyClicks(controller->textView(), "1 + 2");
    EXPECT_EQ(notes->status().kind, NoteStore::Status::Edited);
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    // Saved at once, on the save thread.
    EXPECT_TRUE(notes->isSaving());
    // The write is not done when close returns, so the test waits for the save thread before
    // reading the file.
    notes->waitForSave();
    EXPECT_EQ(readFile(notes->path()), QStringLiteral("1 + 2"));
    // Showing the same window again brings back the typed text.
    window->show();
    EXPECT_EQ(controller->textView()->canonicalText(), QStringLiteral("1 + 2"));
}

// The inner scope destroys the first window after saveGeometryNow has written the geometry under
// the key VexilMainWindow; only a window made with true reads it back, so the plain one keeps the
// default.
TEST_F(WindowFixture, AutosaveRemembersTheGeometry) {
    {
        auto window = MainWindow::make(*controller, true);
        window->resize(700, 450);
        window->saveGeometryNow();
    }
    EXPECT_TRUE(QSettings(QSettings::NativeFormat, QSettings::UserScope, "Vexil", "Vexil")
                    .contains("VexilMainWindow"));
    auto restored = MainWindow::make(*controller, true);
    EXPECT_EQ(restored->size(), QSize(700, 450));
    auto plain = MainWindow::make(*controller, false);
    EXPECT_EQ(plain->size(), QSize(749, 516));
}

// A geometry stored on a larger screen (or before the desktop was scaled) opens inside this one.
TEST_F(WindowFixture, RestoredGeometryFitsTheScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    {
        auto window = MainWindow::make(*controller, true);
        // Worked case: a frame 400 wider and 300 taller than the available area, and moved 300,200
        // in from its corner, must come back wholly inside it.
        window->setGeometry(area.left() + 300, area.top() + 200, area.width() + 400, area.height() + 300);
        window->saveGeometryNow();
    }
    auto restored = MainWindow::make(*controller, true);
    EXPECT_TRUE(area.contains(restored->geometry()))
        << restored->geometry().x() << "," << restored->geometry().y() << " " << restored->width() << "x"
        << restored->height();
}

// Trace with frame margins 2, 20, 2, 4, which add 4 to the width and 24 to the height. A 749 by
// 540 client needs 564 of the 512 available, so it shrinks to 488 and moves to y 0. Centred, the
// 753-wide frame sits at (910 - 753) / 2 = 78.
TEST(WindowPlacementTest, FitFrameShrinksMovesAndKeepsTheMinimum) {
    const QRect area(0, 0, 910, 512); // 1366 by 768 at a scale of 1.5
    const QMargins frame(2, 20, 2, 4);
    const QSize minimum(600, 360);
    struct Case {
        const char* what;
        QSize client;
        QPoint topLeft;
        QRect area;
        bool centre;
        FittedFrame expected;
    };
    // At 500,300 the 704 by 424 frame would end at 1204,724, so it moves to 910 - 704 = 206 and
    // 512 - 424 = 88. A frame left of and above an area starting at 100,30 moves to that corner.
    // Where even the 600 by 360 minimum does not fit, the minimum is kept and the frame goes to
    // the area's top-left.
    const Case cases[] = {
        {"fits already", {749, 400}, {10, 20}, area, false, {{749, 400}, {10, 20}}},
        {"too tall: shrunk by the frame and moved up",
         {749, 540},
         {80, 0},
         area,
         false,
         {{749, 488}, {80, 0}}},
        {"too tall, centred", {749, 540}, {}, area, true, {{749, 488}, {78, 0}}},
        {"hanging off the bottom right", {700, 400}, {500, 300}, area, false, {{700, 400}, {206, 88}}},
        {"left of and above the area",
         {700, 400},
         {-50, -30},
         QRect(100, 30, 910, 512),
         false,
         {{700, 400}, {100, 30}}},
        {"an area smaller than the minimum keeps the title bar on the screen",
         {749, 540},
         {40, 40},
         QRect(0, 0, 500, 300),
         false,
         {{600, 360}, {0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With centre set, the given x is replaced by the centred one.
        const FittedFrame fitted = fitFrame(c.client, c.topLeft, frame, c.area, minimum, c.centre);
        EXPECT_EQ(fitted.client, c.expected.client);
        EXPECT_EQ(fitted.topLeft, c.expected.topLeft);
    }
}

// A full launch on an empty data folder shows the window with the drawer open at 200 and a 600 by
// 360 minimum. The rates refresh every hour (3,600,000 ms) and their label every minute, and
// pages.json is written even with no edits.
TEST(AppDelegateTest, LaunchShowsTheWindowWithTheDrawerAndTimers) {
    QTemporaryDir data;
    AppDelegate delegate(isolatedEnvironment(data.path()));
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(delegate.window());
    EXPECT_TRUE(delegate.isLaunched());
    EXPECT_TRUE(delegate.window()->isVisible());
    NotebookController* notebook = delegate.notebook();
    EXPECT_EQ(notebook->sidebarView(), delegate.sidebar());
    EXPECT_EQ(notebook->drawerWidth(), 200);
    EXPECT_TRUE(notebook->isDrawerOpen());
    EXPECT_EQ(delegate.window()->minimumSize(), QSize(600, 360));
    EXPECT_EQ(delegate.ratesTimer()->interval(), 3'600'000);
    EXPECT_TRUE(delegate.ratesTimer()->isActive());
    EXPECT_EQ(delegate.ratesLabelTimer()->interval(), 60'000);
    EXPECT_TRUE(delegate.ratesLabelTimer()->isActive());
    // Offline: the fiat side failed at once, nothing is refreshing.
    EXPECT_FALSE(notebook->rates().isRefreshing());
    EXPECT_EQ(notebook->saveLabel()->text(), QStringLiteral("Saved"));
    EXPECT_FALSE(delegate.shortcutCheck());
    EXPECT_TRUE(QFile::exists(data.filePath(QStringLiteral("pages.json"))));
}

// A sheet list that could not be read is never followed by a plain "Saved": the status row and its tip
// say so and where the old file is, while the sheets it named open by their names.
TEST(AppDelegateTest, ADamagedSheetListIsAnnouncedInTheStatusRow) {
    QTemporaryDir data;
    const QString id = QStringLiteral("00000000-0000-4000-8000-000000000001");
    {
        QFile index(data.filePath(QStringLiteral("pages.json")));
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        // The JSON is cut off inside the second page, so only the first, complete entry can be
        // recovered.
        index.write(QStringLiteral(R"({"groups":[],"pages":[{"created":1,"id":"%1","name":"Rent"},{"crea)")
                        .arg(id)
                        .toUtf8());
    }
    AppDelegate delegate(isolatedEnvironment(data.path()));
    delegate.applicationDidFinishLaunching();
    ASSERT_EQ(delegate.library()->pages().size(), 1);
    EXPECT_EQ(delegate.library()->pages().first().name, QStringLiteral("Rent"));
    // The unreadable list is moved aside under a name starting pages.json.unreadable-, and exactly
    // one such file must exist for the message to name it.
    const QStringList aside = QDir(data.path()).entryList({QStringLiteral("pages.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    const QString said = QStringLiteral("The list of sheets could not be read; the old file is kept as ") +
                         data.filePath(aside.first());
    ElidedLabel* label = delegate.notebook()->saveLabel();
    EXPECT_EQ(label->text(), said);
    EXPECT_EQ(label->toolTip(), said);
    // Typing goes on; the notice stays.
    delegate.notebook()->notes()->textDidChange(QStringLiteral("rent 1450"));
    delegate.notebook()->notes()->flush();
    EXPECT_EQ(label->text(), said);
}

TEST(AppDelegateTest, TheWordmarkOpensTheGameOverTheWindow) {
    QTemporaryDir data;
    AppDelegate delegate(isolatedEnvironment(data.path()));
    delegate.applicationDidFinishLaunching();
    // The wordmark's accessibility action opens the game, whose overlay is a child of the window.
    ASSERT_TRUE(delegate.notebook()->wordmark()->performAccessibilityAction());
    const auto* overlay = delegate.window()->findChild<SnakeOverlayView*>();
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(overlay->isVisible());
    // Again while it shows: still the one game.
    EXPECT_TRUE(delegate.notebook()->playSnake());
    EXPECT_EQ(delegate.window()->findChildren<SnakeOverlayView*>().size(), 1);
}

TEST(AppDelegateTest, LaunchLoadsTheSelectedSheetWithTheCaretAtTheEnd) {
    QTemporaryDir data;
    {
        // The sheet is written beforehand through a PageLibrary on the same folder, at the id the
        // library selects, so the delegate loads it at launch.
        PageLibrary library(data.path());
        const auto store = library.store(*library.selectedID());
        store->textDidChange(QStringLiteral("10\n20"));
        store->flush();
    }
    AppDelegate delegate(isolatedEnvironment(data.path()));
    delegate.applicationDidFinishLaunching();
    NotebookTextView* view = delegate.notebook()->textView();
    EXPECT_EQ(view->canonicalText(), QStringLiteral("10\n20"));
    // "10\n20" is five characters, so a caret at the end is the empty range at 5; the two lines
    // give two items.
    EXPECT_EQ(view->selectedRange(), (VexilCore::TextRange{5, 0}));
    EXPECT_EQ(delegate.notebook()->notes()->status().kind, NoteStore::Status::Saved);
    EXPECT_EQ(view->items().size(), 2u);
}

TEST(AppDelegateTest, TerminationWritesAPendingEditAtOnce) {
    QTemporaryDir data;
    QString sheetPath;
    {
        AppDelegate delegate(isolatedEnvironment(data.path()));
        delegate.applicationDidFinishLaunching();
        QTest::keyClicks(delegate.notebook()->textView(), "42");
        sheetPath = delegate.notebook()->notes()->path();
        // Typing alone has not reached the disk yet: the file is missing or empty.
        EXPECT_EQ(readFile(sheetPath), QString());
        delegate.applicationWillTerminate();
        EXPECT_EQ(readFile(sheetPath), QStringLiteral("42"));
        delegate.applicationWillTerminate(); // twice is harmless
    }
    // Destroying the delegate afterwards leaves the written text as it is.
    EXPECT_EQ(readFile(sheetPath), QStringLiteral("42"));
}

// Closing keeps the delegate launched, and showNotebook shows the very window it had instead of
// making another.
TEST(AppDelegateTest, ClosingTheWindowKeepsTheProgramAndShowNotebookBringsItBack) {
    QTemporaryDir data;
    AppDelegate delegate(isolatedEnvironment(data.path()));
    delegate.applicationDidFinishLaunching();
    NotebookWindow* window = delegate.window();
    window->close();
    EXPECT_FALSE(window->isVisible());
    delegate.showNotebook();
    EXPECT_EQ(delegate.window(), window);
    EXPECT_TRUE(delegate.isLaunched());
}

// The handlers are installed once per process: one test holds every case.
TEST(QuitSignalsTest, TerminationSignalQuitsThroughTheEventLoopAndStopsALoad) {
    QObject context;
    int quits = 0;
    installQuitSignalHandlers(&context, [&] { ++quits; });
    ::raise(SIGTERM);
    // The callback runs only once the event loop turns, which qWaitFor provides, so the pending
    // flag is seen set first and cleared after the quit.
    EXPECT_TRUE(quitSignalPending());
    EXPECT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, 2000));
    EXPECT_FALSE(quitSignalPending()) << "answered";
    ::raise(SIGHUP);
    // SIGHUP quits the same way.
    EXPECT_TRUE(QTest::qWaitFor([&] { return quits == 2; }, 2000));

    // A signal while a big sheet loads: the load stops, the quit follows, and the sheet's file keeps
    // every line it had.
    QTemporaryDir data;
    ASSERT_TRUE(QDir(data.path()).mkpath(QStringLiteral("pages")));
    const QString path = data.filePath(QStringLiteral("pages/6F9619FF-8B86-D011-B42D-00C04FC964FF.txt"));
    QStringList lines;
    // Every third of the 20000 lines is an assignment, which makes the load long enough for the
    // pending signal to stop it.
    for (int i = 0; i < 20000; ++i)
        lines.append(i % 3 == 0 ? QStringLiteral("a = %1").arg(i) : QStringLiteral("a * 2 km in m"));
    const QString sheet = lines.join(u'\n');
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(sheet.toUtf8()), sheet.toUtf8().size());
    }
    {
        AppDelegate delegate(isolatedEnvironment(data.path()));
        ::raise(SIGTERM);
        // SIGTERM was raised before launch, so it is pending when the load starts; the load stops
        // early, yet the count stays at 2 until the event loop runs.
        delegate.applicationDidFinishLaunching();
        EXPECT_NE(delegate.notebook()->textView()->canonicalText(), sheet) << "the load went on";
        EXPECT_EQ(quits, 2) << "the quit runs from the event loop";
        EXPECT_TRUE(QTest::qWaitFor([&] { return quits == 3; }, 2000));
        // Terminating after a stopped load must not write the partial text over the file, which
        // still holds every line.
        delegate.applicationWillTerminate();
    }
    EXPECT_EQ(readFile(path), sheet);
}

// claim creates the data folder; a second SingleInstance that reaches it through a symbolic link
// finds it taken, so the lock follows the folder and not the spelling of its path.
TEST(SingleInstanceTest, ASecondStartFindsTheFolderTakenAndReachesTheFirst) {
    QTemporaryDir scratch;
    const QString data = scratch.filePath(QStringLiteral("data"));
    const QString link = scratch.filePath(QStringLiteral("link"));
    SingleInstance first(data);
    ASSERT_EQ(first.claim(), SingleInstance::Claim::Claimed) << "the folder is made and taken";
    ASSERT_TRUE(QFile::link(data, link));
    SingleInstance second(link);
    EXPECT_EQ(second.claim(), SingleInstance::Claim::HeldElsewhere);
    // With 100 ms to wait and no one listening yet, the request fails.
    EXPECT_FALSE(second.askRunningInstanceToShow(100)) << "nobody listens yet";
    ASSERT_TRUE(first.listen());
    int shows = 0;
    QObject::connect(&first, &SingleInstance::showRequested, [&] { ++shows; });
    // Another temporary folder reaches the same instance. The second start waits for the first's answer,
    // which this thread gives.
    const QByteArray tmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", scratch.path().toUtf8());
    // The request runs on another thread because the first instance answers from this thread's
    // event loop, which turns only inside qWaitFor.
    auto asked = std::async(std::launch::async, [&] { return second.askRunningInstanceToShow(); });
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 5000));
    EXPECT_TRUE(asked.get());
    qputenv("TMPDIR", tmpdir);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows == 1; }, 2000));
    // Server names agree for a trailing "/." and for the link, and differ for another folder name.
    EXPECT_EQ(SingleInstance::serverName(data), SingleInstance::serverName(data + QStringLiteral("/.")));
    EXPECT_EQ(SingleInstance::serverName(data), SingleInstance::serverName(link));
    EXPECT_NE(SingleInstance::serverName(data), SingleInstance::serverName(data + QStringLiteral("x")));
}

// A run ended by a signal in a folder that had become read-only leaves its lock behind, for good: the
// next start must not take it for a running program and quietly leave.
TEST(SingleInstanceTest, LockLeftInAReadOnlyFolderByAnEndedRunIsNoRunningProgram) {
    if (FileFaults::rerunAsOrdinaryUser()) return;
    QTemporaryDir scratch;
    const QString data = scratch.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(data));
    QProcess ended;
    // /bin/true starts and exits, giving the pid of a process that has ended, for the lock to
    // name.
    ended.start(QStringLiteral("/bin/true"));
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 pid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    QFile lock(QDir(data).filePath(QStringLiteral(".vexil.lock")));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // The lock holds that pid, the program name and this computer's name, one per line.
    lock.write(QStringLiteral("%1\nvexil\n%2\n").arg(pid).arg(QSysInfo::machineHostName()).toUtf8());
    lock.close();
    // Mode 0555 keeps the lock from being removed or replaced, so it stays through every run
    // below.
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0555), 0);
    {
        // The lock that stays where it is becomes this run's.
        SingleInstance next(data);
        // next takes over the lock of the ended run; another, in the same process, then finds it
        // held.
        EXPECT_EQ(next.claim(), SingleInstance::Claim::Claimed);
        SingleInstance another(data);
        EXPECT_EQ(another.claim(), SingleInstance::Claim::HeldElsewhere);
    }
    // With next gone, the lock it could not delete is claimed again.
    SingleInstance after(data);
    EXPECT_EQ(after.claim(), SingleInstance::Claim::Claimed) << "the lock that could not go names nobody";
    ::chmod(QFile::encodeName(data).constData(), 0755);
}

// Where the data folder takes no lock file, the lock goes to a spare folder of this user's own; a later
// start finds it there, also once the data folder would take one again.
TEST(SingleInstanceTest, AFolderThatTakesNoLockIsHeldThroughASpareFolder) {
    if (FileFaults::rerunAsOrdinaryUser()) return;
    QTemporaryDir scratch;
    const QString data = scratch.filePath(QStringLiteral("data"));
    const QString spare = scratch.filePath(QStringLiteral("state/Vexil"));
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0555), 0);
    // The empty first entry is passed over, and the lock goes to spare under spareLockName(data).
    SingleInstance first(data, {QString(), spare});
    ASSERT_EQ(first.claim(), SingleInstance::Claim::Claimed);
    EXPECT_EQ(first.lockFile(), QDir(spare).filePath(SingleInstance::spareLockName(data)));
    // 0x0077 covers the group and other permission bits, none of which may be set.
    EXPECT_EQ(QFileInfo(spare).permissions() & 0x0077, 0) << "the spare folder is private";
    SingleInstance second(data, {spare});
    EXPECT_EQ(second.claim(), SingleInstance::Claim::HeldElsewhere);
    // holder() reports the lock file found in the spare folder and this process's pid.
    EXPECT_EQ(second.holder().lockFile, first.lockFile());
    EXPECT_EQ(second.holder().pid, QCoreApplication::applicationPid());
    // With the data folder writable again, a new start still finds the spare lock and makes no
    // lock in the data folder.
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0755), 0);
    SingleInstance third(data, {spare});
    EXPECT_EQ(third.claim(), SingleInstance::Claim::HeldElsewhere);
    EXPECT_FALSE(QFile::exists(QDir(data).filePath(QStringLiteral(".vexil.lock"))));
}

// heldText names a holder on another computer with that computer's name in curly quotes. A holder
// on this computer is named as not answering. One with no computer name and pid 0 is named only by
// its lock file.
TEST(SingleInstanceTest, TheHolderIsNamedWithItsComputerAndLockFile) {
    const QString lock = QStringLiteral("/data/.vexil.lock");
    struct Case {
        SingleInstance::Holder holder;
        QString says;
    };
    const Case cases[] = {
        {{lock, QStringLiteral("faraway"), 42},
         QStringLiteral("VEXIL is already running with this data folder on the computer \u201Cfaraway\u201D "
                        "(process 42). Its lock file is /data/.vexil.lock.")},
        {{lock, QSysInfo::machineHostName(), 42},
         QStringLiteral(
             "VEXIL is already running with this data folder on this computer (process 42), but it "
             "does not answer. Its lock file is /data/.vexil.lock.")},
        {{lock, QString(), 0},
         QStringLiteral("Another program holds this data folder. Its lock file is /data/.vexil.lock.")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SingleInstance::heldText(c.holder), c.says);
}
