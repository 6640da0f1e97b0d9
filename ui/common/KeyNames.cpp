/*
 * Gives key sequences and modifiers their platform-native text, and treats Shift+F10 as the Menu
 * key. claimMenuShortcut takes the shortcut-override event so no window shortcut fires.
 * openMenuFromShortcut, on the key press that follows, sends a keyboard context-menu event to the
 * widget at its input cursor.
 */
#include "ui/common/KeyNames.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

namespace VexilUI {

QString shortcutText(const QKeySequence& sequence) {
    return sequence.toString(QKeySequence::NativeText);
}

QString modifierName(Qt::KeyboardModifier modifier) {
    QString name = QKeySequence(QKeyCombination(modifier, Qt::Key(0))).toString(QKeySequence::NativeText);
    // Where the native text of a modifier with no key ends in a plus, the plus is cut, leaving the
    // bare name.
    if (name.endsWith(u'+')) name.chop(1);
    return name;
}

bool isMenuShortcut(const QKeyEvent* event) {
    return event->key() == Qt::Key_F10 && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
}

bool claimMenuShortcut(QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride || !isMenuShortcut(static_cast<QKeyEvent*>(event)))
        return false;
    event->accept();
    return true;
}

bool openMenuFromShortcut(QWidget* widget, QKeyEvent* event) {
    if (!isMenuShortcut(event)) return false;
    const QPoint at = widget->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, widget->mapToGlobal(at), event->modifiers());
    QCoreApplication::sendEvent(widget, &menu);
    event->accept();
    return true;
}

} // namespace VexilUI
