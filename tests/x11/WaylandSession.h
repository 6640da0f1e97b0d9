#pragma once

#include "XSession.h"

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// A Wayland compositor with the real vexil on Qt's Wayland platform, and no X server for the program.
// Weston runs headless (as CI starts it, with no input devices at all) or nested; KWin, mutter and sway
// run nested: each shows its output in a window of a private X server (its X11 backend), where xdotool's
// keys and clicks reach the compositor as a keyboard's and a mouse's do and it hands them to the program
// over Wayland.
class WaylandSession {
public:
    enum class Compositor { Weston, KWin, Mutter, Sway };
    enum class Backend { Headless, NestedInX };
    explicit WaylandSession(Backend backend, int scale = 1)
        : WaylandSession(Compositor::Weston, backend, scale) {}
    WaylandSession(Compositor compositor, Backend backend, int scale = 1);
    ~WaylandSession();
    WaylandSession(const WaylandSession&) = delete;
    WaylandSession& operator=(const WaylandSession&) = delete;

    static QString name(Compositor compositor);
    // Empty when the compositor and the tools around it are installed, else what is missing.
    static QString missingTools(Compositor compositor = Compositor::Weston);
    // Starts the X server when nested, then the compositor; the error, or empty.
    QString start();
    // Starts vexil and waits for its library on disk and its window on the output; the error, or empty.
    // With a trace, the program's Wayland requests and events (WAYLAND_DEBUG) go to its log.
    QString launch(bool trace = false);
    // Everything the running vexil has written (with a trace, its whole Wayland conversation).
    QString vexilLog() const;
    // Runs vexil again (a later start) to its end, at most timeoutMs; its exit status, or -1.
    int runAgain(const QStringList& arguments, int timeoutMs);
    // Runs a Wayland client tool of the session (wl-paste, swaymsg) to its end; its standard output, or
    // nullopt when it did not end in time or failed.
    std::optional<QByteArray> runClient(const QString& program, const QStringList& arguments,
                                        int timeoutMs = 10'000);

    // The whole output (in output pixels: twice the size at scale 2).
    QImage screenshot();
    // What differs from the background: the windows on the output (a pointer's few pixels left out).
    std::optional<QRect> windowsArea(const QImage& shot) const;
    // What differs between two shots of the same size, with the same allowance.
    static std::optional<QRect> changedArea(const QImage& before, const QImage& after);

    // The data folder, its files and, when nested, the X display that xdotool drives.
    XSession& x() { return m_x; }
    Compositor compositor() const { return m_compositor; }
    int scale() const { return m_scale; }
    static QSize outputSize() { return {1400, 900}; }
    QString log() const;

    // The environment of a Wayland client of the session (no X display).
    QProcessEnvironment clientEnvironment() const;

private:
    QProcessEnvironment compositorEnvironment() const;
    QString compositorCommand(QString& program, QStringList& arguments);
    QString socketPath() const;
    QString configPath(Compositor compositor) const;

    Compositor m_compositor;
    Backend m_backend;
    int m_scale;
    XSession m_x;
    // Sway runs as an ordinary user: its runtime folder lies outside the session's private scratch folder.
    QTemporaryDir m_runtime;
    QString m_runtimeDir;
    QString m_socketName;
    // The output before the program's window, where the compositor draws no plain colour.
    QImage m_background;
    std::unique_ptr<QProcess> m_compositorProcess;
    std::unique_ptr<QProcess> m_vexil;
};
