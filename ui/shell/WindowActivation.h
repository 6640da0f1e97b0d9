#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace VexilUI::WindowActivation {

// Desktops let a program take the keyboard from the window in front only with proof that the user just
// asked for it: the token its launcher gave it. A later start hands its own to the running program,
// tagged with its kind: "wayland:<XDG_ACTIVATION_TOKEN>" or "x11:<DESKTOP_STARTUP_ID>".

// What the launcher left in the environment. Read before Qt starts: its X11 platform takes the startup
// id out of the environment as it connects.
struct LaunchTokens {
    QByteArray wayland;
    QByteArray x11;
};
LaunchTokens launchTokens();

// The tagged token a later start on the platform passes on; empty when it has none for that platform.
QByteArray tokenFor(const LaunchTokens& tokens, const QString& platform);

// How the running program activates its window for a tagged token on its platform.
struct Activation {
    enum class Way {
        Plain,   // as any request: the desktop may refuse it
        Wayland, // xdg-activation with the token
        X11,     // the launch's time as the user's, and the launcher's feedback ended
    };
    Way way = Way::Plain;
    QByteArray token;            // the Wayland token or the X11 startup id
    std::optional<quint32> time; // X11: the X server time the launch took place at
};
Activation activationFor(const QString& platform, const QByteArray& taggedToken);

// The X server time in a startup id ("…_TIME<n>"); none when it names none.
std::optional<quint32> startupTime(QByteArrayView startupId);
// The startup-notification message that tells the launcher the start with that id is over.
QByteArray startupRemoveMessage(QByteArrayView startupId);

// Runs activate with the token where Qt's Wayland platform takes it from (the XDG_ACTIVATION_TOKEN
// variable, which Qt clears once used); the variable is gone afterwards either way, so no program
// started later inherits it.
void withWaylandToken(const QByteArray& token, const std::function<void()>& activate);

// Brings the window to the front and gives it the keyboard, with the token where the platform takes
// one. Where the desktop still refuses, the window asks for attention.
void bringForward(QWidget* window, const QByteArray& taggedToken);
// How long the desktop gets to activate the window before it is taken to have refused (milliseconds).
inline constexpr int kRefusalMs = 500;

} // namespace VexilUI::WindowActivation
