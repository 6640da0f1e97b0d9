#pragma once

#include "XSession.h"

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

// Weston with the real vexil on Qt's Wayland platform, and no X server for the program. Headless, as CI
// starts it, weston has no input devices at all; nested, it shows its output in a window of a private X
// server (weston's X11 backend), where xdotool's keys and clicks reach weston as a keyboard's and a mouse's
// do and weston hands them to the program over Wayland.
class WaylandSession {
public:
    enum class Backend { Headless, NestedInX };
    explicit WaylandSession(Backend backend, int scale = 1);
    ~WaylandSession();
    WaylandSession(const WaylandSession&) = delete;
    WaylandSession& operator=(const WaylandSession&) = delete;

    // Empty when weston and its tools are installed, else what is missing.
    static QString missingTools();
    // Starts the X server when nested, then weston; the error, or empty.
    QString start();
    // Starts vexil and waits for its library on disk and its window on the output; the error, or empty.
    QString launch();

    // The whole output, as weston's screenshooter takes it (in output pixels: twice the size at scale 2).
    QImage screenshot();
    // What differs from the background: the windows on the output (a pointer's few pixels left out).
    static std::optional<QRect> windowsArea(const QImage& shot);
    // What differs between two shots of the same size, with the same allowance.
    static std::optional<QRect> changedArea(const QImage& before, const QImage& after);

    // The data folder, its files and, when nested, the X display that xdotool drives.
    XSession& x() { return m_x; }
    int scale() const { return m_scale; }
    QString log() const;

private:
    QProcessEnvironment compositorEnvironment() const;

    Backend m_backend;
    int m_scale;
    XSession m_x;
    QString m_runtimeDir;
    std::unique_ptr<QProcess> m_weston;
    std::unique_ptr<QProcess> m_vexil;
};
