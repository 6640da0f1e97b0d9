/*
 * Gives code a way to reach the XCB connection Qt already holds, and interns atoms by name,
 * handing each reply to own so it is freed.
 */
#include "ui/shell/X11Connection.h"

#include <QGuiApplication>

#include <cstring>

namespace VexilUI::X11 {

xcb_connection_t* connection() {
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    // xcb_intern_atom_reply blocks until the server answers. A null reply, as after an error,
    // yields XCB_ATOM_NONE.
    const auto reply = own(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace VexilUI::X11
