#pragma once

// Another user of the computer, as a test plays one: a child process that drops to the unprivileged
// account (only root can, so the tests that need one run as root, as CI does) and talks to local sockets
// with nothing but system calls, as a hostile program would.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ForeignPeer {

constexpr uid_t kStranger = 65534;

// A connected local socket to a path, or to an abstract name given as "@name"; -1 when refused.
inline int connectTo(const QByteArray& address) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    const size_t size = std::min(size_t(address.size()), sizeof to.sun_path);
    std::memcpy(to.sun_path, address.constData(), size);
    if (address.startsWith('@')) to.sun_path[0] = '\0';
    const socklen_t length =
        socklen_t(offsetof(sockaddr_un, sun_path) + size + (address.startsWith('@') ? 0 : 1));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), std::min<socklen_t>(length, sizeof to)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The local sockets a process listens on, as /proc names them (a path, or "@name" for an abstract one):
// what any user of the computer can read.
inline QList<QByteArray> listeningSockets(qint64 pid) {
    QSet<QByteArray> inodes;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fds).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        char buffer[64] = {};
        const ssize_t got =
            ::readlink(QFile::encodeName(fds + u'/' + fd).constData(), buffer, sizeof buffer - 1);
        if (got > 9 && std::strncmp(buffer, "socket:[", 8) == 0)
            inodes.insert(QByteArray(buffer + 8, int(got) - 9));
    }
    QList<QByteArray> found;
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly)) return found;
    table.readLine(); // the heading
    while (!table.atEnd()) {
        // Num RefCount Protocol Flags Type St Inode Path
        const QList<QByteArray> fields = table.readLine().simplified().split(' ');
        if (fields.size() < 8 || !inodes.contains(fields[6])) continue;
        if (fields[3].toUInt(nullptr, 16) & 0x10000) found << fields[7]; // listening
    }
    return found;
}

// A child process running as the stranger. It can say it is ready (ready()) and waits until the test
// lets it go (holdUntilReleased()); its exit status is what the body returns.
class Stranger {
public:
    explicit Stranger(const std::function<int(Stranger&)>& body) {
        int toTest[2];
        int toChild[2];
        if (::pipe2(toTest, O_CLOEXEC) != 0 || ::pipe2(toChild, O_CLOEXEC) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(toTest[0]);
            ::close(toChild[1]);
            m_readyFd = toTest[1];
            m_holdFd = toChild[0];
            // Enough open files for a crowd of connections, then the stranger's account for good.
            rlimit files{};
            if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
                files.rlim_cur = files.rlim_max;
                ::setrlimit(RLIMIT_NOFILE, &files);
            }
            ::signal(SIGPIPE, SIG_IGN);
            if (::setgroups(0, nullptr) != 0 || ::setresgid(kStranger, kStranger, kStranger) != 0 ||
                ::setresuid(kStranger, kStranger, kStranger) != 0)
                ::_exit(100);
            ::_exit(body(*this));
        }
        ::close(toTest[1]);
        ::close(toChild[0]);
        m_readyFd = toTest[0];
        m_holdFd = toChild[1];
    }
    ~Stranger() {
        release();
        finish(5000);
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_readyFd >= 0) ::close(m_readyFd);
    }
    Stranger(const Stranger&) = delete;
    Stranger& operator=(const Stranger&) = delete;

    // In the child.
    void ready() {
        const char byte = 1;
        [[maybe_unused]] const ssize_t sent = ::write(m_readyFd, &byte, 1);
    }
    void holdUntilReleased() {
        char byte = 0;
        while (::read(m_holdFd, &byte, 1) < 0 && errno == EINTR) {
        }
    }

    // In the child: whether the test let it go.
    bool released() {
        pollfd hold{m_holdFd, POLLIN, 0};
        return ::poll(&hold, 1, 0) != 0;
    }

    // In the test: waits for the child to say it is ready; false when it ended or the time ran out.
    bool waitReady(int ms) {
        pollfd ready{m_readyFd, POLLIN, 0};
        char byte = 0;
        return ::poll(&ready, 1, ms) == 1 && ::read(m_readyFd, &byte, 1) == 1;
    }
    void release() {
        if (m_holdFd >= 0) ::close(m_holdFd);
        m_holdFd = -1;
    }
    // The child's exit status once it ended within ms; -1 otherwise.
    int finish(int ms) {
        if (m_pid <= 0) return -1;
        for (int waited = 0; waited <= ms; waited += 10) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (m_poll) m_poll();
            ::usleep(10'000);
        }
        return -1;
    }
    // Called while the test waits for the child (to answer it from the same thread, say).
    std::function<void()> m_poll;

private:
    pid_t m_pid = -1;
    int m_readyFd = -1;
    int m_holdFd = -1;
};

} // namespace ForeignPeer
