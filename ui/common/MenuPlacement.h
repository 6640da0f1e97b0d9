#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QAction;
class QMenu;

namespace VexilUI {

// The top-left corner that keeps a popup of the given size whole on the area, moved no further than it
// must; one larger than the area keeps its top-left corner on it. An invalid area leaves it where it is.
QPoint keptOnArea(QPoint topLeft, QSize size, const QRect& area);

// Where a menu of the given size opens at a point: to the right of and below it, flipped to the left or
// above where the screen's area ends, and kept whole on the area, so no window manager squeezes it.
QPoint menuPosition(QPoint at, QSize size, const QRect& area);

// Opens the menu at a point on the screen, placed by menuPosition; from the keyboard with its first
// enabled item active, as the menu bar's menus open. exec() answers the item chosen; popup() returns at once.
QAction* execMenu(QMenu& menu, QPoint at, bool fromKeyboard);
void popupMenu(QMenu& menu, QPoint at, bool fromKeyboard);

} // namespace VexilUI
