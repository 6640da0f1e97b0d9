#pragma once

#include <QKeySequence>
#include <QString>

class QKeyEvent;

namespace VexilUI {

// Every key or modifier named in a visible text goes through these, so the names are the platform's
// own ("Ctrl+?", "Meta+Ctrl+S", "Alt").
QString shortcutText(const QKeySequence& sequence);
QString modifierName(Qt::KeyboardModifier modifier);

// Shift+F10: the menu of what has the focus, where the keyboard has no Menu key.
bool isMenuShortcut(const QKeyEvent* event);

} // namespace VexilUI
