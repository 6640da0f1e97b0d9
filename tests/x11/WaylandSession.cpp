/*
 * Runs the program under a Wayland compositor (Weston, KWin, mutter or Sway), either headless or
 * nested in the X server that XSession provides, and finds its window on screenshots of the
 * output. The constructor makes a private runtime folder and writes the compositor's configuration
 * into it. start() checks the tools, starts the X server when nested, builds the compositor's
 * command and environment, and waits for its socket and then for two equal screenshots. launch()
 * only makes sense after a successful start(): it runs the program with the client environment and
 * waits for a library and a steady window. Screenshots come from weston-screenshooter for Weston
 * and from the X root window otherwise, and windowsArea() compares them with Weston's background
 * colour or with the background image start() kept.
 */
#include "WaylandSession.h"

#include "XSession.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <grp.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <vector>

namespace {

// compositorTimeoutMs bounds each wait: starting a process, the socket, the settled output and the
// window; shooterTimeoutMs bounds one screenshooter run.
constexpr int compositorTimeoutMs = 30'000;
constexpr int shooterTimeoutMs = 20'000;
// Given to Weston, KWin and mutter as their socket's name; Sway picks its own.
constexpr char socketName[] = "wayland-vexil";
// The user the compositors that refuse root run as.
constexpr uid_t ordinaryUser = 65534;
// Weston's plain background, so that whatever is not of its colour is a window.
constexpr QRgb backgroundColour = 0xFF00C000;
// A pointer is smaller than this in either direction; a window is larger.
constexpr int leastExtent = 40;

// An unreadable or absent file yields an empty string, so a missing log adds nothing to an error
// message.
QString readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// The rows and columns where at least leastExtent pixels pass the test, as one rectangle.
template <typename Differs> std::optional<QRect> area(QSize size, Differs differs) {
    // Each passing pixel counts once for its row and once for its column. A 100×50 window at x
    // 10..109, y 20..69 gives rows 20..69 a count of 100 and columns 10..109 a count of 50, so
    // area() returns (10,20)-(109,69); a 16-pixel pointer elsewhere adds at most 16 to any row or
    // column and drops out.
    std::vector<int> rows(size.height()), columns(size.width());
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if (differs(x, y)) {
                ++rows[y];
                ++columns[x];
            }
    // First and last index whose count reaches leastExtent; indices between them are included even
    // if they fall short, so two windows come back as one rectangle around both.
    const auto span = [](const std::vector<int>& counts) -> std::optional<std::pair<int, int>> {
        int first = -1, last = -1;
        for (int i = 0; i < int(counts.size()); ++i)
            if (counts[i] >= leastExtent) {
                if (first < 0) first = i;
                last = i;
            }
        if (first < 0) return std::nullopt;
        return std::pair{first, last};
    };
    const auto across = span(columns), down = span(rows);
    // Nothing large enough changed in one of the two directions: no window.
    if (!across || !down) return std::nullopt;
    // A QRect built from two points includes both, so the width is last − first + 1.
    return QRect(QPoint(across->first, down->first), QPoint(across->second, down->second));
}

} // namespace

WaylandSession::WaylandSession(Compositor compositor, Backend backend, int scale)
    : m_compositor(compositor), m_backend(backend), m_scale(scale), m_x(QSize(1600, 1000), false),
      m_runtime(QDir::tempPath() + QStringLiteral("/vexil-wayland-XXXXXX")) {
    // The runtime folder holds the compositor's socket; Wayland wants it private, owned by the user the
    // compositor runs as.
    m_runtimeDir = m_runtime.path();
    // Owner only: read, write and search.
    QFile::setPermissions(m_runtimeDir,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // When root runs Sway, the child drops to ordinaryUser (see start()), so that user must own
    // the folder; if chown fails the path is cleared and start() refuses with "no runtime folder".
    if (compositor == Compositor::Sway && ::geteuid() == 0)
        if (::chown(QFile::encodeName(m_runtimeDir).constData(), ordinaryUser, ordinaryUser) != 0)
            m_runtimeDir.clear();
    // The configuration is written once, here; if the file cannot be opened the constructor just
    // returns and nothing reports it until the compositor fails.
    QFile config(configPath(compositor));
    if (!config.open(QIODevice::WriteOnly)) return;
    switch (compositor) {
    case Compositor::Weston:
        // The background colour matches backgroundColour, with no image and no panel, so that on
        // Weston only windows differ from it.
        config.write(
            "[core]\nidle-time=0\n\n"
            "[shell]\npanel-position=none\nbackground-image=\nbackground-color=0xff00c000\nlocking=false\n\n"
            "[input-method]\npath=\n");
        break;
    case Compositor::Sway:
        // The output's size, no bar, and the program's windows floating at their own size as on the other
        // desktops, with the keyboard following the pointer as nowhere else: off.
        config.write(QStringLiteral("output * resolution %1x%2 scale %3\n"
                                    "focus_follows_mouse no\n"
                                    "for_window [app_id=\".*\"] floating enable\n")
                         .arg(outputSize().width())
                         .arg(outputSize().height())
                         .arg(scale)
                         .toUtf8());
        break;
    // KWin and mutter get their size and scale from arguments and environment in
    // compositorCommand() and start(), not from a file.
    case Compositor::KWin:
    case Compositor::Mutter:
        break;
    }
}

// The file name depends only on whether the compositor is Sway.
QString WaylandSession::configPath(Compositor compositor) const {
    return QDir(m_runtimeDir)
        .filePath(compositor == Compositor::Sway ? QStringLiteral("sway.config")
                                                 : QStringLiteral("weston.ini"));
}

WaylandSession::~WaylandSession() {
    // The program first, so it still has its compositor while it saves.
    XSession::stop(m_vexil.get(), 10'000);
    XSession::stopUnderBus(m_compositorProcess.get());
}

// Used in the error messages of start() and launch().
QString WaylandSession::name(Compositor compositor) {
    switch (compositor) {
    case Compositor::Weston:
        return QStringLiteral("weston");
    case Compositor::KWin:
        return QStringLiteral("kwin");
    case Compositor::Mutter:
        return QStringLiteral("mutter");
    case Compositor::Sway:
        return QStringLiteral("sway");
    }
    return {};
}

// Returns one line per missing program, then XSession's own missing tools; an empty string means
// every tool was found. The X tools are checked for every backend.
QString WaylandSession::missingTools(Compositor compositor) {
    struct Tool {
        const char* program;
        const char* package;
    };
    QList<Tool> tools{{"wl-paste", "wl-clipboard"}};
    switch (compositor) {
    case Compositor::Weston:
        tools << Tool{"weston", "weston"} << Tool{"weston-screenshooter", "weston"};
        break;
    case Compositor::KWin:
        tools << Tool{"kwin_wayland", "kwin-wayland"} << Tool{"dbus-run-session", "dbus"};
        break;
    case Compositor::Mutter:
        tools << Tool{"mutter", "mutter"} << Tool{"dbus-run-session", "dbus"};
        break;
    case Compositor::Sway:
        tools << Tool{"sway", "sway"} << Tool{"swaymsg", "sway"};
        break;
    }
    QStringList missing;
    for (const Tool& tool : tools)
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool.program)).isEmpty())
            missing << QStringLiteral("%1 is not installed (Debian package %2; scripts/setup.sh installs it)")
                           .arg(QLatin1String(tool.program), QLatin1String(tool.package));
    if (const QString x = XSession::missingTools(); !x.isEmpty()) missing << x;
    return missing.join(u'\n');
}

// Starts from the X session's environment. Dropping WAYLAND_DISPLAY and QT_QPA_PLATFORM keeps the
// compositor from treating itself as a client of another Wayland server, and dropping the bus
// address leaves KWin and mutter with the bus that dbus-run-session gives them. NO_AT_BRIDGE turns
// off the GTK accessibility bridge.
QProcessEnvironment WaylandSession::compositorEnvironment() const {
    QProcessEnvironment env = m_x.environment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimeDir);
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    if (m_backend == Backend::Headless) env.remove(QStringLiteral("DISPLAY"));
    return env;
}

// What every client of the compositor gets: the program, runAgain(), runClient() and the
// screenshooter.
QProcessEnvironment WaylandSession::clientEnvironment() const {
    QProcessEnvironment env = m_x.environment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimeDir);
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), socketPath());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    // No X server for the program: it runs on Wayland or not at all.
    env.remove(QStringLiteral("DISPLAY"));
    // The same path start() gives Sway, so swaymsg run as a client reaches it.
    if (m_compositor == Compositor::Sway)
        env.insert(QStringLiteral("SWAYSOCK"), QDir(m_runtimeDir).filePath(QStringLiteral("sway-ipc.sock")));
    return env;
}

// Meaningful only once compositorCommand() has set m_socketName.
QString WaylandSession::socketPath() const {
    return QDir(m_runtimeDir).filePath(m_socketName);
}

// The program and arguments that start the compositor, or why it cannot start.
QString WaylandSession::compositorCommand(QString& program, QStringList& arguments) {
    const QString size = QStringLiteral("%1x%2").arg(outputSize().width()).arg(outputSize().height());
    switch (m_compositor) {
    case Compositor::Weston:
        program = QStringLiteral("weston");
        arguments = {
            m_backend == Backend::Headless ? QStringLiteral("--backend=headless-backend.so")
                                           : QStringLiteral("--backend=x11-backend.so"),
            // The CPU renderer draws without a GPU and lets the screenshooter read the output.
            QStringLiteral("--use-pixman"),
            QStringLiteral("--width=%1").arg(outputSize().width()),
            QStringLiteral("--height=%1").arg(outputSize().height()),
            QStringLiteral("--scale=%1").arg(m_scale),
            QStringLiteral("--socket=") + QLatin1String(socketName),
            QStringLiteral("--config=") + configPath(m_compositor),
            // The screenshooter answers only with the debug extension on.
            QStringLiteral("--debug"),
            QStringLiteral("--log=") + m_x.scratchPath(QStringLiteral("compositor.log")),
        };
        m_socketName = QLatin1String(socketName);
        return {};
    case Compositor::KWin: {
        // Only Weston can run headless here; the other three need the X server.
        if (m_backend != Backend::NestedInX) return QStringLiteral("KWin runs nested here");
        // kwin_wayland carries file capabilities that a container may refuse to grant ("Operation not
        // permitted" at exec); a plain copy has none and runs.
        const QString copy = m_x.scratchPath(QStringLiteral("kwin_wayland"));
        // QFile::copy does not overwrite, so a copy left from an earlier run must go first.
        QFile::remove(copy);
        if (!QFile::copy(QStandardPaths::findExecutable(QStringLiteral("kwin_wayland")), copy))
            return QStringLiteral("could not copy kwin_wayland");
        // dbus-run-session starts a private session bus for the compositor, which is why
        // compositorEnvironment() drops the outer bus address.
        program = QStringLiteral("dbus-run-session");
        arguments = {QStringLiteral("--"),
                     copy,
                     QStringLiteral("--x11-display"),
                     m_x.display(),
                     QStringLiteral("--socket"),
                     QLatin1String(socketName),
                     QStringLiteral("--width"),
                     QString::number(outputSize().width()),
                     QStringLiteral("--height"),
                     QString::number(outputSize().height()),
                     QStringLiteral("--scale"),
                     QString::number(m_scale),
                     QStringLiteral("--no-lockscreen"),
                     QStringLiteral("--no-global-shortcuts"),
                     QStringLiteral("--no-kactivities")};
        m_socketName = QLatin1String(socketName);
        return {};
    }
    case Compositor::Mutter:
        if (m_backend != Backend::NestedInX) return QStringLiteral("mutter runs nested here");
        program = QStringLiteral("dbus-run-session");
        arguments = {QStringLiteral("--"),        QStringLiteral("mutter"),
                     QStringLiteral("--wayland"), QStringLiteral("--nested"),
                     QStringLiteral("--no-x11"),  QStringLiteral("--wayland-display"),
                     QLatin1String(socketName)};
        m_socketName = QLatin1String(socketName);
        return {};
    case Compositor::Sway:
        if (m_backend != Backend::NestedInX) return QStringLiteral("sway runs nested here");
        // Empty when the constructor could not hand the folder to Sway's user.
        if (m_runtimeDir.isEmpty()) return QStringLiteral("no runtime folder for sway's user");
        program = QStringLiteral("sway");
        arguments = {QStringLiteral("--config"), configPath(m_compositor)};
        // Sway names its socket itself: the first of wayland-1, wayland-2, ... in its runtime folder.
        m_socketName = QStringLiteral("wayland-1");
        return {};
    }
    return QStringLiteral("unknown compositor");
}

// Returns an empty string on success, otherwise the reason. The steps run in order: tools, runtime
// folder, X server (nested only), command, environment, process, socket, settled output.
QString WaylandSession::start() {
    if (const QString missing = missingTools(m_compositor); !missing.isEmpty()) return missing;
    if (m_runtimeDir.isEmpty()) return QStringLiteral("no runtime folder");
    if (m_backend == Backend::NestedInX)
        if (const QString error = m_x.start(); !error.isEmpty()) return error;
    QString program;
    QStringList arguments;
    if (const QString error = compositorCommand(program, arguments); !error.isEmpty()) return error;
    QProcessEnvironment env = compositorEnvironment();
    switch (m_compositor) {
    case Compositor::Weston:
        break;
    case Compositor::KWin:
        // The CPU renderer: no GPU here.
        env.insert(QStringLiteral("KWIN_COMPOSE"), QStringLiteral("Q"));
        break;
    case Compositor::Mutter:
        // mutter's dummy monitor takes the output size, and its scale only when it differs from 1.
        env.insert(QStringLiteral("MUTTER_DEBUG_DUMMY_MODE_SPECS"),
                   QStringLiteral("%1x%2").arg(outputSize().width()).arg(outputSize().height()));
        if (m_scale != 1)
            env.insert(QStringLiteral("MUTTER_DEBUG_DUMMY_MONITOR_SCALES"), QString::number(m_scale));
        break;
    case Compositor::Sway:
        // wlroots is told to use the X11 backend, the pixman renderer and a single output; HOME
        // points at the folder that Sway's user owns.
        env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("x11"));
        env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        env.insert(QStringLiteral("WLR_X11_OUTPUTS"), QStringLiteral("1"));
        env.insert(QStringLiteral("HOME"), m_runtimeDir);
        env.insert(QStringLiteral("SWAYSOCK"), QDir(m_runtimeDir).filePath(QStringLiteral("sway-ipc.sock")));
        break;
    }
    m_compositorProcess = std::make_unique<QProcess>();
    m_compositorProcess->setProgram(program);
    m_compositorProcess->setArguments(arguments);
    m_compositorProcess->setProcessEnvironment(env);
    // Merged output goes to compositor.out, which log() appends after compositor.log.
    m_compositorProcess->setProcessChannelMode(QProcess::MergedChannels);
    m_compositorProcess->setStandardOutputFile(m_x.scratchPath(QStringLiteral("compositor.out")));
    // The modifier runs in the child between fork and exec. Groups are cleared and the gid is
    // changed while still root, before the uid, since after dropping the uid neither could change;
    // on any failure the child exits with 127 rather than run Sway as root. The parent-death
    // signal is set again because Linux clears it when credentials change.
    if (m_compositor == Compositor::Sway && ::geteuid() == 0)
        // Sway refuses to run as root: it runs as an ordinary user of the computer.
        m_compositorProcess->setChildProcessModifier([] {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::setgroups(0, nullptr) != 0 || ::setresgid(ordinaryUser, ordinaryUser, ordinaryUser) != 0 ||
                ::setresuid(ordinaryUser, ordinaryUser, ordinaryUser) != 0)
                ::_exit(127);
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        });
    else
        m_compositorProcess->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_compositorProcess->start();
    const QString who = name(m_compositor);
    if (!m_compositorProcess->waitForStarted(compositorTimeoutMs))
        return who + QStringLiteral(" did not start");
    // The wait also ends when the compositor exits, so a crash does not cost the whole timeout;
    // the state check below tells which happened.
    const bool listening = XSession::waitFor(
        [&] { return QFile::exists(socketPath()) || m_compositorProcess->state() != QProcess::Running; },
        compositorTimeoutMs);
    if (!listening || m_compositorProcess->state() != QProcess::Running)
        return who + QStringLiteral(" did not open its socket: ") + log();
    // The compositor has drawn its background once two shots agree.
    QImage last;
    // Each round takes a shot and compares it with the previous one; a null shot never counts as
    // settled.
    const bool drawn = XSession::waitFor(
        [&] {
            const QImage shot = screenshot();
            const bool settled = !shot.isNull() && shot == last;
            last = shot;
            return settled;
        },
        compositorTimeoutMs);
    if (!drawn) return QStringLiteral("no screenshot of ") + who + QStringLiteral("'s output: ") + log();
    // Weston's background is the colour its configuration names; the others draw their own (mutter's a
    // gradient): the output before any window shows it.
    if (m_compositor != Compositor::Weston) m_background = last;
    return {};
}

// With trace set, WAYLAND_DEBUG makes the client library print every protocol message, which ends
// up in vexil.log.
QString WaylandSession::launch(bool trace) {
    QProcessEnvironment env = clientEnvironment();
    if (trace) env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("1"));
    m_vexil = std::make_unique<QProcess>();
    m_vexil->setProgram(QStringLiteral(VEXIL_BINARY));
    m_vexil->setProcessEnvironment(env);
    m_vexil->setProcessChannelMode(QProcess::MergedChannels);
    m_vexil->setStandardOutputFile(m_x.scratchPath(QStringLiteral("vexil.log")));
    m_vexil->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_vexil->start();
    if (!m_vexil->waitForStarted(compositorTimeoutMs)) return QStringLiteral("vexil did not start");
    // The program counts as up once the X session reports a selected id; as with the socket, an
    // exit ends the wait early.
    if (!XSession::waitFor(
            [&] { return m_x.selectedId().has_value() || m_vexil->state() != QProcess::Running; },
            compositorTimeoutMs) ||
        m_vexil->state() != QProcess::Running)
        return QStringLiteral("vexil wrote no library: ") + vexilLog();
    // The window on the background the compositor has drawn (before that, the whole output is black), and
    // still between two shots.
    std::optional<QRect> last;
    // Needs the same window area in two shots in a row. An area equal to the whole output is
    // refused: before the background is drawn the output is black, so every pixel differs from the
    // background and the area would be shot.rect().
    const bool shown = XSession::waitFor(
        [&] {
            const QImage shot = screenshot();
            const std::optional<QRect> area = windowsArea(shot);
            const bool same = area && area == last && *area != shot.rect();
            last = area;
            return same;
        },
        compositorTimeoutMs);
    if (!shown)
        return QStringLiteral("no window on ") + name(m_compositor) + QStringLiteral("'s output: ") +
               vexilLog();
    return {};
}

QString WaylandSession::vexilLog() const {
    return readText(m_x.scratchPath(QStringLiteral("vexil.log")));
}

// Starts a second instance with the given arguments and returns its exit code, or −1 on timeout or
// crash; a hung process is killed and given 5 s to go.
int WaylandSession::runAgain(const QStringList& arguments, int timeoutMs) {
    QProcess later;
    later.setProcessEnvironment(clientEnvironment());
    later.setProcessChannelMode(QProcess::MergedChannels);
    later.setStandardOutputFile(m_x.scratchPath(QStringLiteral("vexil-later.log")));
    later.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    later.start(QStringLiteral(VEXIL_BINARY), arguments);
    if (!later.waitForFinished(timeoutMs)) {
        later.kill();
        later.waitForFinished(5'000);
        return -1;
    }
    return later.exitStatus() == QProcess::NormalExit ? later.exitCode() : -1;
}

// Returns only standard output, and only after a normal exit with code 0; a timeout, crash or
// non-zero exit gives nullopt.
std::optional<QByteArray> WaylandSession::runClient(const QString& program, const QStringList& arguments,
                                                    int timeoutMs) {
    QProcess client;
    client.setProcessEnvironment(clientEnvironment());
    client.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    client.start(program, arguments);
    if (!client.waitForFinished(timeoutMs)) {
        client.kill();
        client.waitForFinished(5'000);
        return std::nullopt;
    }
    if (client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0) return std::nullopt;
    return client.readAllStandardOutput();
}

QImage WaylandSession::screenshot() {
    // Nested, the output is the compositor's window in the corner of the X screen.
    if (m_compositor != Compositor::Weston) {
        // Cropped to the output's size in device pixels: with an output of 800×500 at scale 2 this
        // is the 1600×1000 area at the origin. RGB32 makes shots comparable with == and pixel by
        // pixel whatever format the source had.
        const QImage screen = m_x.screenshot(QStringLiteral("root"));
        if (screen.isNull()) return {};
        return screen.copy(QRect(QPoint(0, 0), outputSize() * m_scale)).convertToFormat(QImage::Format_RGB32);
    }
    // The screenshooter writes a file named after the time into its working folder: one folder per shot.
    const QString dir = m_x.scratchPath(QStringLiteral("shot"));
    // Emptying the folder first makes the one PNG left in it this run's shot.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    QProcess shooter;
    shooter.setProcessEnvironment(clientEnvironment());
    shooter.setWorkingDirectory(dir);
    shooter.start(QStringLiteral("weston-screenshooter"), {});
    // On timeout the shooter is killed and no image is returned, which the waits in start() and
    // launch() treat as not yet ready.
    if (!shooter.waitForFinished(shooterTimeoutMs)) {
        shooter.kill();
        shooter.waitForFinished();
        return {};
    }
    const QStringList files = QDir(dir).entryList({QStringLiteral("*.png")}, QDir::Files);
    if (files.isEmpty()) return {};
    return QImage(QDir(dir).filePath(files.first())).convertToFormat(QImage::Format_RGB32);
}

// Non-Weston outputs are compared with the background start() kept; Weston's pixels are compared
// with backgroundColour, with alpha forced to opaque so that only the colour counts.
std::optional<QRect> WaylandSession::windowsArea(const QImage& shot) const {
    if (shot.isNull()) return std::nullopt;
    if (!m_background.isNull()) return changedArea(m_background, shot);
    return area(shot.size(),
                [&](int x, int y) { return (shot.pixel(x, y) | 0xFF000000) != backgroundColour; });
}

// Images of different sizes, or a null one, give nullopt rather than an area.
std::optional<QRect> WaylandSession::changedArea(const QImage& before, const QImage& after) {
    if (before.isNull() || after.isNull() || before.size() != after.size()) return std::nullopt;
    return area(before.size(), [&](int x, int y) { return before.pixel(x, y) != after.pixel(x, y); });
}

// Weston's own log followed by the compositor's merged output; for the others the first file may
// be absent and adds nothing.
QString WaylandSession::log() const {
    return readText(m_x.scratchPath(QStringLiteral("compositor.log"))) +
           readText(m_x.scratchPath(QStringLiteral("compositor.out")));
}
