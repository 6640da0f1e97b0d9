// A later start while another window covers the program's: the window comes to the front as the active
// one, by the launcher's startup id where the launch has one, and the launcher hears that the start is over;
// on Wayland the launcher's token goes to the compositor.
#include "DesktopFixture.h"
#include "XWatch.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <memory>
#include <sys/prctl.h>
#include <sys/stat.h>

namespace {

class ActivationDesktop : public DesktopFixture {
protected:
    void SetUp() override {
        DesktopFixture::SetUp();
        if (HasFatalFailure()) return;
        watch = std::make_unique<XWatch>(x.display());
        ASSERT_TRUE(watch->connected());
    }

    // A plain X program over the whole screen, made the active window; the user then works in it.
    void cover(const char* step) {
        m_cover = std::make_unique<QProcess>();
        m_cover->setProcessEnvironment(x.environment());
        m_cover->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        const QSize screen = x.screenSize();
        m_cover->start(QStringLiteral("xmessage"),
                       {QStringLiteral("-geometry"),
                        QStringLiteral("%1x%2+0+0").arg(screen.width()).arg(screen.height()),
                        QStringLiteral("cover")});
        QString window;
        ASSERT_TRUE(XSession::waitFor(
            [&] {
                const QStringList found = x.windowsNamed(QStringLiteral("^xmessage$"));
                window = found.isEmpty() ? QString() : found.first();
                return !window.isEmpty() && x.activeWindow() == window && topWindow() == window;
            },
            uiTimeoutMs))
            << step << ": the cover did not come in front (screenshot " << shot(step) << ")";
        m_coverWindow = window;
        workInCover();
    }

    // The user's last action is in the cover now, after anything the program saw.
    void workInCover() {
        const std::optional<quint32> now = watch->serverTime();
        ASSERT_TRUE(now.has_value());
        watch->setUserTime(m_coverWindow.toUInt(), *now);
    }

    void uncover() {
        if (m_cover) m_cover->kill();
        if (m_cover) m_cover->waitForFinished(5'000);
        m_cover.reset();
    }

    // The managed window on top of the others, in xdotool's decimal form.
    QString topWindow() {
        // "_NET_CLIENT_LIST_STACKING(WINDOW): window id # 0x600006, 0x400006", bottom first.
        const QString line = x.rootProperty(QStringLiteral("_NET_CLIENT_LIST_STACKING"));
        const QRegularExpressionMatch last = QRegularExpression(QStringLiteral("(0x[0-9a-f]+)$")).match(line);
        return last.hasMatch() ? QString::number(last.captured(1).toUInt(nullptr, 16)) : QString();
    }

    void expectInFront(const char* step) {
        EXPECT_TRUE(XSession::waitFor(
            [&] { return x.activeWindow() == x.window() && topWindow() == x.window(); }, uiTimeoutMs))
            << step << ": the active window is " << x.activeWindow().toStdString() << " and the top one "
            << topWindow().toStdString() << ", not the program's " << x.window().toStdString()
            << " (screenshot " << shot(step) << ")";
    }

    // Starts the program again; it ends at once.
    void startAgain(const char* step) {
        int exitCode = -1;
        ASSERT_TRUE(x.runToEnd({}, 30'000, &exitCode).has_value()) << step;
        EXPECT_EQ(exitCode, 0) << step << ": " << x.vexilOutput().toStdString();
    }

    // Starts the program again as a launcher does: with a startup id that carries the X server time of
    // the user's click, which is now.
    void startFromLauncher() {
        const std::optional<quint32> now = watch->serverTime();
        ASSERT_TRUE(now.has_value());
        launched = *now;
        startupId = QStringLiteral("vexil-test-launcher-%1_TIME%2").arg(::getpid()).arg(launched);
        x.setEnvironment(QStringLiteral("DESKTOP_STARTUP_ID"), startupId);
        startAgain("launcher's start");
    }

    bool demandsAttention() {
        return x.windowProperty(x.window(), QStringLiteral("_NET_WM_STATE"))
            .contains(QStringLiteral("_NET_WM_STATE_DEMANDS_ATTENTION"));
    }

    void TearDown() override { uncover(); }

    std::unique_ptr<XWatch> watch; // once the display is up
    std::unique_ptr<QProcess> m_cover;
    QString m_coverWindow;
    quint32 launched = 0;
    QString startupId;
};

// GNOME's window manager, which lets a program come to the front only when the user just asked for it.
class ActivationUnderMutter : public ActivationDesktop {
protected:
    void SetUp() override {
        x.useWindowManager(QStringLiteral("mutter"));
        ActivationDesktop::SetUp();
    }
};

} // namespace

TEST_F(ActivationDesktop, ALaterStartBringsTheCoveredWindowForwardWithItsStartupId) {
    ASSERT_NO_FATAL_FAILURE(launch());

    // A start without a startup id (from a terminal) asks as before: mutter (through VEXIL_X11_WM) lets the
    // window only ask for attention then.
    cover("covered");
    startAgain("plain start");
    if (XSession::windowManager() == QLatin1String("mutter"))
        EXPECT_TRUE(XSession::waitFor([&] { return demandsAttention(); }, uiTimeoutMs));
    else
        expectInFront("plain start");
    uncover();

    cover("covered again");
    startFromLauncher();
    expectInFront("launcher's start");

    // The window manager was told the user's last action was the launch.
    const QRegularExpressionMatch own =
        QRegularExpression(QStringLiteral("(0x[0-9a-f]+)$"))
            .match(x.windowProperty(x.window(), QStringLiteral("_NET_WM_USER_TIME_WINDOW")));
    const QString timeWindow = own.hasMatch() ? own.captured(1) : x.window();
    const auto userTime = [&] { return x.windowProperty(timeWindow, QStringLiteral("_NET_WM_USER_TIME")); };
    EXPECT_TRUE(XSession::waitFor(
        [&] { return userTime().endsWith(QStringLiteral("= ") + QString::number(launched)); }, uiTimeoutMs))
        << userTime().toStdString() << ", launched at " << launched;

    // The launcher stops showing that a program is starting.
    const QByteArray remove = "remove: ID=" + startupId.toLatin1();
    EXPECT_TRUE(XSession::waitFor([&] { return watch->startupMessages().contains(remove); }, uiTimeoutMs))
        << "startup messages: " << watch->startupMessages().join(" | ").toStdString();
}

// Where the user works in another window, a start from a terminal only has the window ask for attention;
// a start from a launcher brings it to the front.
TEST_F(ActivationUnderMutter, AStartupIdBringsTheWindowForwardWhereARequestAloneIsRefused) {
    ASSERT_NO_FATAL_FAILURE(launch());

    cover("covered");
    startAgain("plain start");
    EXPECT_TRUE(XSession::waitFor([&] { return demandsAttention(); }, uiTimeoutMs))
        << "the window does not ask for attention (screenshot " << shot("plain start") << ")";
    EXPECT_NE(x.activeWindow(), x.window()) << "the window manager let a plain request through";

    // The user goes on in the other window, then starts the program from a launcher.
    workInCover();
    startFromLauncher();
    expectInFront("launcher's start");
    EXPECT_TRUE(XSession::waitFor([&] { return !demandsAttention(); }, uiTimeoutMs))
        << "the window in front still asks for attention";
}

// GNOME's compositor on Wayland, headless as CI can start it: a later start's launcher token reaches the
// compositor as the running program's activation request (Qt's Wayland platform logs the protocol).
// Nothing here can hand out a token the compositor would honour, so the window's coming forward itself
// is left to the X11 tests above.
TEST(ActivationOnWayland, ALaterStartsTokenGoesToTheCompositor) {
    XSession session; // its scratch and data folders and environment; no X server is started
    const QString runtime = session.scratchPath(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    QProcessEnvironment env = session.environment();
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    const auto start = [&](QProcess& process, const QString& program, const QStringList& arguments,
                           const QString& log) {
        process.setProcessEnvironment(env);
        process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardOutputFile(session.scratchPath(log));
        process.start(program, arguments);
        return process.waitForStarted(30'000);
    };

    QProcess mutter;
    ASSERT_TRUE(
        start(mutter, QStringLiteral("dbus-run-session"),
              {QStringLiteral("--"), QStringLiteral("mutter"), QStringLiteral("--wayland"),
               QStringLiteral("--headless"), QStringLiteral("--virtual-monitor"), QStringLiteral("1024x768"),
               QStringLiteral("--no-x11"), QStringLiteral("--wayland-display=vexil-test")},
              QStringLiteral("mutter.log")));
    const auto log = [&](const char* name) {
        QFile file(session.scratchPath(QString::fromLatin1(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    ASSERT_TRUE(
        XSession::waitFor([&] { return QFile::exists(runtime + QStringLiteral("/vexil-test")); }, 30'000))
        << log("mutter.log").toStdString();

    env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("vexil-test"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("1"));
    QProcess vexil;
    ASSERT_TRUE(start(vexil, QStringLiteral(VEXIL_BINARY), {}, QStringLiteral("vexil.log")));
    EXPECT_TRUE(XSession::waitFor(
        [&] { return session.selectedId().has_value() && log("vexil.log").contains("set_title(\"VEXIL\")"); },
        30'000))
        << "the window did not come up: " << log("vexil.log").right(2000).toStdString();

    env.remove(QStringLiteral("WAYLAND_DEBUG"));
    const QByteArray token = "vexil-test-token-" + QByteArray::number(::getpid());
    env.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QString::fromLatin1(token));
    QProcess later;
    ASSERT_TRUE(start(later, QStringLiteral(VEXIL_BINARY), {}, QStringLiteral("later.log")));
    EXPECT_TRUE(later.waitForFinished(30'000));
    EXPECT_EQ(later.exitCode(), 0) << log("later.log").toStdString();
    EXPECT_TRUE(XSession::waitFor(
        [&] { return log("vexil.log").contains(".activate(\"" + token + "\", wl_surface@"); }, 30'000))
        << "no activation with the token: " << log("vexil.log").right(3000).toStdString();

    vexil.terminate();
    vexil.waitForFinished(10'000);
    XSession::stopUnderBus(&mutter);
}
