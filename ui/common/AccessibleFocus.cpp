#include "ui/common/AccessibleFocus.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace VexilUI {

namespace {

bool g_announcing = false;

bool isMenu(const QObject* object) {
    return qobject_cast<const QMenu*>(object) || qobject_cast<const QMenuBar*>(object);
}

// The widget an event is about: a virtual object (a row of a list) stands in its widget.
QObject* objectOf(QAccessibleEvent* event) {
    if (QObject* object = event->object()) return object;
    for (QAccessibleInterface* at = event->accessibleInterface(); at; at = at->parent())
        if (QObject* object = at->object()) return object;
    return nullptr;
}

bool hasTheKeys(QAccessibleEvent* event) {
    const auto* widget = qobject_cast<const QWidget*>(objectOf(event));
    if (!widget) return true; // a window's own, or one whose widget is gone: Qt's business
    // Menus move their own focus from item to item, and hold the keys while one is open.
    if (isMenu(widget)) return true;
    if (isMenu(QApplication::activePopupWidget())) return false;
    const QWidget* focus = QApplication::focusWidget();
    for (const QWidget* at = widget; at; at = at->focusProxy())
        if (at == focus) return true;
    return false;
}

void passOn(QAccessibleEvent* event);

// A caret moved in a text without the keys is taken by a screen reader for the focus arriving there, ahead
// of the focus event, which then goes unspoken: a name field filled in before it takes the focus would be
// read as its text alone.
bool isFocusLike(QAccessible::Event type) {
    return type == QAccessible::Focus || type == QAccessible::TextCaretMoved ||
           type == QAccessible::TextSelectionChanged;
}

void filter(QAccessibleEvent* event) {
    if (isFocusLike(event->type()) && !g_announcing && !hasTheKeys(event)) return;
    passOn(event);
}

// Qt hands an event to the platform's bridge when no handler is installed: the filter steps aside for it.
void passOn(QAccessibleEvent* event) {
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(filter);
}

} // namespace

void keepAccessibleFocusWithTheKeys() {
    QAccessible::installUpdateHandler(filter);
}

void announceFocus(QWidget* widget) {
    if (!widget || !QAccessible::isActive()) return;
    QAccessibleEvent event(widget, QAccessible::Focus);
    g_announcing = true;
    QAccessible::updateAccessibility(&event);
    g_announcing = false;
}

} // namespace VexilUI
