#pragma once

#include <xcb/xcb.h>

namespace VexilUI::X11 {

// The connection to the X server Qt opened; null where X11 is not the platform.
xcb_connection_t* connection();
// The atom of that name, made when missing; XCB_ATOM_NONE when the server gives none.
xcb_atom_t atom(xcb_connection_t* connection, const char* name);

} // namespace VexilUI::X11
