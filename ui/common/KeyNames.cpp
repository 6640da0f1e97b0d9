#include "ui/common/KeyNames.h"

#include <QKeyEvent>

namespace VexilUI {

QString shortcutText(const QKeySequence& sequence) {
    return sequence.toString(QKeySequence::NativeText);
}

QString modifierName(Qt::KeyboardModifier modifier) {
    QString name = QKeySequence(QKeyCombination(modifier, Qt::Key(0))).toString(QKeySequence::NativeText);
    if (name.endsWith(u'+')) name.chop(1);
    return name;
}

bool isMenuShortcut(const QKeyEvent* event) {
    return event->key() == Qt::Key_F10 && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
}

} // namespace VexilUI
