/*
 * Starts and stops the helper programs behind the accessibility checks, and runs the Python tree
 * script as a separate process for each query. start brings up a private dbus-daemon, publishes
 * its address and a private runtime folder through the session's environment, then starts
 * at-spi-bus-launcher and polls the script until the registry answers. Every later query (tree,
 * act, waitFor) runs the script again through run, which turns its standard output into one JSON
 * object. A listener is the one long-running script; listen replaces it and heard gathers its
 * output line by line into m_heard. The destructor stops the processes in the reverse order of
 * their start.
 */
#include "AtSpi.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

// Named, so that the helpers of the other files built in the same unit keep their own names.
namespace atspi_detail {
namespace {

// Upper bounds in milliseconds: busTimeoutMs for starting each bus process and for the readiness
// poll, scriptTimeoutMs for each script run and for a listener's first line.
constexpr int busTimeoutMs = 30'000;
constexpr int scriptTimeoutMs = 20'000;
// A listener left running ends by itself after this long.
constexpr int listenLimitSeconds = 300;

// at-spi2-core puts its launcher outside the PATH, where the distribution keeps helpers.
QString launcherPath() {
    // The first of the two that is executable wins; an empty string makes missingTools report the
    // launcher as missing.
    for (const char* path : {"/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher"})
        if (QFileInfo(QString::fromLatin1(path)).isExecutable()) return QString::fromLatin1(path);
    return {};
}

// The system's python, whose modules the Debian packages install; another one first on the PATH (a
// developer's own) would not see pyatspi.
QString pythonPath() {
    if (QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable())
        return QStringLiteral("/usr/bin/python3");
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// Only configures the process: the caller starts it and owns it, so each caller puts it into a
// unique_ptr at once. The death signal ends the child with SIGTERM when its parent goes away, so
// an aborted test leaves no bus behind.
QProcess* spawn(const QString& program, const QStringList& arguments, const QProcessEnvironment& env) {
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    process->setProcessEnvironment(env);
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    return process;
}

// Null or already ended is a no-op; otherwise it asks politely first and kills only after 5
// seconds without an exit, so stopping one process can take up to about 10 seconds.
void stop(QProcess* process) {
    if (!process || process->state() == QProcess::NotRunning) return;
    process->terminate();
    if (!process->waitForFinished(5'000)) {
        process->kill();
        process->waitForFinished(5'000);
    }
}

} // namespace
} // namespace atspi_detail

using namespace atspi_detail;

AtSpi::AtSpi(XSession& session) : m_session(session) {}

// The listener goes first because it talks over the buses; the session bus goes last because the
// launcher and the accessibility bus run on it.
AtSpi::~AtSpi() {
    stop(m_listener.get());
    // The launcher ends the accessibility bus it started, and the registry ends with that bus.
    stop(m_launcher.get());
    stop(m_sessionBus.get());
}

QString AtSpi::missingTools() {
    QStringList missing;
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        missing << QStringLiteral("dbus-daemon is not installed (Debian package dbus)");
    if (launcherPath().isEmpty())
        missing << QStringLiteral("at-spi-bus-launcher is not installed (Debian package at-spi2-core)");
    if (pythonPath().isEmpty())
        missing << QStringLiteral("python3 is not installed (Debian package python3)");
    // One line per missing tool; an empty string means all three were found.
    return missing.join(u'\n');
}

AtSpi::Started AtSpi::start() {
    // busUnavailable stays false here, so a missing tool fails the test rather than skipping it.
    if (const QString missing = missingTools(); !missing.isEmpty()) return {false, false, missing};

    // A runtime folder of the session's own: the accessibility bus puts its socket there.
    const QString runtime = m_session.scratchPath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    // Owner-only permissions, which D-Bus and the accessibility bus expect of an XDG runtime
    // folder.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_session.setEnvironment(QStringLiteral("XDG_RUNTIME_DIR"), runtime);

    m_sessionBus.reset(
        spawn(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")},
              m_session.environment()));
    m_sessionBus->setStandardErrorFile(m_session.scratchPath(QStringLiteral("dbus.log")));
    m_sessionBus->start();
    if (!m_sessionBus->waitForStarted(busTimeoutMs))
        return {false, true, QStringLiteral("the D-Bus session bus did not start")};
    // With --print-address=1 the daemon writes its address as the first line of its standard
    // output.
    const std::optional<QByteArray> address = XSession::firstLine(*m_sessionBus, busTimeoutMs);
    if (!address) return {false, true, QStringLiteral("the D-Bus session bus gave no address")};
    m_busAddress = QString::fromUtf8(address->trimmed());
    // Environment changes reach only processes started after this point, which is why the launcher
    // and every script run come later.
    m_session.setEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    // Qt's bridge waits for a screen reader to say it runs unless told to be on.
    m_session.setEnvironment(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));

    m_launcher.reset(
        spawn(launcherPath(), {QStringLiteral("--launch-immediately")}, m_session.environment()));
    m_launcher->setProcessChannelMode(QProcess::MergedChannels);
    m_launcher->setStandardOutputFile(m_session.scratchPath(QStringLiteral("at-spi.log")));
    m_launcher->start();
    if (!m_launcher->waitForStarted(busTimeoutMs))
        return {false, true, QStringLiteral("at-spi-bus-launcher did not start")};

    // The bus is up once the registry answers: a read of the (still empty) desktop succeeds.
    QString error;
    int exitCode = 0;
    // With 200 ms between tries this allows at most about 150 reads before giving up.
    const QDeadlineTimer ready(busTimeoutMs);
    while (true) {
        if (run({QStringLiteral("dump"), applicationName()}, &error, &exitCode)) return {true, false, {}};
        // The script's exit code 2 is the sign that pyatspi itself cannot be imported, so retrying
        // would not help and the set-up is at fault.
        if (exitCode == 2) return {false, false, error}; // pyatspi is missing: the set-up's fault
        // Stops early when the launcher has exited, since the bus will then never come up.
        if (ready.hasExpired() || m_launcher->state() != QProcess::Running) break;
        QThread::msleep(200);
    }
    return {false, true, QStringLiteral("the AT-SPI bus did not come up: ") + error};
}

std::optional<QJsonObject> AtSpi::run(const QStringList& arguments, QString* error, int* exitCode) {
    QProcess process;
    process.setProcessEnvironment(m_session.environment());
    process.start(pythonPath(), QStringList{QStringLiteral(VEXIL_ATSPI_SCRIPT)} + arguments);
    // A hung script is killed after the timeout; exitCode is then reported as -1 so callers cannot
    // mistake it for an answer.
    const bool finished = process.waitForFinished(scriptTimeoutMs);
    if (!finished) {
        process.kill();
        process.waitForFinished(5'000);
    }
    const QByteArray out = process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();
    if (exitCode) *exitCode = finished ? process.exitCode() : -1;
    // Output that is not a JSON object gives an empty object, which the check below treats as
    // failure.
    const QJsonObject answer = QJsonDocument::fromJson(out).object();
    if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
        !answer.isEmpty())
        return answer;
    if (error)
        *error = (finished ? QString() : QStringLiteral("timed out; ")) +
                 answer.value(QStringLiteral("error")).toString() + QString::fromUtf8(err).trimmed();
    return std::nullopt;
}

std::optional<QJsonObject> AtSpi::tree(QString* error) {
    const std::optional<QJsonObject> answer = run({QStringLiteral("dump"), applicationName()}, error);
    // An answer without an object under "tree" counts as the application not being on the bus yet.
    if (!answer || !answer->value(QStringLiteral("tree")).isObject()) return std::nullopt;
    return answer->value(QStringLiteral("tree")).toObject();
}

bool AtSpi::act(const QString& role, const QString& name, const QString& action, QString* error) {
    const std::optional<QJsonObject> answer =
        run({QStringLiteral("action"), applicationName(), role, name, action}, error);
    // Both a failed run and an answer without "done" true give false.
    return answer && answer->value(QStringLiteral("done")).toBool();
}

bool AtSpi::listen(const QStringList& events, QString* error) {
    // Only one listener runs at a time, and the events of the previous one are dropped.
    stop(m_listener.get());
    m_heard.clear();
    m_listener.reset(spawn(pythonPath(),
                           QStringList{QStringLiteral(VEXIL_ATSPI_SCRIPT), QStringLiteral("listen"),
                                       applicationName(), QString::number(listenLimitSeconds)} +
                               events,
                           m_session.environment()));
    m_listener->start();
    // Line by line: the events heard come after the first.
    const QDeadlineTimer deadline(scriptTimeoutMs);
    m_listener->waitForStarted(scriptTimeoutMs);
    // Waits in 200 ms steps for the first full line, ending at the deadline or when the script
    // exits.
    while (!m_listener->canReadLine() && !deadline.hasExpired() && m_listener->state() == QProcess::Running)
        m_listener->waitForReadyRead(200);
    // That first line is read and consumed here, so heard only ever sees the lines that follow it.
    if (m_listener->canReadLine() &&
        QJsonDocument::fromJson(m_listener->readLine()).object().value(QStringLiteral("ready")).toBool())
        return true;
    if (error)
        *error = QStringLiteral("the listener did not start: ") +
                 QString::fromUtf8(m_listener->readAllStandardError()).trimmed();
    return false;
}

QList<QJsonObject> AtSpi::heard() {
    if (m_listener) {
        // Gives the script up to 100 ms to deliver more output, then takes every complete line; a
        // partial line stays buffered for the next call.
        m_listener->waitForReadyRead(100);
        while (m_listener->canReadLine()) {
            const QJsonObject event = QJsonDocument::fromJson(m_listener->readLine()).object();
            // Lines that are not JSON objects are skipped; the list grows across calls, so each
            // call returns everything since listen.
            if (!event.isEmpty()) m_heard.append(event);
        }
    }
    return m_heard;
}

QList<QJsonObject> AtSpi::findAll(const QJsonObject& tree,
                                  const std::function<bool(const QJsonObject&)>& take) {
    QList<QJsonObject> found;
    // Pre-order: a node comes before its children, so the first match is the outermost, earliest
    // one.
    if (take(tree)) found.append(tree);
    for (const QJsonValue& child : tree.value(QStringLiteral("children")).toArray())
        found += findAll(child.toObject(), take);
    return found;
}

std::optional<QJsonObject> AtSpi::find(const QJsonObject& tree, const QString& role, const QString& name) {
    const QList<QJsonObject> found = findAll(tree, [&](const QJsonObject& object) {
        return object.value(QStringLiteral("role")).toString() == role &&
               object.value(QStringLiteral("name")).toString() == name;
    });
    if (found.isEmpty()) return std::nullopt;
    return found.first();
}

QStringList AtSpi::strings(const QJsonValue& array) {
    QStringList list;
    for (const QJsonValue& value : array.toArray())
        list << value.toString();
    return list;
}

bool AtSpi::hasState(const QJsonObject& object, const QString& state) {
    return strings(object.value(QStringLiteral("states"))).contains(state);
}

QString AtSpi::outline(const QJsonObject& tree, int depth) {
    // For example, depth 1, role push button, name OK, actions click and state enabled give: one
    // space, push button "OK" actions click [enabled], then a newline.
    QString line = QString(depth, u' ') + tree.value(QStringLiteral("role")).toString() +
                   QStringLiteral(" \"") + tree.value(QStringLiteral("name")).toString() + u'"';
    if (const QStringList actions = strings(tree.value(QStringLiteral("actions"))); !actions.isEmpty())
        line += QStringLiteral(" actions ") + actions.join(u',');
    if (tree.value(QStringLiteral("value")).isObject())
        line += QStringLiteral(" value ") +
                QString::number(tree.value(QStringLiteral("value"))[QStringLiteral("current")].toDouble());
    line += QStringLiteral(" [") + strings(tree.value(QStringLiteral("states"))).join(u',') +
            QStringLiteral("]\n");
    for (const QJsonValue& child : tree.value(QStringLiteral("children")).toArray())
        line += outline(child.toObject(), depth + 1);
    return line;
}

std::optional<QJsonObject> AtSpi::waitFor(const std::function<bool(const QJsonObject&)>& take, int timeoutMs,
                                          QJsonObject* last) {
    std::optional<QJsonObject> hit;
    XSession::waitFor(
        [&] {
            // Each poll runs the script anew and reads the whole tree; failed reads leave last
            // unchanged and simply count as a miss.
            const std::optional<QJsonObject> read = tree();
            if (!read) return false;
            if (last) *last = *read;
            const QList<QJsonObject> found = findAll(*read, take);
            if (!found.isEmpty()) hit = found.first();
            return hit.has_value();
        },
        timeoutMs);
    return hit;
}
