#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <optional>

struct xcb_connection_t;

// A client of the test's own on the session's display, for what the tools cannot tell: the X server's
// present time, and the startup-notification messages programs send to the launcher.
class XWatch {
public:
    explicit XWatch(const QString& display);
    ~XWatch();
    XWatch(const XWatch&) = delete;
    XWatch& operator=(const XWatch&) = delete;

    bool connected() const { return m_connection != nullptr; }
    // The server's time now, as a property change of a window of its own reports it.
    std::optional<quint32> serverTime();
    // Sets a window's time of the user's last action, as a program does when the user works in it.
    void setUserTime(quint32 window, quint32 time);
    // Every startup-notification message received so far, whole ("remove: ID=…").
    QByteArrayList startupMessages();

private:
    void take(bool waitForTime);
    quint32 atom(const char* name);

    xcb_connection_t* m_connection = nullptr;
    quint32 m_root = 0;
    quint32 m_window = 0;
    quint32 m_beginAtom = 0;
    quint32 m_moreAtom = 0;
    std::optional<quint32> m_time;
    QByteArray m_partial;
    QByteArrayList m_messages;
};
