// The real program, started as a user would start it (off screen, offline, on a scratch data folder):
// one instance per data folder, and unsaved text that survives a termination signal.
#include "LaunchFixture.h"

#include <QFileInfo>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace {

// A web proxy on 127.0.0.1 that answers every CONNECT as established and then says nothing, so the
// program's rate requests reach a secure socket of their own without the network.
class SilentProxy {
public:
    // Binds to port 0 on the loopback address so the kernel picks a free port, and reads it back
    // with getsockname. If any step fails, m_port stays 0 and no thread starts, which the test
    // catches with ASSERT_GT on port().
    SilentProxy() {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_listener, 16) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        // The thread starts only after m_listener and m_port are set, because serve() reads them.
        m_thread = std::thread([this] { serve(); });
    }
    // Sets m_stop, then waits for serve() to notice it: within 50 ms when idle, or up to 2 s when
    // waiting on a client's request. Client sockets are closed only after the join, so serve() can
    // no longer push to m_clients.
    ~SilentProxy() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        for (const int fd : m_clients)
            ::close(fd);
        if (m_listener >= 0) ::close(m_listener);
    }
    SilentProxy(const SilentProxy&) = delete;
    SilentProxy& operator=(const SilentProxy&) = delete;

    int port() const { return m_port; }
    int connects() const { return m_connects; }

private:
    // Handles one client at a time. It reads the first request once, answers it, and never reads
    // that socket again. The program's secure handshake that follows the 200 reply therefore gets
    // no answer. The 50 ms poll on the listener keeps the loop checking m_stop.
    void serve() {
        while (!m_stop) {
            pollfd ready{m_listener, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0) continue;
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            // Each accepted socket stays open until the destructor, so the connection hangs silent
            // instead of closing.
            m_clients.push_back(client);
            char request[4096];
            pollfd asked{client, POLLIN, 0};
            if (::poll(&asked, 1, 2000) <= 0 || ::recv(client, request, sizeof request, 0) <= 0) continue;
            // Only the first eight bytes are compared, so any request line starting with "CONNECT
            // " counts.
            if (QByteArray(request, 8) == "CONNECT ") ++m_connects;
            // sizeof answer - 1 leaves out the terminating NUL.
            const char answer[] = "HTTP/1.1 200 Connection established\r\n\r\n";
            ::send(client, answer, sizeof answer - 1, MSG_NOSIGNAL);
        }
    }

    int m_listener = -1;
    int m_port = 0;
    // Written by the test thread and read by serve().
    std::atomic<bool> m_stop{false};
    // Incremented by serve() and read by the test through connects().
    std::atomic<int> m_connects{0};
    std::vector<int> m_clients;
    std::thread m_thread;
};

} // namespace

TEST_F(Launch, TwoSimultaneousLaunchesRunOneInstance) {
    // Twenty rounds give a race between two simultaneous launches on the same folder many chances
    // to show.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        expectOneInstance(data, data);
    }
}

TEST_F(Launch, OneInstanceThroughALinkAndWithAnotherTemporaryFolder) {
    const QString link = scratch.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(data, link));
    const QString otherTmp = scratch.filePath(QStringLiteral("tmp2"));
    QDir().mkpath(otherTmp);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // The second launch names the same data folder through a symbolic link.
        expectOneInstance(data, link);
        // Same folder, but with a different TMPDIR for the second launch.
        expectOneInstance(data, data, {{QStringLiteral("TMPDIR"), otherTmp}});
    }
}

TEST_F(Launch, LockOfAKilledRunIsTakenOver) {
    auto first = start(data);
    // Once the index exists the first run is past its lock.
    QElapsedTimer t;
    t.start();
    // Gives up after 15 s without failing. The kill and the second run then proceed either way.
    while (!QFile::exists(QDir(data).filePath(QStringLiteral("pages.json"))) && t.elapsed() < 15000)
        QThread::msleep(20);
    // QProcess::kill sends SIGKILL, so the first run cannot release its lock itself.
    first->kill();
    first->waitForFinished(5000);

    auto second = start(data, {QStringLiteral("--launch-check")});
    ASSERT_TRUE(ends(*second, 20000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(second->readAllStandardOutput().trimmed(), QByteArray("LAUNCH_OK"));
}

TEST_F(Launch, UnsavedTextSurvivesATerminationSignalAsARecoveredSheet) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const QString dir = scratch.filePath(QStringLiteral("signal%1").arg(signal));
        const QString pages = dir + QStringLiteral("/pages");
        QDir().mkpath(pages);
        {
            QFile note(dir + QStringLiteral("/note.txt"));
            ASSERT_TRUE(note.open(QIODevice::WriteOnly));
            // The run is expected to turn this text into one sheet: the loop below waits for
            // exactly one page. After recovery, a sheet named "Sheet 1 (recovered)" must hold the
            // same bytes.
            note.write("text of the old single sheet\n");
        }
        // The sheets folder may not be written; the data folder may.
        ASSERT_NO_FATAL_FAILURE(giveToOrdinaryUser(dir));
        ASSERT_NO_FATAL_FAILURE(giveToOrdinaryUser(pages));
        ASSERT_EQ(::chmod(QFile::encodeName(pages).constData(), 0555), 0);

        auto run = start(dir, {}, {}, true);
        QElapsedTimer t;
        t.start();
        while (pagesOf(dir).isEmpty() && t.elapsed() < 15000)
            QThread::msleep(20);
        ASSERT_EQ(pagesOf(dir).size(), 1);
        ::kill(pid_t(run->processId()), signal);
        ASSERT_TRUE(ends(*run, 15000));
        EXPECT_EQ(run->exitCode(), 0);
        EXPECT_EQ(recoveryFiles(dir).size(), 1) << "the unsaved text went nowhere";

        // Making the folder writable again (0755) lets the next run adopt the recovery file as a
        // second sheet and then delete the recovery file.
        ASSERT_EQ(::chmod(QFile::encodeName(pages).constData(), 0755), 0);
        auto next = start(dir, {QStringLiteral("--launch-check")}, {}, true);
        ASSERT_TRUE(ends(*next, 20000));
        EXPECT_EQ(next->readAllStandardOutput().trimmed(), QByteArray("LAUNCH_OK"));
        const QJsonArray sheets = pagesOf(dir);
        ASSERT_EQ(sheets.size(), 2);
        QString recoveredId;
        for (const QJsonValue& v : sheets) {
            if (v.toObject().value(QStringLiteral("name")).toString() ==
                QStringLiteral("Sheet 1 (recovered)"))
                recoveredId = v.toObject().value(QStringLiteral("id")).toString();
        }
        ASSERT_FALSE(recoveredId.isEmpty()) << QJsonDocument(sheets).toJson().constData();
        QFile sheet(pages + QStringLiteral("/") + recoveredId + QStringLiteral(".txt"));
        ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
        EXPECT_EQ(sheet.readAll(), QByteArray("text of the old single sheet\n"));
        EXPECT_TRUE(recoveryFiles(dir).isEmpty()) << "an adopted recovery file is removed";
    }
}

// A start that fetches rates (here through a proxy on this computer, which lets the secure connection
// begin and then answers nothing) writes nothing on standard error, on its way in or out.
TEST_F(Launch, AStartThatFetchesRatesLeavesStandardErrorClean) {
    SilentProxy proxy;
    ASSERT_GT(proxy.port(), 0);
    const QString runtime = scratch.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    // Mode 0700 on the runtime folder, as the XDG base directory rules require of XDG_RUNTIME_DIR.
    ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    const QString address = QStringLiteral("http://127.0.0.1:%1").arg(proxy.port());
    // Separate channels keep standard error apart, so it can be checked to be empty on its own.
    channels = QProcess::SeparateChannels;
    auto run = start(data, {QStringLiteral("--launch-check")},
                     {{QStringLiteral("VEXIL_OFFLINE"), QStringLiteral("0")},
                      {QStringLiteral("XDG_RUNTIME_DIR"), runtime},
                      {QStringLiteral("https_proxy"), address},
                      {QStringLiteral("HTTPS_PROXY"), address},
                      {QStringLiteral("no_proxy"), QString()},
                      {QStringLiteral("NO_PROXY"), QString()}});
    ASSERT_TRUE(ends(*run, 30000));
    EXPECT_EQ(run->exitCode(), 0);
    EXPECT_EQ(run->readAllStandardOutput().trimmed(), QByteArray("LAUNCH_OK"));
    EXPECT_EQ(run->readAllStandardError(), QByteArray());
    // Proves the run actually tried the network, so the clean standard error above was not simply
    // from skipping the fetch.
    EXPECT_GT(proxy.connects(), 0) << "no rate request reached the proxy";
}
