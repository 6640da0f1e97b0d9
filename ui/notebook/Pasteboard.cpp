/*
 * Puts copied text on a clipboard and reports through a callback whether it stayed there. The base
 * put sets the text and reads it back at once; the system version polls every 20 ms until a window
 * of the program is visible and focused (or kKeyboardWaitMs passes), sets the text, and checks
 * again after kSettleMs, setting it at most twice. Every timer of one put is a child of m_waits,
 * so the next put deletes them and the earlier answer never comes. Separately, marked menu actions
 * are triggered by an application-wide filter on the key press that chooses them.
 */
#include "ui/notebook/Pasteboard.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QObject>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QWindow>

namespace VexilUI {

// Answers at once: true only when reading back yields exactly the text, so a clipboard holding no
// text answers false.
void Pasteboard::put(const QString& text, const std::function<void(bool held)>& answer) {
    clear();
    setString(text);
    answer(string() == text);
}

SystemPasteboard::SystemPasteboard() = default;
SystemPasteboard::~SystemPasteboard() = default;

void SystemPasteboard::clear() {
    if (auto* clipboard = QGuiApplication::clipboard()) clipboard->clear();
}

void SystemPasteboard::setString(const QString& text) {
    if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

std::optional<QString> SystemPasteboard::string() const {
    const auto* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return std::nullopt;
    const QMimeData* data = clipboard->mimeData();
    if (!data || !data->hasText()) return std::nullopt;
    return data->text();
}

void SystemPasteboard::put(const QString& text, const std::function<void(bool held)>& answer) {
    m_waits = std::make_unique<QObject>();
    attempt(text, answer, 2, QDateTime::currentMSecsSinceEpoch() + kKeyboardWaitMs);
}

void SystemPasteboard::attempt(const QString& text, const std::function<void(bool)>& answer, int triesLeft,
                               qint64 waitUntil) {
    const auto* clipboard = QGuiApplication::clipboard();
    // Text the program already owns on the clipboard is not set again, but still waits out the
    // settle delay before answering.
    if (clipboard && clipboard->ownsClipboard() && string() == text) return verify(text, answer, triesLeft);
    // A window of the program, a menu included, has the keys; after a while the copy is tried anyway.
    const QWindow* focus = QGuiApplication::focusWindow();
    if (!(focus && focus->isVisible()) && QDateTime::currentMSecsSinceEpoch() < waitUntil) {
        QTimer::singleShot(20, m_waits.get(), [this, text, answer, triesLeft, waitUntil] {
            attempt(text, answer, triesLeft, waitUntil);
        });
        return;
    }
    setString(text);
    verify(text, answer, triesLeft);
}

void SystemPasteboard::verify(const QString& text, const std::function<void(bool)>& answer, int triesLeft) {
    QTimer::singleShot(kSettleMs, m_waits.get(), [this, text, answer, triesLeft] {
        if (string() == text) return answer(true);
        // put passes 2 tries, so a copy refused twice answers false; each retry gets a fresh
        // keyboard deadline.
        if (triesLeft <= 1) return answer(false);
        attempt(text, answer, triesLeft - 1, QDateTime::currentMSecsSinceEpoch() + kKeyboardWaitMs);
    });
}

namespace {

constexpr char runEarly[] = "_vexil_run_before_menu_closes";

// Runs a marked action when the key that chooses it reaches its menu, before the menu handles the key.
class EarlyRunner final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* menu = qobject_cast<QMenu*>(watched);
        if (!menu) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Space counts only where the menu's style lets it activate items.
        const bool chooses = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select ||
                             (key == Qt::Key_Space &&
                              menu->style()->styleHint(QStyle::SH_Menu_SpaceActivatesItem, nullptr, menu));
        QAction* action = menu->activeAction();
        // Disabled, unmarked and submenu actions are left alone; returning false lets the menu
        // handle the key as usual.
        if (chooses && action && action->isEnabled() && !action->menu() &&
            action->property(runEarly).toBool())
            action->trigger();
        return false;
    }
};

} // namespace

void runBeforeItsMenuCloses(QAction* action) {
    // Made once, parented to the application; the QPointer makes it be built again if it has been
    // deleted. Watching the whole application catches every menu as it opens.
    static QPointer<EarlyRunner> runner;
    if (!runner) {
        runner = new EarlyRunner(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(runner);
    }
    action->setProperty(runEarly, true);
}

} // namespace VexilUI
