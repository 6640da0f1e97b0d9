// The real program against another user of the computer who finds its channel (any user can read the
// listening sockets in /proc) and tries to show its window, to fill its memory, to crowd out the user's own
// later start, or who took the channel's place before the program started.
#include "DesktopFixture.h"

#include "../support/ForeignPeer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <vector>

namespace {

using ForeignPeer::Stranger;

class ChannelDesktop : public DesktopFixture {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "playing another user takes root";
        DesktopFixture::SetUp();
    }

    bool mainWindowShown() { return !x.windowsNamed(QStringLiteral("^VEXIL$")).isEmpty(); }

    // Closing the window only hides it.
    void hideWindow() {
        x.keys({QStringLiteral("alt+F4")});
        ASSERT_TRUE(XSession::waitFor([&] { return !mainWindowShown(); }, uiTimeoutMs))
            << "the window did not hide (screenshot " << shot("hide") << ")";
    }

    // A later start of the user's own: it ends at once and the window is in front again.
    void expectTheUsersStartShowsTheWindow(const char* step) {
        int exitCode = -1;
        const auto out = x.runToEnd({}, 30'000, &exitCode);
        EXPECT_TRUE(out.has_value()) << step << ": the later start did not end";
        EXPECT_EQ(exitCode, 0) << step << ": " << x.vexilOutput().toStdString();
        EXPECT_TRUE(XSession::waitFor([&] { return mainWindowShown(); }, uiTimeoutMs))
            << step << ": the window stayed hidden (screenshot " << shot(step) << ")";
    }

    static qint64 residentKiB(qint64 pid) {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly)) return 0;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
        return 0;
    }
};

} // namespace

// Every socket the program listens on is tried, as a hostile user would: a show request, 300 MB without a
// line feed, and 1,100 connections held open. The window stays hidden, the memory stays put, and the
// user's own later start still brings the window back.
TEST_F(ChannelDesktop, AnotherUserCannotShowFloodOrCrowdOutTheProgram) {
    ASSERT_NO_FATAL_FAILURE(launch());
    const qint64 pid = x.vexilPid();
    // The usual limit of a desktop session, which a crowd of connections would fill.
    const rlimit usual{1024, 1024};
    ASSERT_EQ(::prlimit(pid_t(pid), RLIMIT_NOFILE, &usual, nullptr), 0);
    const QList<QByteArray> sockets = ForeignPeer::listeningSockets(pid);
    ASSERT_FALSE(sockets.isEmpty()) << "the program listens on no local socket";
    hideWindow();

    {
        Stranger shower([&](Stranger&) {
            for (const QByteArray& address : sockets) {
                const int fd = ForeignPeer::connectTo(address);
                if (fd < 0) continue;
                ::send(fd, "show\n", 5, MSG_NOSIGNAL);
                ::usleep(200'000);
                ::close(fd);
            }
            return 0;
        });
        EXPECT_EQ(shower.finish(10'000), 0);
    }
    EXPECT_FALSE(XSession::waitFor([&] { return mainWindowShown(); }, 2000))
        << "another user brought the window to the front";

    // Memory before, and the most it reaches while the bytes come.
    QThread::msleep(500);
    const qint64 before = residentKiB(pid);
    qint64 most = before;
    {
        Stranger flooder([&](Stranger&) {
            const QByteArray block(64 * 1024, 'x');
            for (const QByteArray& address : sockets) {
                const int fd = ForeignPeer::connectTo(address);
                for (int i = 0; fd >= 0 && i < 300 * 16; ++i)
                    if (::send(fd, block.constData(), size_t(block.size()), MSG_NOSIGNAL) <= 0) break;
                if (fd >= 0) ::close(fd);
            }
            return 0;
        });
        flooder.m_poll = [&] { most = std::max(most, residentKiB(pid)); };
        EXPECT_EQ(flooder.finish(120'000), 0);
    }
    QThread::msleep(500);
    most = std::max(most, residentKiB(pid));
    EXPECT_LT(most - before, 8 * 1024) << "memory grew from " << before << " KiB to " << most << " KiB";

    if (mainWindowShown()) hideWindow(); // so that only the user's start can show it below
    Stranger crowd([&](Stranger& self) {
        std::vector<int> held;
        for (int i = 0; i < 1100; ++i)
            for (const QByteArray& address : sockets)
                if (const int fd = ForeignPeer::connectTo(address); fd >= 0) held.push_back(fd);
        self.ready();
        self.holdUntilReleased();
        for (const int fd : held)
            ::close(fd);
        return 0;
    });
    ASSERT_TRUE(crowd.waitReady(60'000));
    expectTheUsersStartShowsTheWindow("crowded");
    crowd.release();
    EXPECT_EQ(crowd.finish(10'000), 0);
}

// Another user took the channel's places before the program started: the folder in the runtime folder
// (which here lets everyone in) with a socket of the program's name in it, and the name in the abstract
// namespace. The program runs, nothing reaches the squatter, and the user's later start shows the window.
TEST_F(ChannelDesktop, ASquattedChannelLeavesTheProgramRunningAndReachable) {
    const QString runtime = x.scratchPath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    ::chmod(QFile::encodeName(QFileInfo(runtime).absolutePath()).constData(), 0755);
    ::chmod(QFile::encodeName(runtime).constData(), 0777);
    x.setEnvironment(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(QFileInfo(x.dataDir()).canonicalFilePath().toUtf8(),
                                                     QCryptographicHash::Sha256)
                                .toHex()
                                .left(24));
    const QByteArray folder = QFile::encodeName(runtime + QStringLiteral("/vexil"));
    const QByteArray path = folder + '/' + QFile::encodeName(name);
    const QByteArray abstract = "@vexil-0-" + name.toLatin1();

    Stranger squatter([&](Stranger& self) {
        ::mkdir(folder.constData(), 0777);
        ::chmod(folder.constData(), 0777);
        std::vector<pollfd> listening;
        for (const QByteArray& address : {path, abstract}) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            sockaddr_un at{};
            at.sun_family = AF_UNIX;
            std::memcpy(at.sun_path, address.constData(), size_t(address.size()));
            socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + address.size());
            if (address.startsWith('@'))
                at.sun_path[0] = '\0';
            else
                ++length;
            if (::bind(fd, reinterpret_cast<sockaddr*>(&at), length) != 0 || ::listen(fd, 64) != 0)
                return 100;
            ::chmod(path.constData(), 0777);
            listening.push_back({fd, POLLIN, 0});
        }
        self.ready();
        int heard = 0;
        while (!self.released()) {
            if (::poll(listening.data(), nfds_t(listening.size()), 50) > 0) {
                for (const pollfd& l : listening) {
                    const int client = ::accept(l.fd, nullptr, nullptr);
                    if (client < 0) continue;
                    ++heard;
                    ::send(client, "ok\n", 3, MSG_NOSIGNAL);
                    ::close(client);
                }
            }
        }
        return std::min(heard, 99);
    });
    ASSERT_TRUE(squatter.waitReady(10'000));

    ASSERT_NO_FATAL_FAILURE(launch());
    hideWindow();
    expectTheUsersStartShowsTheWindow("squatted");
    EXPECT_EQ(x.vexilPid() > 0 && ::kill(pid_t(x.vexilPid()), 0) == 0, true) << "the program ended";
    squatter.release();
    EXPECT_EQ(squatter.finish(10'000), 0) << "the squatter was asked";
}

// No folder of the user's takes the channel: no runtime folder, a home too long for a socket's path in its
// state folder, and the name in /tmp taken by another user first. The program listens in a folder of its
// own, and the user's later start still brings the window back.
TEST_F(ChannelDesktop, WithEveryUsualPlaceOfTheChannelUnusableALaterStartStillShowsTheWindow) {
    // The program runs as a user of its own, whose name in /tmp no other test touches.
    constexpr uid_t user = 65533;
    const QString taken = QStringLiteral("/tmp/vexil-%1").arg(user);
    const auto clear = [&] {
        QDir(taken).removeRecursively();
        for (const QString& made :
             QDir(QStringLiteral("/tmp")).entryList({QStringLiteral("vexil-%1-*").arg(user)}, QDir::Dirs))
            QDir(QStringLiteral("/tmp/") + made).removeRecursively();
    };
    clear();
    x.runVexilAs(user);
    const QString home = x.scratchPath(QStringLiteral("home/") + QString(64, u'h'));
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), user, user), 0);
    ASSERT_GT(QFile::encodeName(home + QStringLiteral("/.local/state/Vexil/channel/")).size() + 24,
              qsizetype(sizeof(sockaddr_un::sun_path)));
    x.setEnvironment(QStringLiteral("HOME"), home);
    x.setEnvironment(QStringLiteral("XDG_RUNTIME_DIR"), QString());
    Stranger first(
        [&](Stranger&) { return ::mkdir(QFile::encodeName(taken).constData(), 0755) == 0 ? 0 : 1; });
    ASSERT_EQ(first.finish(10'000), 0) << "the other user could not take " << taken.toStdString();

    ASSERT_NO_FATAL_FAILURE(launch());
    EXPECT_FALSE(x.vexilOutput().contains(QStringLiteral("cannot bring this window")))
        << x.vexilOutput().toStdString();
    hideWindow();
    expectTheUsersStartShowsTheWindow("no usual place");
    hideWindow();
    expectTheUsersStartShowsTheWindow("no usual place, again");

    x.sendTerm();
    EXPECT_TRUE(x.waitForExit(15'000));
    EXPECT_TRUE(QDir(QStringLiteral("/tmp"))
                    .entryList({QStringLiteral("vexil-%1-*").arg(user)}, QDir::Dirs)
                    .isEmpty())
        << "the program's own folder for the channel is left behind";
    clear();
}

// The later start's runtime folder is not the running program's: it finds the channel where the program
// recorded it beside its lock.
TEST_F(ChannelDesktop, ALaterStartWithAnotherRuntimeFolderShowsTheWindow) {
    const QString first = x.scratchPath(QStringLiteral("run-first"));
    const QString second = x.scratchPath(QStringLiteral("run-second"));
    for (const QString& runtime : {first, second}) {
        ASSERT_TRUE(QDir().mkpath(runtime));
        ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    }
    x.setEnvironment(QStringLiteral("XDG_RUNTIME_DIR"), first);
    ASSERT_NO_FATAL_FAILURE(launch());
    hideWindow();
    x.setEnvironment(QStringLiteral("XDG_RUNTIME_DIR"), second);
    expectTheUsersStartShowsTheWindow("another runtime folder");
}
