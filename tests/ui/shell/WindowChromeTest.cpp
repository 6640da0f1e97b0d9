/*
 * Checks the window frame around the notebook. The main window's content keeps a default 749 by
 * 516, with the menu bar's height added on top. A window rebuilt from saved geometry keeps that
 * size when its margins change, while a fresh one goes back to the default. Settings and About are
 * fixed-size dialogs with a close button and no minimise or maximise buttons.
 */
#include "ScratchHome.h"

#include "ui/notebook/NotebookController.h"
#include "ui/notebook/RootView.h"
#include "ui/shell/AboutWindow.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/SettingsWindow.h"
#include "ui/storage/IntStore.h"
#include "ui/storage/NoteStore.h"
#include "ui/storage/Preferences.h"

#include <QMenuBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace VexilUI;

// The menu bar sits in the window above the notebook, which keeps the default 749 by 516.
TEST(WindowChromeTest, TheMenuBarAddsToTheWindowAndLeavesTheContentItsSize) {
    scratchHome();
    // QTemporaryDir removes its directory when it goes out of scope, so each run starts with an
    // empty data directory.
    QTemporaryDir data;
    AppDelegate delegate(AppEnvironment::live({{"VEXIL_DATA_DIR", data.path()}, {"VEXIL_OFFLINE", "1"}}));
    delegate.applicationDidFinishLaunching();
    NotebookWindow* window = delegate.window();
    ASSERT_TRUE(window);
    auto* bar = window->findChild<QMenuBar*>();
    ASSERT_TRUE(bar);
    const int barHeight = bar->height();
    ASSERT_GT(barHeight, 0);
    // The content starts below the bar. With a 24-pixel bar, for example, the root view is
    // QRect(0, 24, 749, 516) and the window is 749 by 540.
    EXPECT_EQ(delegate.notebook()->rootView()->geometry(), QRect(0, barHeight, 749, 516));
    EXPECT_EQ(window->size(), QSize(749, 516 + barHeight));

    // Once shown, the window keeps its size when the bar changes.
    window->setContentsMargins(0, barHeight + 10, 0, 0);
    EXPECT_EQ(window->size(), QSize(749, 516 + barHeight));
}

TEST(WindowChromeTest, ARestoredWindowAlreadyHoldsItsBar) {
    scratchHome();
    QTemporaryDir dir;
    auto prefs = std::make_shared<Preferences>(std::make_shared<MemoryIntStore>());
    auto notes = std::make_shared<NoteStore>(dir.filePath(QStringLiteral("sheet.txt")));
    auto rates = std::make_shared<VexilCore::RatesService>(dir.filePath(QStringLiteral("rates.json")),
                                                           std::make_shared<OfflineFetcher>());
    NotebookController controller(prefs, notes, rates);
    {
        // The inner scope destroys this window after its 700 by 450 geometry is saved, so the next
        // make call finds it.
        auto window = MainWindow::make(controller, true);
        window->resize(700, 450);
        window->saveGeometryNow();
    }
    auto restored = MainWindow::make(controller, true);
    restored->setContentsMargins(0, 24, 0, 0);
    EXPECT_EQ(restored->size(), QSize(700, 450));
    // With false the saved geometry is ignored: 516 plus the 24-pixel margin gives 540.
    auto fresh = MainWindow::make(controller, false);
    fresh->setContentsMargins(0, 24, 0, 0);
    EXPECT_EQ(fresh->size(), QSize(749, 540));
}

// Settings and About have a fixed size: dialogs with a title and a close button, nothing to maximise.
TEST(WindowChromeTest, SettingsAndAboutAreFixedDialogs) {
    SettingsWindowController settings(std::make_shared<Preferences>(std::make_shared<MemoryIntStore>()));
    AboutWindowController about(std::nullopt, std::nullopt);
    for (QWidget* window : {settings.window(), about.window()}) {
        SCOPED_TRACE(window->windowTitle().toStdString());
        const Qt::WindowFlags flags = window->windowFlags();
        EXPECT_EQ(window->windowType(), Qt::Dialog);
        EXPECT_TRUE(flags & Qt::MSWindowsFixedSizeDialogHint);
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
        // Equal minimum and maximum sizes pin the dialog at one size.
        EXPECT_EQ(window->minimumSize(), window->maximumSize());
    }
}
