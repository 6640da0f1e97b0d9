#include "ui/shell/WindowActivation.h"

#include "ui/shell/WaylandDesktop.h"
#include "ui/shell/X11Connection.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace VexilUI::WindowActivation {

namespace {

using X11::atom;
using X11::own;

const QByteArray kWaylandVariable = QByteArrayLiteral("XDG_ACTIVATION_TOKEN");

// Where the window keeps the time of the user's last action: a window of its own when it names one.
xcb_window_t userTimeWindow(xcb_connection_t* connection, xcb_window_t window) {
    const auto reply = own(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window, atom(connection, "_NET_WM_USER_TIME_WINDOW"), XCB_ATOM_WINDOW,
                         0, 1),
        nullptr));
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) == 4)
        return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    return window;
}

xcb_window_t rootOf(xcb_connection_t* connection, xcb_window_t window) {
    const auto reply = own(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    return reply ? reply->root : xcb_window_t(XCB_WINDOW_NONE);
}

void activateOnX11(QWidget* window, const Activation& how) {
    xcb_connection_t* connection = X11::connection();
    const auto id = xcb_window_t(window->winId());
    const xcb_window_t root = connection ? rootOf(connection, id) : xcb_window_t(XCB_WINDOW_NONE);
    if (root == XCB_WINDOW_NONE) {
        window->activateWindow();
        return;
    }
    if (how.time) {
        // The window manager weighs a request against the user's last action, which was this launch.
        const quint32 time = *how.time;
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, userTimeWindow(connection, id),
                            atom(connection, "_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL, 32, 1, &time);
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = atom(connection, "_NET_ACTIVE_WINDOW");
        event.data.data32[0] = 1; // asked by an application
        event.data.data32[1] = time;
        xcb_send_event(connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&event));
    } else {
        window->activateWindow();
    }
    // The launcher shows that the program is starting until it hears the start is over; this program
    // answers for the start that only passed the request on.
    const QByteArray message = startupRemoveMessage(how.token) + '\0';
    const xcb_atom_t begin = atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom(connection, "_NET_STARTUP_INFO");
    for (qsizetype sent = 0; sent < message.size(); sent += 20) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = id;
        event.type = sent == 0 ? begin : more;
        std::memcpy(event.data.data8, message.constData() + sent,
                    size_t(std::min<qsizetype>(20, message.size() - sent)));
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
    }
    xcb_flush(connection);
}

// Qt names the platform after the plugin asked for: "wayland", or one of its kinds ("wayland-egl").
bool onWayland(const QString& platform) {
    return platform == QLatin1String("wayland") || platform.startsWith(QLatin1String("wayland-"));
}

} // namespace

LaunchTokens launchTokens() {
    return {qgetenv(kWaylandVariable.constData()), qgetenv("DESKTOP_STARTUP_ID")};
}

QByteArray tokenFor(const LaunchTokens& tokens, const QString& platform) {
    if (onWayland(platform) && !tokens.wayland.isEmpty()) return "wayland:" + tokens.wayland;
    if (platform == QLatin1String("xcb") && !tokens.x11.isEmpty()) return "x11:" + tokens.x11;
    return {};
}

Activation activationFor(const QString& platform, const QByteArray& taggedToken) {
    const qsizetype colon = taggedToken.indexOf(':');
    const QByteArray kind = taggedToken.left(colon);
    const QByteArray token = colon < 0 ? QByteArray() : taggedToken.mid(colon + 1);
    if (token.isEmpty()) return {};
    if (onWayland(platform) && kind == "wayland") return {Activation::Way::Wayland, token, {}};
    if (platform == QLatin1String("xcb") && kind == "x11")
        return {Activation::Way::X11, token, startupTime(token)};
    return {};
}

std::optional<quint32> startupTime(QByteArrayView startupId) {
    const qsizetype at = startupId.lastIndexOf(QByteArrayView("_TIME"));
    if (at < 0) return std::nullopt;
    const QByteArrayView digits = startupId.sliced(at + 5);
    quint32 time = 0;
    const auto [end, error] = std::from_chars(digits.begin(), digits.end(), time);
    // The time 0 is "now" to the X server, which proves nothing.
    if (digits.isEmpty() || error != std::errc() || end != digits.end() || time == 0) return std::nullopt;
    return time;
}

QByteArray startupRemoveMessage(QByteArrayView startupId) {
    QByteArray message("remove: ID=");
    for (const char c : startupId) {
        if (c == '"' || c == '\\' || c == ' ') message += '\\';
        message += c;
    }
    return message;
}

void withWaylandToken(const QByteArray& token, const std::function<void()>& activate) {
    qputenv(kWaylandVariable.constData(), token);
    activate();
    qunsetenv(kWaylandVariable.constData());
}

void bringForward(QWidget* window, const QByteArray& taggedToken) {
    const QString platform = QGuiApplication::platformName();
    // The off-screen platform has no stacking order and warns when asked.
    if (platform != QLatin1String("offscreen")) window->raise();
    const Activation how = activationFor(platform, taggedToken);
    switch (how.way) {
    case Activation::Way::Wayland:
        withWaylandToken(how.token, [window] { window->activateWindow(); });
        break;
    case Activation::Way::X11:
        activateOnX11(window, how);
        break;
    case Activation::Way::Plain:
        // Without a launcher's token, on Wayland: one of the window's own surface (Qt asks for none while
        // no window of the program has the keyboard). Compositors that refuse to focus then mark it.
        if (onWayland(platform) && WaylandDesktop::activate(window->windowHandle())) break;
        window->activateWindow(); // window managers may refuse or only flash the window
        break;
    }
    QTimer::singleShot(kRefusalMs, window, [window] {
        if (window->isVisible() && !window->isActiveWindow()) QApplication::alert(window);
    });
}

} // namespace VexilUI::WindowActivation
