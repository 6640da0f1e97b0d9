#include "WaylandSession.h"

#include "XSession.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <sys/prctl.h>

#include <csignal>
#include <vector>

namespace {

constexpr int westonTimeoutMs = 30'000;
constexpr int shooterTimeoutMs = 20'000;
constexpr char socketName[] = "wayland-vexil";
// A plain background, so that whatever is not of its colour is a window.
constexpr QRgb backgroundColour = 0xFF00C000;
// A pointer is smaller than this in either direction; a window is larger.
constexpr int leastExtent = 40;

QString readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// The rows and columns where at least leastExtent pixels pass the test, as one rectangle.
template <typename Differs> std::optional<QRect> area(QSize size, Differs differs) {
    std::vector<int> rows(size.height()), columns(size.width());
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if (differs(x, y)) {
                ++rows[y];
                ++columns[x];
            }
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
    if (!across || !down) return std::nullopt;
    return QRect(QPoint(across->first, down->first), QPoint(across->second, down->second));
}

} // namespace

WaylandSession::WaylandSession(Backend backend, int scale)
    : m_backend(backend), m_scale(scale), m_x(QSize(1600, 1000), false) {
    // The runtime folder holds the compositor's socket; Wayland wants it private.
    m_runtimeDir = m_x.scratchPath(QStringLiteral("runtime"));
    QDir().mkpath(m_runtimeDir);
    QFile::setPermissions(m_runtimeDir,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile config(m_x.scratchPath(QStringLiteral("weston.ini")));
    if (config.open(QIODevice::WriteOnly))
        config.write(
            "[core]\nidle-time=0\n\n"
            "[shell]\npanel-position=none\nbackground-image=\nbackground-color=0xff00c000\nlocking=false\n\n"
            "[input-method]\npath=\n");
}

WaylandSession::~WaylandSession() {
    // The program first, so it still has its compositor while it saves.
    XSession::stop(m_vexil.get(), 10'000);
    XSession::stop(m_weston.get(), 10'000);
}

QString WaylandSession::missingTools() {
    QStringList missing;
    for (const char* tool : {"weston", "weston-screenshooter"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            missing << QString::fromLatin1(tool) +
                           QStringLiteral(
                               " is not installed (Debian package weston; scripts/setup.sh installs it)");
    if (const QString x = XSession::missingTools(); !x.isEmpty()) missing << x;
    return missing.join(u'\n');
}

QProcessEnvironment WaylandSession::compositorEnvironment() const {
    QProcessEnvironment env = m_x.environment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimeDir);
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (m_backend == Backend::Headless) env.remove(QStringLiteral("DISPLAY"));
    return env;
}

QString WaylandSession::start() {
    if (const QString missing = missingTools(); !missing.isEmpty()) return missing;
    if (m_backend == Backend::NestedInX)
        if (const QString error = m_x.start(); !error.isEmpty()) return error;
    QStringList arguments{
        m_backend == Backend::Headless ? QStringLiteral("--backend=headless-backend.so")
                                       : QStringLiteral("--backend=x11-backend.so"),
        // The CPU renderer draws without a GPU and lets the screenshooter read the output.
        QStringLiteral("--use-pixman"),
        QStringLiteral("--width=1400"),
        QStringLiteral("--height=900"),
        QStringLiteral("--scale=%1").arg(m_scale),
        QStringLiteral("--socket=") + QLatin1String(socketName),
        QStringLiteral("--config=") + m_x.scratchPath(QStringLiteral("weston.ini")),
        // The screenshooter answers only with the debug extension on.
        QStringLiteral("--debug"),
        QStringLiteral("--log=") + m_x.scratchPath(QStringLiteral("weston.log")),
    };
    m_weston = std::make_unique<QProcess>();
    m_weston->setProgram(QStringLiteral("weston"));
    m_weston->setArguments(arguments);
    m_weston->setProcessEnvironment(compositorEnvironment());
    m_weston->setProcessChannelMode(QProcess::MergedChannels);
    m_weston->setStandardOutputFile(m_x.scratchPath(QStringLiteral("weston.out")));
    m_weston->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_weston->start();
    if (!m_weston->waitForStarted(westonTimeoutMs)) return QStringLiteral("weston did not start");
    const QString socket = QDir(m_runtimeDir).filePath(QLatin1String(socketName));
    const bool listening = XSession::waitFor(
        [&] { return QFile::exists(socket) || m_weston->state() != QProcess::Running; }, westonTimeoutMs);
    if (!listening || m_weston->state() != QProcess::Running)
        return QStringLiteral("weston did not open its socket: ") + log();
    // The shell has drawn the background once a screenshot shows it.
    if (!XSession::waitFor([&] { return !screenshot().isNull(); }, westonTimeoutMs))
        return QStringLiteral("no screenshot of weston's output: ") + log();
    return {};
}

QString WaylandSession::launch() {
    QProcessEnvironment env = compositorEnvironment();
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), QLatin1String(socketName));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    // No X server for the program: it runs on Wayland or not at all.
    env.remove(QStringLiteral("DISPLAY"));
    m_vexil = std::make_unique<QProcess>();
    m_vexil->setProgram(QStringLiteral(VEXIL_BINARY));
    m_vexil->setProcessEnvironment(env);
    m_vexil->setProcessChannelMode(QProcess::MergedChannels);
    m_vexil->setStandardOutputFile(m_x.scratchPath(QStringLiteral("vexil.log")));
    m_vexil->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_vexil->start();
    if (!m_vexil->waitForStarted(westonTimeoutMs)) return QStringLiteral("vexil did not start");
    if (!XSession::waitFor(
            [&] { return m_x.selectedId().has_value() || m_vexil->state() != QProcess::Running; },
            westonTimeoutMs) ||
        m_vexil->state() != QProcess::Running)
        return QStringLiteral("vexil wrote no library: ") +
               readText(m_x.scratchPath(QStringLiteral("vexil.log")));
    // The window, on the background the shell has drawn (before that, the whole output is black), and still
    // between two shots.
    std::optional<QRect> last;
    const bool shown = XSession::waitFor(
        [&] {
            const QImage shot = screenshot();
            const std::optional<QRect> area = windowsArea(shot);
            const bool same = area && area == last && *area != shot.rect();
            last = area;
            return same;
        },
        westonTimeoutMs);
    if (!shown)
        return QStringLiteral("no window on weston's output: ") +
               readText(m_x.scratchPath(QStringLiteral("vexil.log")));
    return {};
}

QImage WaylandSession::screenshot() {
    // The screenshooter writes a file named after the time into its working folder: one folder per shot.
    const QString dir = m_x.scratchPath(QStringLiteral("shot"));
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    QProcess shooter;
    QProcessEnvironment env = compositorEnvironment();
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), QLatin1String(socketName));
    shooter.setProcessEnvironment(env);
    shooter.setWorkingDirectory(dir);
    shooter.start(QStringLiteral("weston-screenshooter"), {});
    if (!shooter.waitForFinished(shooterTimeoutMs)) {
        shooter.kill();
        shooter.waitForFinished();
        return {};
    }
    const QStringList files = QDir(dir).entryList({QStringLiteral("*.png")}, QDir::Files);
    if (files.isEmpty()) return {};
    return QImage(QDir(dir).filePath(files.first())).convertToFormat(QImage::Format_RGB32);
}

std::optional<QRect> WaylandSession::windowsArea(const QImage& shot) {
    if (shot.isNull()) return std::nullopt;
    return area(shot.size(),
                [&](int x, int y) { return (shot.pixel(x, y) | 0xFF000000) != backgroundColour; });
}

std::optional<QRect> WaylandSession::changedArea(const QImage& before, const QImage& after) {
    if (before.isNull() || after.isNull() || before.size() != after.size()) return std::nullopt;
    return area(before.size(), [&](int x, int y) { return before.pixel(x, y) != after.pixel(x, y); });
}

QString WaylandSession::log() const {
    return readText(m_x.scratchPath(QStringLiteral("weston.log"))) +
           readText(m_x.scratchPath(QStringLiteral("weston.out")));
}
