#include "ui/shell/WindowPlacement.h"

#include "ui/shell/WaylandDesktop.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace VexilUI {

namespace {

// The window a dialog belongs to, kept beside the dialog; it hands the keyboard back to that window as
// the dialog hides, where the desktop leaves it nowhere (weston).
class DialogOwner : public QObject {
public:
    DialogOwner(QWidget* dialog, QWidget* owner) : QObject(dialog), owner(owner) { setObjectName(name()); }
    static QString name() { return QStringLiteral("vexil-dialog-owner"); }
    // Not a Q_OBJECT class: found by its name, then checked.
    static DialogOwner* of(const QWidget* dialog) {
        return dynamic_cast<DialogOwner*>(dialog->findChild<QObject*>(name(), Qt::FindDirectChildrenOnly));
    }
    QPointer<QWidget> owner;

private:
    QPointer<QWindow> m_watched;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!owner) return false;
        // Set as the dialog shows, before the desktop is told of it: QWidget resets it on the way there.
        if (event->type() == QEvent::Show)
            if (QWindow* handle = static_cast<QWidget*>(watched)->windowHandle()) {
                handle->setTransientParent(owner->windowHandle());
                // Told before Qt lets go of the window's surface.
                if (handle != m_watched) {
                    m_watched = handle;
                    connect(handle, &QWindow::visibleChanged, this, [handle](bool visible) {
                        if (!visible) WaylandDesktop::unmap(handle);
                    });
                }
            }
        if (event->type() == QEvent::Hide && owner->isVisible()) owner->activateWindow();
        return false;
    }
};

QWidget* ownerOf(const QWidget* dialog) {
    const DialogOwner* found = DialogOwner::of(dialog);
    return found ? found->owner.data() : nullptr;
}

} // namespace

void makeDialogOf(QWidget* dialog, QWidget* owner) {
    delete DialogOwner::of(dialog);
    dialog->installEventFilter(new DialogOwner(dialog, owner));
}

void showCentred(QWidget* window) {
    QWidget* owner = ownerOf(window);
    if (owner && owner->isVisible()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(owner->frameGeometry().center());
        QPoint topLeft = frame.topLeft();
        if (const QScreen* screen = owner->screen())
            topLeft =
                fitFrame(frame.size(), topLeft, {}, screen->availableGeometry(), frame.size(), false).topLeft;
        window->move(topLeft);
    } else if (const QScreen* screen = window->screen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    window->show();
    // The offscreen platform warns on raise(); it has nothing to raise above anyway.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) window->raise();
    window->activateWindow();
}

void closeOnEscape(QWidget* window) {
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
}

FittedFrame fitFrame(QSize client, QPoint frameTopLeft, QMargins frame, QRect area, QSize minimumClient,
                     bool centre) {
    const QSize room = area.size().shrunkBy(frame);
    const QSize size = client.boundedTo(room).expandedTo(minimumClient);
    const QSize outer = size.grownBy(frame);
    const auto place = [](int at, int length, int start, int span) {
        // Past the far edge first, then the near one, so an oversized window keeps its top-left visible.
        return std::max(start, std::min(at, start + span - length));
    };
    QPoint topLeft = frameTopLeft;
    if (centre)
        topLeft = QPoint(area.left() + (area.width() - outer.width()) / 2,
                         area.top() + (area.height() - outer.height()) / 2);
    topLeft = QPoint(place(topLeft.x(), outer.width(), area.left(), area.width()),
                     place(topLeft.y(), outer.height(), area.top(), area.height()));
    return {size, topLeft};
}

} // namespace VexilUI
