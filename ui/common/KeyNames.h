#pragma once

#include <QKeySequence>
#include <QString>

class QEvent;
class QKeyEvent;
class QWidget;

namespace VexilUI {

// Every key or modifier named in a visible text goes through these, so the names are the platform's
// own ("Ctrl+?", "Meta+Ctrl+S", "Alt").
QString shortcutText(const QKeySequence& sequence);
QString modifierName(Qt::KeyboardModifier modifier);

// Shift+F10: the menu of what has the focus, where the keyboard has no Menu key.
bool isMenuShortcut(const QKeyEvent* event);
// For a widget's event(): takes Shift+F10 before any shortcut of the window can; true when it did.
bool claimMenuShortcut(QEvent* event);
// For a widget's keyPressEvent(): Shift+F10 opens the widget's menu as the Menu key does, through a
// keyboard context-menu event at its input cursor; true when it did.
bool openMenuFromShortcut(QWidget* widget, QKeyEvent* event);

} // namespace VexilUI
