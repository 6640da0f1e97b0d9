#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace VexilUI::X11 {

// libxcb's replies are the caller's to free.
template <class Reply> using Owned = std::unique_ptr<Reply, decltype(&std::free)>;
template <class Reply> Owned<Reply> own(Reply* reply) {
    return Owned<Reply>(reply, &std::free);
}

// The connection to the X server Qt opened; null where X11 is not the platform.
xcb_connection_t* connection();
// The atom of that name, made when missing; XCB_ATOM_NONE when the server gives none.
xcb_atom_t atom(xcb_connection_t* connection, const char* name);

} // namespace VexilUI::X11
