#include "ui/shell/AppDelegate.h"

#include "ui/sidebar/PagesController.h"

#include "core/rates/RatesService.h"
#include "ui/notebook/NotebookController.h"
#include "ui/notebook/NotebookTextView.h"
#include "ui/shell/DarkTitleBar.h"
#include "ui/shell/KeyInputWarmup.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/QuitSignals.h"
#include "ui/shell/WindowActivation.h"
#include "ui/snake/SnakeController.h"
#include "ui/storage/PageLibrary.h"
#include "ui/storage/Preferences.h"

#include <QApplication>
#include <QDir>

#include <cmath>
#include <cstdio>

namespace VexilUI {

namespace {

void printLine(std::FILE* stream, const char* text) {
    std::fputs(text, stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

void printLine(const char* text) {
    printLine(stdout, text);
}

} // namespace

AppDelegate::AppDelegate(AppEnvironment env, QObject* parent) : QObject(parent), m_env(std::move(env)) {}

AppDelegate::~AppDelegate() {
    // The drawer that listens to the library outlives the notebook it tells.
    if (m_library) m_library->onSaveState = nullptr;
    // The window goes before the controller whose views it shows.
    m_window.reset();
    m_snake.reset();
    m_notebook.reset();
}

void AppDelegate::applicationDidFinishLaunching() {
    if (m_launched) return;
    m_launched = true;

    // Every quit passes here first, so a sheet that cannot be saved holds it.
    QCoreApplication::instance()->installEventFilter(this);
    askForDarkDecorationsOnEveryWindow(this);

    m_prefs = std::make_shared<Preferences>(m_env.prefsStore);
    m_library =
        std::make_unique<PageLibrary>(m_env.dataDirectory, std::nullopt, m_env.spareRecoveryDirectory);
    std::shared_ptr<NoteStore> store = m_library->store(m_library->selectedID().value_or(QString()));
    if (!store && !m_library->pages().isEmpty()) store = m_library->store(m_library->pages().first().id);

    std::shared_ptr<VexilCore::RatesFetching> fetcher = m_env.fetcher;
    if (!fetcher) fetcher = std::make_shared<OfflineFetcher>();
    m_rates = std::make_shared<VexilCore::RatesService>(
        QDir(m_env.dataDirectory).filePath(QStringLiteral("rates.json")), fetcher, m_env.cryptoFetcher);

    m_notebook = std::make_unique<NotebookController>(m_prefs, store, m_rates);
    const QPointer<AppDelegate> weak(this);
    m_notebook->onAbout = [weak] {
        if (weak) weak->showAbout();
    };
    m_notebook->onPlaySnake = [weak](QWidget* window) { return weak && weak->playSnake(window); };
    m_window = MainWindow::make(*m_notebook, !m_env.isolated);

    m_sidebar = makeSidebar();
    m_notebook->installSidebar(m_sidebar, sidebarWidth);
    m_window->setMinimumSize(MainWindow::minSizeWithSidebar);
    m_notebook->setDrawerWidth(m_notebook->sidebarFullWidth());

    installMenu();
    accessibilityChanged();

    // A quit signal during a big sheet's load is answered once the load gives way.
    m_sheetLoaded = m_notebook->loadNotes(quitSignalPending);

    m_rates->loadCache();
    if (m_env.fetcher) m_rates->refresh();

    m_ratesTimer = new QTimer(this);
    m_ratesTimer->setInterval(ratesRefreshInterval);
    connect(m_ratesTimer, &QTimer::timeout, this, [this] {
        if (m_env.fetcher && m_notebook) m_notebook->rates().refresh();
    });
    m_ratesTimer->start();
    m_labelTimer = new QTimer(this);
    m_labelTimer->setInterval(ratesLabelInterval);
    connect(m_labelTimer, &QTimer::timeout, this, [this] {
        if (m_notebook) m_notebook->updateRatesLabel();
    });
    m_labelTimer->start();

    warmKeyInputOnceFocused();
    showNotebook();

    // The self-test drives the interface, so it only ever runs on a throwaway data directory.
    if (m_env.isolated && runShortcutCheck && makeShortcutCheck) {
        QTimer::singleShot(shortcutCheckDelay, this,
                           [this] { m_shortcutCheck = makeShortcutCheck(*this, aboutCheckOnly); });
    }
    if (quitAfterLaunch) {
        QTimer::singleShot(int(std::llround(*quitAfterLaunch * 1000)), this, [this] {
            printLine(isLaunched() ? "LAUNCH_OK" : "LAUNCH_FAILED");
            terminate();
        });
    }
}

bool AppDelegate::isLaunched() const {
    if (!m_window || !m_notebook) return false;
    // A widget outside any window is a window of its own.
    return m_window->isVisible() && m_notebook->textView()->window() == m_window.get();
}

void AppDelegate::applicationWillTerminate() {
    if (PagesController* pages = pagesController()) pages->commitEditing(); // a name still in its field
    if (m_notebook) m_notebook->notes()->flush();
    if (m_library) {
        m_library->flushAll();
        // Nobody is left to ask: what still cannot be saved is kept for the next start, and where it
        // went is told when that is not the data folder. Each is told once, however often the end
        // passes here.
        m_unsavedTextLost = false;
        for (const PageLibrary::RecoveryWrite& kept : m_library->writeRecoveryFiles()) {
            QString line;
            if (kept.path.isEmpty()) {
                m_unsavedTextLost = true;
                line = QStringLiteral("vexil: the unsaved text of \u201C%1\u201D could not be kept: %2")
                           .arg(kept.name, kept.error);
            } else if (kept.spare) {
                line = QStringLiteral("vexil: the unsaved text of \u201C%1\u201D is kept in %2 (%3)")
                           .arg(kept.name, QDir::toNativeSeparators(kept.path), kept.error);
            }
            if (line.isEmpty() || m_told.contains(line)) continue;
            m_told.append(line);
            printLine(stderr, line.toUtf8().constData());
        }
    }
    if (!m_env.isolated) {
        if (m_window) m_window->saveGeometryNow();
        if (m_env.prefsStore) m_env.prefsStore->sync();
    }
    if (m_shortcutCheck) {
        printLine("PASS \u2318Q Quit");
        m_shortcutCheck = nullptr; // said once
    }
}

void AppDelegate::showAbout() {
    openAbout();
}

void AppDelegate::showSettings() {
    openSettings();
}

void AppDelegate::showHelp() {
    if (m_notebook) m_notebook->showHelp();
}

void AppDelegate::searchDrawer() {
    if (!m_notebook) return;
    if (!m_notebook->isDrawerOpen()) m_notebook->setDrawerOpen(true, true);
    if (PagesController* pages = pagesController())
        pages->focusSearch();
    else if (m_sidebar)
        m_sidebar->setFocus(Qt::ShortcutFocusReason);
}

void AppDelegate::showNotebook(const QByteArray& activationToken) {
    if (!m_window) return;
    if (m_window->isMinimized()) m_window->showNormal();
    m_window->show();
    WindowActivation::bringForward(m_window.get(), activationToken);
    if (m_notebook) m_notebook->textView()->setFocus(Qt::ActiveWindowFocusReason);
}

void AppDelegate::accessibilityChanged() {
    if (m_notebook) m_notebook->setReduceTransparency(reduceTransparencyFlag());
}

} // namespace VexilUI
