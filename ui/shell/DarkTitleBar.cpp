#include "ui/shell/DarkTitleBar.h"

#include "ui/shell/X11Connection.h"

#include <QWidget>

#include <cstring>

namespace VexilUI {

using X11::atom;

void askForDarkTitleBar(QWidget& window) {
    xcb_connection_t* connection = X11::connection();
    if (!connection) return;
    const xcb_atom_t variant = atom(connection, "_GTK_THEME_VARIANT");
    const xcb_atom_t utf8 = atom(connection, "UTF8_STRING");
    if (variant == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) return;
    static constexpr char dark[] = "dark";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()), variant,
                        utf8, 8, static_cast<uint32_t>(std::strlen(dark)), dark);
    xcb_flush(connection);
}

} // namespace VexilUI
