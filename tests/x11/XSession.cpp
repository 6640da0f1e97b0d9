#include "XSession.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <grp.h>
#include <map>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Generous for a loaded machine: waits end as soon as their condition holds.
constexpr int startTimeoutMs = 30'000;
constexpr int toolTimeoutMs = 20'000;

QString readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

} // namespace

XSession::XSession(QSize screen, bool withWindowManager)
    : m_screen(screen), m_withWindowManager(withWindowManager) {
    m_dataDir = m_scratch.filePath(QStringLiteral("data"));
    QDir().mkpath(m_dataDir);
    QDir().mkpath(m_scratch.filePath(QStringLiteral("home")));
    QDir().mkpath(m_scratch.filePath(QStringLiteral("config")));
}

XSession::~XSession() {
    // The program first, so it still has its display while it saves.
    stop(m_vexil.get(), 10'000);
    stopUnderBus(m_windowManager.get());
    stop(m_xvfb.get(), 5'000);
}

void XSession::stopUnderBus(QProcess* process) {
    // Under dbus-run-session: ending the program ends the wrapper and its private bus, while a signal to
    // the wrapper alone would leave the bus running.
    if (process && process->program() == QLatin1String("dbus-run-session")) {
        const qint64 wrapper = process->processId();
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(wrapper));
        if (wrapper > 0 && children.open(QIODevice::ReadOnly))
            for (const QByteArray& child : children.readAll().split(' '))
                if (const int pid = child.trimmed().toInt(); pid > 0) ::kill(pid, SIGTERM);
        process->waitForFinished(5'000);
    }
    stop(process, 5'000);
}

QString XSession::windowManager() {
    const QString chosen = qEnvironmentVariable("VEXIL_X11_WM");
    return chosen.isEmpty() ? QStringLiteral("openbox") : chosen;
}

void XSession::setEnvironment(const QString& name, const QString& value) {
    m_extraEnv.insert(name, value);
}

const QList<XSession::Tool>& XSession::tools() {
    static const QList<Tool> list{
        {QStringLiteral("Xvfb"), QStringLiteral("xvfb")},
        {windowManager(), windowManager()},
        {QStringLiteral("xdotool"), QStringLiteral("xdotool")},
        {QStringLiteral("xprop"), QStringLiteral("x11-utils")},
        {QStringLiteral("xwininfo"), QStringLiteral("x11-utils")},
        {QStringLiteral("xmessage"), QStringLiteral("x11-utils")},
        {QStringLiteral("import"), QStringLiteral("imagemagick")},
    };
    return list;
}

QString XSession::missingTools() {
    QStringList missing;
    for (const Tool& tool : tools())
        if (QStandardPaths::findExecutable(tool.program).isEmpty())
            missing << tool.program + QStringLiteral(" is not installed (Debian package ") + tool.package +
                           QStringLiteral("; scripts/setup.sh installs it)");
    return missing.join(u'\n');
}

QString XSession::scratchPath(const QString& name) const {
    return m_scratch.filePath(name);
}

QProcessEnvironment XSession::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("VEXIL_DATA_DIR"), m_dataDir);
    env.insert(QStringLiteral("VEXIL_OFFLINE"), QStringLiteral("1"));
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("HOME"), m_scratch.filePath(QStringLiteral("home")));
    // The state folder (where unsaved text goes when the data folder refuses it) follows the scratch home.
    env.remove(QStringLiteral("XDG_STATE_HOME"));
    // No session bus: nothing starts one on the program's behalf, so nothing outlives the session.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + m_scratch.filePath(QStringLiteral("no-bus")));
    // An empty configuration folder: openbox falls back to its default configuration.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_scratch.filePath(QStringLiteral("config")));
    for (const char* name :
         {"WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
          "QT_FONT_DPI", "QT_STYLE_OVERRIDE", "DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"})
        env.remove(QString::fromLatin1(name));
    env.insert(m_extraEnv);
    return env;
}

QProcess* XSession::spawn(const QString& program, const QStringList& arguments) {
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    process->setProcessEnvironment(environment());
    // Nothing outlives the test, even when the test itself dies.
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    return process;
}

void XSession::runVexilAs(uid_t uid) {
    m_vexilUid = uid;
    m_vexilAsOther = true;
    ::chmod(QFile::encodeName(m_scratch.path()).constData(), 0755);
    for (const QString& own : {m_dataDir, m_scratch.filePath(QStringLiteral("home"))})
        ::chown(QFile::encodeName(own).constData(), uid, uid);
    // The build may lie in a folder only its owner can enter (a clone in a private temporary folder):
    // the other user runs a copy kept beside its home.
    const QString copy = m_scratch.filePath(QStringLiteral("vexil"));
    if (QFile::exists(copy) || QFile::copy(QStringLiteral(VEXIL_BINARY), copy)) {
        ::chmod(QFile::encodeName(copy).constData(), 0755);
        m_vexilProgram = copy;
    }
}

QProcess* XSession::spawnVexil(const QStringList& arguments) {
    QProcess* process =
        spawn(m_vexilProgram.isEmpty() ? QStringLiteral(VEXIL_BINARY) : m_vexilProgram, arguments);
    if (!m_vexilAsOther) return process;
    const uid_t uid = m_vexilUid;
    process->setChildProcessModifier([uid] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
            ::setresuid(uid, uid, uid) != 0)
            ::_exit(126);
        // The death signal is cleared by the change of user: it is asked for again.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    return process;
}

void XSession::stop(QProcess* process, int timeoutMs) {
    if (!process || process->state() == QProcess::NotRunning) return;
    process->terminate();
    if (!process->waitForFinished(timeoutMs)) {
        process->kill();
        process->waitForFinished(5'000);
    }
}

QString XSession::start() {
    if (const QString missing = missingTools(); !missing.isEmpty()) return missing;
    const QString wm = m_windowManagerName;
    if (m_withWindowManager && QStandardPaths::findExecutable(wm).isEmpty())
        return wm + QStringLiteral(" is not installed (Debian package ") + wm +
               QStringLiteral("; scripts/setup.sh installs it)");
    // Xvfb picks the first free display itself and writes its number to standard output when it is ready
    // for clients, so parallel sessions never race for a number. Without -noreset the server starts over
    // each time its last client leaves, and a client connecting just then is dropped: the window manager
    // starting while an xprop of the wait below ends said "Failed to open the display".
    m_xvfb.reset(spawn(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                        QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("%1x%2x24").arg(m_screen.width()).arg(m_screen.height()),
                        QStringLiteral("-nolisten"), QStringLiteral("tcp")}));
    m_xvfb->setStandardErrorFile(scratchPath(QStringLiteral("xvfb.log")));
    m_xvfb->start();
    if (!m_xvfb->waitForStarted(startTimeoutMs)) return QStringLiteral("Xvfb did not start");
    const std::optional<QByteArray> number = firstLine(*m_xvfb, startTimeoutMs);
    if (!number)
        return QStringLiteral("Xvfb gave no display number: ") +
               readAll(scratchPath(QStringLiteral("xvfb.log")));
    m_display = u':' + QString::fromLatin1(number->trimmed());
    if (!m_withWindowManager) return {};

    QString program = wm;
    QStringList wmArguments;
    if (wm == QLatin1String("openbox")) wmArguments << QStringLiteral("--sm-disable");
    // xfwm4 and mutter read their settings over a session bus: a private one that ends with them.
    if (wm == QLatin1String("xfwm4")) {
        program = QStringLiteral("dbus-run-session");
        wmArguments << QStringLiteral("--") << wm << QStringLiteral("--compositor=off");
    }
    // KWin's, with its colour schemes for title bars; it too reads its settings over a session bus.
    if (wm == QLatin1String("kwin_x11")) {
        program = QStringLiteral("dbus-run-session");
        wmArguments << QStringLiteral("--") << wm << QStringLiteral("--replace");
    }
    if (wm == QLatin1String("mutter")) {
        program = QStringLiteral("dbus-run-session");
        wmArguments << QStringLiteral("--") << wm << QStringLiteral("--x11") << QStringLiteral("--replace")
                    << QStringLiteral("--sm-disable");
    }
    m_windowManager.reset(spawn(program, wmArguments));
    QProcessEnvironment wmEnvironment = m_windowManager->processEnvironment();
    wmEnvironment.insert(QStringLiteral("NO_AT_BRIDGE"),
                         QStringLiteral("1")); // no accessibility bus to leave
    m_windowManager->setProcessEnvironment(wmEnvironment);
    m_windowManager->setProcessChannelMode(QProcess::MergedChannels);
    m_windowManager->setStandardOutputFile(scratchPath(QStringLiteral("wm.log")));
    m_windowManager->start();
    if (!m_windowManager->waitForStarted(startTimeoutMs)) return wm + QStringLiteral(" did not start");
    // The window manager announces itself on the root window once it manages the screen.
    const bool managed = waitFor(
        [this] {
            return output(QStringLiteral("xprop"),
                          {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .contains("window id");
        },
        startTimeoutMs);
    if (!managed)
        return wm + QStringLiteral(" did not take the screen ") + m_display + QStringLiteral("; it said: ") +
               readAll(scratchPath(QStringLiteral("wm.log")));
    // Mutter grabs its key bindings (Alt+F4) for the keymap the first synthetic key brings: before one
    // such key, the first Alt+F4 goes to the focused window instead.
    if (wm == QLatin1String("mutter")) xdotool({QStringLiteral("key"), QStringLiteral("shift")});
    return {};
}

bool XSession::startVexil(const QStringList& arguments) {
    m_vexil.reset(spawnVexil(arguments));
    // Output goes to a file: a full pipe nobody reads would stall the program.
    m_vexil->setProcessChannelMode(QProcess::MergedChannels);
    m_vexil->setStandardOutputFile(scratchPath(QStringLiteral("vexil.log")), QIODevice::Append);
    m_window.clear();
    m_vexil->start();
    return m_vexil->waitForStarted(startTimeoutMs);
}

int XSession::exitCode() const {
    return m_vexil ? m_vexil->exitCode() : -1;
}

QString XSession::launch(const QStringList& arguments) {
    if (!startVexil(arguments)) return QStringLiteral("vexil did not start");
    QStringList found;
    const bool shown = waitFor(
        [&] {
            found = windowsNamed(QStringLiteral("^VEXIL$"));
            return found.size() == 1 || m_vexil->state() != QProcess::Running;
        },
        startTimeoutMs);
    if (!shown || found.size() != 1) {
        QStringList names;
        for (const QString& id : found)
            names << id + QStringLiteral(" \"") + windowName(id) + u'"';
        const QString state = m_vexil->state() == QProcess::Running
                                  ? QStringLiteral("running")
                                  : QStringLiteral("ended with %1").arg(m_vexil->exitCode());
        return QStringLiteral("no main window appeared (vexil %1; windows found: %2): ")
                   .arg(state, names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "))) +
               vexilOutput();
    }
    m_window = found.first();
    // Keys only reach the window once the window manager has made it the active one.
    if (!waitFor([this] { return activeWindow() == m_window; }, startTimeoutMs))
        return QStringLiteral("the main window never became active");
    // The library is on disk once the window shows it.
    if (!waitFor([this] { return selectedId().has_value(); }, startTimeoutMs))
        return QStringLiteral("no pages.json with a selected sheet");
    return {};
}

std::optional<QString> XSession::runToEnd(const QStringList& arguments, int timeoutMs, int* exitCode) {
    std::unique_ptr<QProcess> process(spawnVexil(arguments));
    process->start();
    if (!process->waitForFinished(timeoutMs)) {
        stop(process.get(), 5'000);
        return std::nullopt;
    }
    if (exitCode) *exitCode = process->exitCode();
    return QString::fromUtf8(process->readAllStandardOutput());
}

void XSession::sendTerm() {
    if (m_vexil) m_vexil->terminate();
}

bool XSession::waitForExit(int timeoutMs) {
    if (!m_vexil) return false;
    const bool ended = m_vexil->waitForFinished(timeoutMs);
    if (!ended) stop(m_vexil.get(), 5'000);
    return ended && m_vexil->exitStatus() == QProcess::NormalExit;
}

QString XSession::vexilOutput() const {
    return readAll(scratchPath(QStringLiteral("vexil.log")));
}

QByteArray XSession::output(const QString& program, const QStringList& arguments) const {
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(program, arguments);
    if (!process.waitForFinished(toolTimeoutMs)) {
        process.kill();
        process.waitForFinished(5'000);
    }
    return process.readAllStandardOutput();
}

QString XSession::xdotool(const QStringList& arguments) {
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(QStringLiteral("xdotool"), arguments);
    const bool finished = process.waitForFinished(toolTimeoutMs);
    if (!finished) {
        process.kill();
        process.waitForFinished(5'000);
    }
    EXPECT_TRUE(finished && process.exitCode() == 0) << "xdotool " << arguments.join(u' ').toStdString()
                                                     << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

void XSession::keys(const QStringList& keys) {
    xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--clearmodifiers")} + keys);
}

void XSession::type(const QString& text) {
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), text});
}

void XSession::click(QPoint windowPoint, int button) {
    // The X server handles the motion before the click; a synchronous move would wait for ever when the
    // pointer is already there.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), m_window,
             QString::number(windowPoint.x()), QString::number(windowPoint.y()), QStringLiteral("click"),
             QString::number(button)});
}

QStringList XSession::windowsNamed(const QString& pattern) {
    // A search that finds nothing exits with 1, which is no failure here.
    return QString::fromUtf8(
               output(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                  QStringLiteral("--name"), pattern}))
        .split(u'\n', Qt::SkipEmptyParts);
}

QStringList XSession::openMenus() {
    const QByteArray found =
        output(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                           QStringLiteral("--classname"), QStringLiteral("vexil")});
    QStringList menus;
    for (const QString& id : QString::fromUtf8(found).split(u'\n', Qt::SkipEmptyParts)) {
        if (id == m_window) continue;
        const bool popup = output(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id})
                               .contains("Override Redirect State: yes");
        if (popup &&
            !windowProperty(id, QStringLiteral("_NET_WM_WINDOW_TYPE")).contains(QStringLiteral("TOOLTIP")))
            menus << id;
    }
    return menus;
}

std::optional<QSize> XSession::windowSize(const QString& id) {
    // "WIDTH=749" and "HEIGHT=540" lines.
    const QStringList lines =
        xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id}).split(u'\n');
    int width = -1, height = -1;
    for (const QString& line : lines) {
        if (line.startsWith(QStringLiteral("WIDTH="))) width = line.mid(6).toInt();
        if (line.startsWith(QStringLiteral("HEIGHT="))) height = line.mid(7).toInt();
    }
    if (width < 0 || height < 0) return std::nullopt;
    return QSize(width, height);
}

std::optional<QRect> XSession::windowGeometry(const QString& id) {
    // xwininfo's "Absolute upper-left X:  122" lines and the size; xdotool would add the frame once more.
    const QStringList lines =
        QString::fromUtf8(output(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id})).split(u'\n');
    std::map<QString, int> values;
    for (const QString& line : lines) {
        const qsizetype colon = line.indexOf(u':');
        if (colon > 0) values[line.left(colon).trimmed()] = line.mid(colon + 1).trimmed().toInt();
    }
    const QStringList keys{QStringLiteral("Absolute upper-left X"), QStringLiteral("Absolute upper-left Y"),
                           QStringLiteral("Width"), QStringLiteral("Height")};
    for (const QString& key : keys)
        if (!values.count(key)) return std::nullopt;
    return QRect(values[keys[0]], values[keys[1]], values[keys[2]], values[keys[3]]);
}

std::optional<QMargins> XSession::frameExtents(const QString& id) {
    // "_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 22, 4"
    const QString line = windowProperty(id, QStringLiteral("_NET_FRAME_EXTENTS"));
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0) return std::nullopt;
    const QStringList parts = line.mid(eq + 1).split(u',');
    if (parts.size() != 4) return std::nullopt;
    return QMargins(parts[0].trimmed().toInt(), parts[2].trimmed().toInt(), parts[1].trimmed().toInt(),
                    parts[3].trimmed().toInt());
}

QString XSession::windowProperty(const QString& id, const QString& property) {
    return QString::fromUtf8(output(QStringLiteral("xprop"), {QStringLiteral("-id"), id, property}))
        .trimmed();
}

QString XSession::windowName(const QString& id) {
    return QString::fromUtf8(output(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id}))
        .trimmed();
}

QString XSession::rootProperty(const QString& property) {
    return QString::fromUtf8(output(QStringLiteral("xprop"), {QStringLiteral("-root"), property})).trimmed();
}

QString XSession::activeWindow() {
    // No active window yet is an empty answer, not a failure.
    return QString::fromUtf8(output(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}))
        .trimmed();
}

QImage XSession::screenshot(const QString& id) {
    // import with no window to name waits for a click that picks one.
    if (id.isEmpty() && m_window.isEmpty()) return {};
    return QImage::fromData(
        output(QStringLiteral("import"),
               {QStringLiteral("-window"), id.isEmpty() ? m_window : id, QStringLiteral("png:-")}),
        "PNG");
}

QString XSession::keepScreenshot(const QString& name) {
    return keep(screenshot(), name);
}

QString XSession::keep(const QImage& image, const QString& name) {
    // Next to the test binary, where the scratch folder's removal does not take it.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString dir = QDir::current().filePath(QStringLiteral("screenshots"));
    QDir().mkpath(dir);
    // A parameterised test's name holds a slash ("Test/kwin").
    const QString testName = test ? QString::fromLatin1(test->name()).replace(u'/', u'-') + u'-' : QString();
    const QString path = QDir(dir).filePath(testName + name + QStringLiteral(".png"));
    image.save(path);
    return path;
}

std::optional<QByteArray> XSession::firstLine(QProcess& process, int timeoutMs) {
    QByteArray out;
    const QDeadlineTimer deadline(timeoutMs);
    while (!out.contains('\n') && !deadline.hasExpired() && process.state() == QProcess::Running) {
        process.waitForReadyRead(200);
        out += process.readAllStandardOutput();
    }
    if (!out.contains('\n')) return std::nullopt;
    return out.left(out.indexOf('\n'));
}

bool XSession::waitFor(const std::function<bool()>& condition, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        if (condition()) return true;
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
}

QJsonObject XSession::index() const {
    return QJsonDocument::fromJson(readAll(indexPath()).toUtf8()).object();
}

std::optional<QString> XSession::selectedId() const {
    const QJsonValue selected = index().value(QStringLiteral("selected"));
    if (!selected.isString()) return std::nullopt;
    return selected.toString();
}

QString XSession::sheetPath(const QString& id) const {
    return QDir(m_dataDir).filePath(QStringLiteral("pages/") + id + QStringLiteral(".txt"));
}

std::optional<QString> XSession::sheetText(const QString& id) const {
    QFile file(sheetPath(id));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

void XSession::seed(const QList<SeedSheet>& sheets, const QList<SeedGroup>& groups, const QString& selected) {
    QJsonArray pages, folders;
    double created = 1'700'000'000;
    for (const SeedSheet& sheet : sheets) {
        QJsonObject o{{QStringLiteral("id"), sheet.id},
                      {QStringLiteral("name"), sheet.name},
                      {QStringLiteral("created"), created++},
                      {QStringLiteral("pinned"), false}};
        if (sheet.group) o.insert(QStringLiteral("group"), *sheet.group);
        pages.append(o);
        writeAll(sheetPath(sheet.id), sheet.text.toUtf8());
    }
    for (const SeedGroup& group : groups)
        folders.append(QJsonObject{{QStringLiteral("id"), group.id},
                                   {QStringLiteral("name"), group.name},
                                   {QStringLiteral("collapsed"), group.collapsed}});
    const QJsonObject root{{QStringLiteral("pages"), pages},
                           {QStringLiteral("groups"), folders},
                           {QStringLiteral("selected"), selected}};
    writeAll(indexPath(), QJsonDocument(root).toJson());
}
