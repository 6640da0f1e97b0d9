#include "ui/shell/MainWindow.h"

#include "ui/notebook/NotebookController.h"
#include "ui/notebook/NotebookTextView.h"
#include "ui/notebook/RootView.h"
#include "ui/shell/DarkTitleBar.h"
#include "ui/shell/WindowPlacement.h"
#include "ui/storage/IntStore.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWindow>

#include <cmath>

namespace VexilUI {

namespace {

// The user's settings file; only ever opened for a window with autosave.
QSettings userSettings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vexil"),
                     QStringLiteral("Vexil"));
}

} // namespace

QString NotebookWindow::autosaveName() {
    return QStringLiteral("VexilMainWindow");
}

NotebookWindow::NotebookWindow(NotebookController& content, bool autosave)
    : QWidget(nullptr), m_content(content), m_autosave(autosave) {
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(500);
    connect(&m_saveTimer, &QTimer::timeout, this, &NotebookWindow::saveGeometryNow);
    m_refitTimer.setSingleShot(true);
    m_refitTimer.setInterval(100);
    connect(&m_refitTimer, &QTimer::timeout, this, [this] {
        fitToScreen(!m_geometryRestored && !m_refitted);
        m_refitted = true;
    });
}

NotebookWindow::~NotebookWindow() {
    // The root view belongs to the controller; hand it back rather than delete it with the window.
    if (RootView* root = m_content.rootView(); root && root->parentWidget() == this) {
        root->hide();
        root->setParent(nullptr);
    }
}

void NotebookWindow::saveGeometryNow() {
    m_saveTimer.stop();
    if (!m_autosave) return;
    QSettings settings = userSettings();
    SettingsIntStore::makePrivate(settings);
    settings.setValue(autosaveName(), saveGeometry());
    settings.sync();
}

void NotebookWindow::restoreStoredGeometry() {
    if (!m_autosave) return;
    const QByteArray stored = userSettings().value(autosaveName()).toByteArray();
    if (!stored.isEmpty()) m_geometryRestored = restoreGeometry(stored);
}

QMargins NotebookWindow::frameAllowance() const {
    QMargins frame = windowHandle() && isVisible() ? windowHandle()->frameMargins() : QMargins();
    // While the window manager reparents the window the frame can read as nonsense.
    if (frame.left() < 0 || frame.top() < 0 || frame.right() < 0 || frame.bottom() < 0) return {};
    // At a fractional scale the frame, measured in pixels, is rounded to points: allow for a point more.
    const QScreen* screen = this->screen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1;
    if (!frame.isNull() && ratio != std::floor(ratio)) frame += QMargins(0, 0, 1, 1);
    return frame;
}

void NotebookWindow::fitToScreen(bool centre) {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const FittedFrame fitted =
        fitFrame(size(), pos(), frameAllowance(), screen->availableGeometry(), minimumSize(), centre);
    if (fitted.client != size()) resize(fitted.client);
    if (fitted.topLeft != pos()) move(fitted.topLeft);
}

bool NotebookWindow::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ContentsRectChange: {
        const int top = contentsMargins().top();
        const int grown = top - m_contentTop;
        m_contentTop = top;
        if (grown != 0 && !isVisible() && !m_geometryRestored) resize(width(), height() + grown);
        break;
    }
    case QEvent::Show:
        // Delivered before the window is mapped: the size is final (the menu bar included), the frame
        // still unknown.
        if (!m_shownOnce && m_fitsScreen) {
            m_shownOnce = true;
            fitToScreen(!m_geometryRestored);
            m_settling.setRemainingTime(settlingMs);
            if (QWindow* handle = windowHandle()) handle->installEventFilter(this);
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
        refitToFrame();
        break;
    case QEvent::WinIdChange:
        // The platform's window is made anew when it shows after a close: each one asks again.
        if (internalWinId()) askForDarkTitleBar(*this);
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool NotebookWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::Expose) refitToFrame();
    return QWidget::eventFilter(watched, event);
}

void NotebookWindow::refitToFrame() {
    // The window manager frames and places the window in a few steps after it first shows; once they
    // are over, a window that does not fit with its frame is fitted again (a new one centred).
    if (!m_shownOnce || !isVisible() || m_settling.hasExpired()) return;
    const QMargins frame = frameAllowance();
    const QScreen* screen = this->screen();
    if (frame.isNull() || !screen) return;
    if (screen->availableGeometry().contains(QRect(pos(), size().grownBy(frame)))) return;
    m_refitTimer.start();
}

void NotebookWindow::closeEvent(QCloseEvent* event) {
    m_content.windowWillClose();
    if (m_autosave) saveGeometryNow();
    QWidget::closeEvent(event); // hides; the window stays for the next show
}

void NotebookWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (RootView* root = m_content.rootView()) root->setGeometry(contentsRect());
    if (m_autosave && isVisible()) m_saveTimer.start();
}

void NotebookWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (m_autosave && isVisible()) m_saveTimer.start();
}

namespace MainWindow {

std::unique_ptr<NotebookWindow> make(NotebookController& content, bool autosave) {
    auto window = std::make_unique<NotebookWindow>(content, autosave);
    window->setWindowTitle(QStringLiteral("VEXIL"));
    window->setMinimumSize(minSize);
    window->resize(defaultSize);
    RootView* root = content.rootView();
    root->setParent(window.get());
    root->setGeometry(window->rect());
    root->show();

    // Centred on the screen's free area; some window systems place windows themselves. A stored geometry
    // wins, but the window always fits the screen it opens on (a scaled desktop has fewer points).
    window->fitToScreen(true);
    window->restoreStoredGeometry();
    window->fitToScreen(false);
    content.setTitlebarHeight(titlebarHeight);
    content.textView()->setFocus(Qt::OtherFocusReason);
    return window;
}

} // namespace MainWindow
} // namespace VexilUI
