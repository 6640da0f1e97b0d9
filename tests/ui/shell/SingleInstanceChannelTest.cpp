// The channel a later start uses to bring the running program's window to the front: open to this user
// alone, and bounded in what one connection may send, how long it may stay and how many stay at once.
#include "ui/shell/SingleInstance.h"

#include "support/FileFaults.h"
#include "support/ForeignPeer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <vector>

using namespace VexilUI;

namespace {

// Sends the bytes on a fresh connection and gives what came back until the program closed it.
QByteArray exchange(const QString& socketPath, const QByteArray& bytes) {
    const int fd = ForeignPeer::connectTo(QFile::encodeName(socketPath));
    if (fd < 0) return "<refused>";
    ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    QByteArray answer;
    char buffer[64];
    pollfd in{fd, POLLIN, 0};
    while (::poll(&in, 1, 5000) == 1) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        answer.append(buffer, got);
    }
    ::close(fd);
    return answer;
}

// Runs work on another thread while this one answers for the program.
template <class Work> auto whileAnswering(Work work) {
    auto done = std::async(std::launch::async, work);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30'000));
    return done.get();
}

class Channel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.isValid());
        data = scratch.filePath(QStringLiteral("data"));
        folder = scratch.filePath(QStringLiteral("runtime/vexil"));
        first.setChannelFolders({folder});
        ASSERT_EQ(first.claim(), SingleInstance::Claim::Claimed);
        ASSERT_TRUE(first.listen()) << first.listenError().toStdString();
        QObject::connect(&first, &SingleInstance::showRequested, [this](const QByteArray& token) {
            ++shows;
            tokens << token;
        });
    }

    QTemporaryDir scratch;
    QString data;
    QString folder;
    SingleInstance first{scratch.filePath(QStringLiteral("data"))};
    int shows = 0;
    QByteArrayList tokens; // each show's, in turn
};

} // namespace

TEST_F(Channel, ListensInAFolderOfItsUserAloneAndTakesAShowWithRoomForMore) {
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(QFileInfo(first.socketPath()).absolutePath(), QFileInfo(folder).absoluteFilePath());

    // A word after "show" (a launch's token, say) still asks for the window.
    const QString path = first.socketPath();
    EXPECT_EQ(whileAnswering([&] { return exchange(path, "show token-0123_abc.XYZ\n"); }), "ok\n");
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(whileAnswering([&] { return exchange(path, "hello\n"); }), "") << "an unknown request";
    EXPECT_EQ(shows, 1);

    SingleInstance second(data);
    second.setChannelFolders({scratch.filePath(QStringLiteral("elsewhere")), folder});
    EXPECT_EQ(second.claim(), SingleInstance::Claim::HeldElsewhere);
    EXPECT_TRUE(whileAnswering([&] { return second.askRunningInstanceToShow(); }));
    EXPECT_EQ(shows, 2);
}

// A later start's token reaches the window as it was sent; a show with anything else after its word is
// refused whole, since another process wrote it.
TEST_F(Channel, AShowCarriesItsLaunchTokenAndNothingElse) {
    const QString path = first.socketPath();
    const QByteArray longest(SingleInstance::kMaxTokenBytes, 'k');
    for (const QByteArray& token :
         {QByteArray("x11:launcher-4_host_TIME12345"), QByteArray("wayland:a1b2/c3+d=\\\"q"), longest}) {
        tokens.clear();
        EXPECT_EQ(whileAnswering([&] { return exchange(path, "show " + token + '\n'); }), "ok\n");
        EXPECT_EQ(tokens, QByteArrayList{token});
    }
    tokens.clear();
    EXPECT_EQ(whileAnswering([&] { return exchange(path, "show\n"); }), "ok\n");
    EXPECT_EQ(tokens, QByteArrayList{QByteArray()}) << "a show without a token";

    const int before = shows;
    const QByteArray refused[] = {
        "show \n",         // a space and no token
        "show a b\n",      // two words
        "show  a\n",       // an empty word first
        "show x11:a\tb\n", // a control character
        "show x11:a\rb\n",
        QByteArray("show x11:a\0b\n", 13), // a NUL
        "show wayland:caf\xc3\xa9\n",      // beyond ASCII
        "show x11:\x7f\n",                 // DEL
        "show " + longest + "k\n",         // longer than a line holds
    };
    for (const QByteArray& message : refused)
        EXPECT_EQ(whileAnswering([&] { return exchange(path, message); }), "")
            << "answered " << message.toPercentEncoding().toStdString();
    EXPECT_EQ(shows, before);

    // The program's own later start passes its token, and leaves out one the channel cannot carry.
    SingleInstance second(data);
    second.setChannelFolders({folder});
    ASSERT_EQ(second.claim(), SingleInstance::Claim::HeldElsewhere);
    tokens.clear();
    EXPECT_TRUE(whileAnswering([&] { return second.askRunningInstanceToShow(500, "x11:id_TIME7"); }));
    EXPECT_TRUE(whileAnswering([&] { return second.askRunningInstanceToShow(500, "x11:with space"); }));
    EXPECT_TRUE(whileAnswering([&] { return second.askRunningInstanceToShow(500, "x11:" + longest); }));
    EXPECT_EQ(tokens, (QByteArrayList{"x11:id_TIME7", {}, {}}));
}

// Even this user's own connections are bounded: a message longer than a line, one that never comes and a
// crowd of connections are cut off, and the channel answers the next start afterwards.
TEST_F(Channel, LongSilentAndCrowdingConnectionsAreCutOff) {
    const QString path = first.socketPath();
    const qsizetype sent = whileAnswering([&] {
        const int fd = ForeignPeer::connectTo(QFile::encodeName(path));
        const QByteArray block(64 * 1024, 'x');
        qsizetype total = 0;
        for (int i = 0; fd >= 0 && i < 64; ++i) {
            const ssize_t n = ::send(fd, block.constData(), size_t(block.size()), MSG_NOSIGNAL);
            if (n <= 0) break;
            total += n;
        }
        if (fd >= 0) ::close(fd);
        return total;
    });
    EXPECT_LT(sent, 64 * 64 * 1024) << "four megabytes without a line feed were all taken";
    EXPECT_EQ(shows, 0);

    QElapsedTimer silence;
    silence.start();
    EXPECT_EQ(whileAnswering([&] { return exchange(path, "sho"); }), "");
    EXPECT_GE(silence.elapsed(), SingleInstance::kConnectionMs - 100);
    EXPECT_EQ(shows, 0);

    std::vector<int> crowd;
    for (int i = 0; i < 3 * SingleInstance::kMaxConnections; ++i)
        crowd.push_back(ForeignPeer::connectTo(QFile::encodeName(path)));
    QTest::qWait(300);
    int open = 0;
    for (const int fd : crowd) {
        pollfd state{fd, POLLIN, 0};
        char byte = 0;
        const bool closed = fd < 0 || (::poll(&state, 1, 0) == 1 && ::recv(fd, &byte, 1, 0) <= 0);
        open += closed ? 0 : 1;
        if (fd >= 0) ::close(fd);
    }
    EXPECT_LE(open, SingleInstance::kMaxConnections);
    QTest::qWait(100);
    EXPECT_EQ(whileAnswering([&] { return exchange(path, "show\n"); }), "ok\n");
    EXPECT_EQ(shows, 1);
}

// Another user reaches neither the folder nor, where it is opened, the program; and a program of another
// user's in the channel's place is not believed by a later start.
TEST_F(Channel, AnotherUserIsNeitherAnsweredNorBelieved) {
    if (!FileFaults::isRoot()) GTEST_SKIP() << "playing another user takes root";
    // Everything up to the channel's folder may be passed through.
    FileFaults::openToEveryone(scratch.path());
    ASSERT_EQ(::chmod(QFile::encodeName(scratch.filePath(QStringLiteral("runtime"))).constData(), 0755), 0);
    const QByteArray path = QFile::encodeName(first.socketPath());
    const auto ask = [&](ForeignPeer::Stranger& stranger) {
        const int fd = ForeignPeer::connectTo(path);
        if (fd < 0) return 2;
        ::send(fd, "show\n", 5, MSG_NOSIGNAL);
        char answer[4] = {};
        const ssize_t got = ::recv(fd, answer, sizeof answer, 0);
        stranger.ready();
        return got > 0 ? 0 : 1;
    };
    {
        ForeignPeer::Stranger stranger(ask);
        stranger.m_poll = [] { QCoreApplication::processEvents(); };
        EXPECT_EQ(stranger.finish(10'000), 2) << "the stranger reached the socket";
    }
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0711), 0);
    ASSERT_EQ(::chmod(path.constData(), 0777), 0);
    {
        ForeignPeer::Stranger stranger(ask);
        stranger.m_poll = [] { QCoreApplication::processEvents(); };
        EXPECT_EQ(stranger.finish(10'000), 1) << "the stranger was answered";
    }
    EXPECT_EQ(shows, 0);

    // A stranger's program where this user's would listen: its answer counts for nothing.
    const QString taken = scratch.filePath(QStringLiteral("taken"));
    QDir().mkpath(taken);
    ASSERT_EQ(::chmod(QFile::encodeName(taken).constData(), 0777), 0);
    const QByteArray fake = QFile::encodeName(QDir(taken).filePath(SingleInstance::serverName(data)));
    ForeignPeer::Stranger squatter([&](ForeignPeer::Stranger& self) {
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un at{};
        at.sun_family = AF_UNIX;
        std::memcpy(at.sun_path, fake.constData(), size_t(fake.size()));
        if (::bind(server, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(server, 8) != 0)
            return 3;
        ::fcntl(server, F_SETFL, O_NONBLOCK);
        self.ready();
        int answered = 0;
        for (int i = 0; i < 300; ++i) { // three seconds
            const int client = ::accept(server, nullptr, nullptr);
            if (client >= 0) {
                ::send(client, "ok\n", 3, MSG_NOSIGNAL);
                ::close(client);
                ++answered;
            }
            ::usleep(10'000);
        }
        return answered > 0 ? 0 : 1;
    });
    ASSERT_TRUE(squatter.waitReady(5000));
    ASSERT_EQ(::chmod(QFile::encodeName(taken).constData(), 0700), 0); // this user's folder again
    SingleInstance second(data);
    second.setChannelFolders({taken});
    EXPECT_EQ(second.claim(), SingleInstance::Claim::HeldElsewhere);
    EXPECT_FALSE(second.askRunningInstanceToShow(500));
    EXPECT_EQ(squatter.finish(10'000), 0) << "the later start did not even ask the squatter";
}

// Where no folder of the user's takes the socket (a file in the way, a folder of another user's), the
// program listens in a folder of its own in /tmp, closed to everyone else, and records it beside its lock:
// a later start that looks in the same folders finds it there. The folder goes when the program does.
TEST(ChannelUnavailable, WithNoUsualFolderTheSocketGoesToAFolderOfItsOwnThatALaterStartFinds) {
    QTemporaryDir scratch;
    const QString data = scratch.filePath(QStringLiteral("data"));
    const QString file = scratch.filePath(QStringLiteral("a-file"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QStringList folders{file, file + QStringLiteral("/below")};
    if (FileFaults::isRoot()) {
        const QString theirs = scratch.filePath(QStringLiteral("theirs"));
        QDir().mkpath(theirs);
        ASSERT_EQ(
            ::chown(QFile::encodeName(theirs).constData(), ForeignPeer::kStranger, ForeignPeer::kStranger),
            0);
        folders << theirs;
    }
    QString own;
    {
        SingleInstance first(data);
        first.setChannelFolders(folders);
        ASSERT_EQ(first.claim(), SingleInstance::Claim::Claimed);
        ASSERT_TRUE(first.listen()) << first.listenError().toStdString();
        own = QFileInfo(first.socketPath()).absolutePath();
        EXPECT_TRUE(own.startsWith(QStringLiteral("/tmp/vexil-%1-").arg(::geteuid()))) << own.toStdString();
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, ::geteuid());
        int shows = 0;
        QObject::connect(&first, &SingleInstance::showRequested, [&] { ++shows; });

        SingleInstance second(data);
        second.setChannelFolders(folders);
        EXPECT_EQ(second.claim(), SingleInstance::Claim::HeldElsewhere);
        EXPECT_TRUE(whileAnswering([&] { return second.askRunningInstanceToShow(3000); }));
        EXPECT_EQ(shows, 1);
    }
    EXPECT_FALSE(QFileInfo::exists(own)) << "the program's own folder is left behind";
}

// A folder of this user's own that others may enter is closed to them before the socket goes in; a link to
// a folder, even one of this user's, is passed over for the next folder.
TEST(ChannelFolder, AnOpenFolderIsClosedAndALinkIsPassedOver) {
    QTemporaryDir scratch;
    const QString real = scratch.filePath(QStringLiteral("real"));
    const QString link = scratch.filePath(QStringLiteral("link"));
    const QString open = scratch.filePath(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0700), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(link).constData()), 0);
    ASSERT_TRUE(QDir().mkpath(open));
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);

    SingleInstance first(scratch.filePath(QStringLiteral("data")));
    first.setChannelFolders({link, open});
    ASSERT_EQ(first.claim(), SingleInstance::Claim::Claimed);
    ASSERT_TRUE(first.listen()) << first.listenError().toStdString();
    EXPECT_EQ(QFileInfo(first.socketPath()).absolutePath(), QFileInfo(open).absoluteFilePath());
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(open).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(QDir(real).isEmpty()) << "the socket went in through the link";
}
