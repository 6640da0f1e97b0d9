#include "ui/common/MenuPlacement.h"

#include "ui/common/AccessibleFocus.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace VexilUI {

QPoint keptOnArea(QPoint topLeft, QSize size, const QRect& area) {
    if (!area.isValid()) return topLeft;
    return {std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())),
            std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height()))};
}

QPoint menuPosition(QPoint at, QSize size, const QRect& area) {
    if (!area.isValid()) return at;
    QPoint pos = at;
    if (pos.x() + size.width() > area.right() + 1) pos.rx() -= size.width();
    if (pos.y() + size.height() > area.bottom() + 1) pos.ry() -= size.height();
    return keptOnArea(pos, size, area);
}

namespace {

QPoint placed(QMenu& menu, QPoint at) {
    QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen) screen = QGuiApplication::primaryScreen();
    menu.ensurePolished();
    return menuPosition(at, menu.sizeHint(), screen ? screen->availableGeometry() : QRect());
}

// Runs once the menu is on screen, where an item can become active.
void activateFirstItem(QMenu& menu) {
    QTimer::singleShot(0, &menu, [menu = &menu] {
        if (!menu->isVisible() || menu->activeAction()) return;
        const QList<QAction*> actions = menu->actions();
        const auto first = std::find_if(actions.begin(), actions.end(), [](const QAction* action) {
            return action->isVisible() && action->isEnabled() && !action->isSeparator();
        });
        if (first != actions.end()) menu->setActiveAction(*first);
    });
}

// A screen reader follows the focus into the menu's items. Qt gives the focus back as the menu closes
// without telling it, so it would stay on an item gone, deaf to the caret; it is told, before what the item
// chosen does is announced.
void announceFocusOnClose(QMenu& menu) {
    QObject::connect(
        &menu, &QMenu::aboutToHide, &menu, [] { announceFocus(QApplication::focusWidget()); },
        Qt::SingleShotConnection);
}

} // namespace

QAction* execMenu(QMenu& menu, QPoint at, bool fromKeyboard) {
    const QPoint pos = placed(menu, at);
    if (fromKeyboard) activateFirstItem(menu);
    announceFocusOnClose(menu);
    return menu.exec(pos);
}

void popupMenu(QMenu& menu, QPoint at, bool fromKeyboard) {
    const QPoint pos = placed(menu, at);
    announceFocusOnClose(menu);
    menu.popup(pos);
    if (fromKeyboard) activateFirstItem(menu);
}

} // namespace VexilUI
