#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>
#include <Qt>

class QWidget;

namespace VexilUI {

// Centres a secondary window over the window it is a dialog of (on its screen when it is none or hidden)
// and brings it forward.
void showCentred(QWidget* window);

// Makes a secondary window (Settings, About) a dialog of the owner: transient for it (its parent on
// Wayland, WM_TRANSIENT_FOR on X11), so the desktop places and stacks it over the owner, and the owner
// takes the keyboard back when it closes.
void makeDialogOf(QWidget* dialog, QWidget* owner);

// A window's client area, its size and where its frame's top-left corner goes, fitted into a screen's
// free area: no larger than the area less the frame (never below the minimum client size), moved inside
// the area, or centred in it when asked. A window larger than the area even at its minimum keeps its
// title bar on the screen.
struct FittedFrame {
    QSize client;
    QPoint topLeft; // of the frame
    bool operator==(const FittedFrame&) const = default;
};
FittedFrame fitFrame(QSize client, QPoint frameTopLeft, QMargins frame, QRect area, QSize minimumClient,
                     bool centre);

// Escape closes the window, as Ctrl+W does.
void closeOnEscape(QWidget* window);

// A fixed-size dialog of its own (Settings, About): a title and a close button, no maximise or minimise.
constexpr Qt::WindowFlags fixedDialogFlags() {
    return Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
           Qt::WindowCloseButtonHint;
}

} // namespace VexilUI
