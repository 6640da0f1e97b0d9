#pragma once

#include <QString>

class QWindow;

namespace VexilUI::WaylandDesktop {

// What Qt's Wayland platform does not carry to the compositor, asked over its own connection. Each does
// nothing (and answers false) off Wayland or where the compositor lacks the protocol.

// Asks the compositor for an activation token of the window's own surface and activates the window with
// it: a compositor that does not bring it forward marks it as wanting attention.
bool activate(QWindow* window);

// Gives KWin's title bar for the window the colours of a colour scheme file; once per surface (Qt makes
// a new one each time the window shows).
bool setDecorationPalette(QWindow* window, const QString& colourSchemeFile);

// Takes the window's surface off the output at once (a null buffer), for a window about to hide. Weston
// hands the keyboard on only once a closed window's surface is gone, and keeps a surface destroyed while
// shown for its fade-out, about a second in which typed keys reach no window; an unmapped surface goes
// at once.
bool unmap(QWindow* window);

} // namespace VexilUI::WaylandDesktop
