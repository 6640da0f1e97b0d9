#pragma once

class QWidget;

namespace VexilUI {

// A screen reader speaks whatever a focus event names and reads on from there. Qt's widgets send them
// for their own reasons as well: a list whose rows are rebuilt names its current row while the keys are
// in the sheet or the search, and a menu bar moving to the next menu gives the focus back to the widget
// behind it for a moment. Once kept, a focus event (or a caret's move, which a screen reader takes for one)
// goes to the assistive technologies only from the widget with the keyboard focus, and, while a menu is
// open, only from the menus.
void keepAccessibleFocusWithTheKeys();

// Tells assistive technologies that the widget has the focus, also while a menu still holds the keys (as
// the menu closes).
void announceFocus(QWidget* widget);

} // namespace VexilUI
