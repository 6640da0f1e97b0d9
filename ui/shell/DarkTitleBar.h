#pragma once

#include <QString>

class QObject;
class QWidget;

namespace VexilUI {

// Asks the desktop for dark decorations on the window, in the ways desktops read such a request: on X11
// the window's _GTK_THEME_VARIANT property, which mutter reads, and _KDE_NET_WM_COLOR_SCHEME naming a
// colour scheme made from the program's palette, which KWin reads (it ignores the first). Elsewhere it
// does nothing; other window managers draw their own title bars whatever a window asks.
void askForDarkTitleBar(QWidget& window);

// Asks for dark decorations on every window of the program from now on (main window, Settings, About):
// on X11 as above, on Wayland KWin's server decoration palette with the same colour scheme (weston and
// mutter leave decorations to Qt, which draws them in the program's palette). The watcher is owner's child.
void askForDarkDecorationsOnEveryWindow(QObject* owner);

// The colour scheme file, in KDE's format, made from the application's palette (written into the cache
// folder when it differs); empty when it cannot be written.
QString darkColourSchemeFile();

} // namespace VexilUI
