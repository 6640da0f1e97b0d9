#pragma once

class QWidget;

namespace VexilUI {

// Asks the desktop for the dark variant of the window's title bar where it honours the request: on X11
// the window's _GTK_THEME_VARIANT property, which mutter and KWin read. Elsewhere it does nothing.
void askForDarkTitleBar(QWidget& window);

} // namespace VexilUI
