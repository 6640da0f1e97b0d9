/*
 * Opens its own xcb connection to the display and listens for property changes on the root window
 * and on a 1×1 input-only window of its own. Both public queries go through take(): serverTime()
 * writes a property on its own window and waits for the server's notify event, whose timestamp is
 * the server's clock, while startupMessages() only drains what is already queued. Startup messages
 * arrive as 20-byte client-message pieces that take() joins into whole messages, so any that come
 * during a serverTime() call are kept too. Without a connection every method does nothing.
 */
#include "XWatch.h"

#include <QDeadlineTimer>
#include <QThread>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

XWatch::XWatch(const QString& display) {
    xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    // xcb_connect hands back a connection object even when it fails, and that object must still be
    // freed; m_connection then stays null and connected() answers false.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // Startup messages go to the root window for those who listen to its property changes.
    const uint32_t rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, m_root, XCB_CW_EVENT_MASK, &rootMask);
    m_window = xcb_generate_id(connection);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, 0, m_window, m_root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, 0,
                      XCB_CW_EVENT_MASK, &mask);
    m_beginAtom = atom("_NET_STARTUP_INFO_BEGIN");
    m_moreAtom = atom("_NET_STARTUP_INFO");
    xcb_flush(connection);
}

XWatch::~XWatch() {
    if (m_connection) xcb_disconnect(m_connection);
}

quint32 XWatch::atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    // Zero when the server gave no reply, so a message type can only match an atom that was
    // actually found.
    const quint32 found = reply ? reply->atom : 0;
    std::free(reply);
    return found;
}

std::optional<quint32> XWatch::serverTime() {
    if (!m_connection) return std::nullopt;
    // Cleared first, so that a time left from an earlier call cannot end the wait in take() at
    // once.
    m_time.reset();
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        4, "time");
    xcb_flush(m_connection);
    take(true);
    return m_time;
}

void XWatch::setUserTime(quint32 window, quint32 time) {
    if (!m_connection) return;
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_USER_TIME"),
                        XCB_ATOM_CARDINAL, 32, 1, &time);
    xcb_flush(m_connection);
}

QByteArrayList XWatch::startupMessages() {
    take(false);
    return m_messages;
}

void XWatch::take(bool waitForTime) {
    if (!m_connection) return;
    // The 10-second deadline bounds only the wait for a time; without waitForTime the loop ends as
    // soon as the queue is empty.
    const QDeadlineTimer deadline(10'000);
    while (true) {
        xcb_generic_event_t* event = xcb_poll_for_event(m_connection);
        if (!event) {
            if (!waitForTime || m_time || deadline.hasExpired() || xcb_connection_has_error(m_connection))
                return;
            QThread::msleep(5);
            continue;
        }
        // The top bit marks events that another client sent with SendEvent, as startup messages
        // are sent; masking it lets them match their type.
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (change->window == m_window) m_time = change->time;
        } else if (type == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->format == 8 && (message->type == m_beginAtom || message->type == m_moreAtom)) {
                if (message->type == m_beginAtom) m_partial.clear();
                const char* bytes = reinterpret_cast<const char*>(message->data.data8);
                // A piece shorter than 20 bytes ends the message: a 45-byte message comes as 20,
                // 20 and 5 bytes, and the third completes it.
                const qsizetype length = qsizetype(strnlen(bytes, 20));
                m_partial.append(bytes, length);
                if (length < 20) m_messages << std::exchange(m_partial, {});
            }
        }
        std::free(event);
    }
}
