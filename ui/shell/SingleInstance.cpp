#include "ui/shell/SingleInstance.h"

#include "core/values/DataFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSysInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace VexilUI {

namespace {

namespace DataFile = VexilCore::DataFile;

const QString kLockName = QStringLiteral(".vexil.lock");

// The folder's real path once it exists, so every spelling of it gives the same lock and socket.
QString realPath(const QString& directory) {
    const QFileInfo info(directory);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

QString folderHash(const QString& dataDirectory) {
    return QString::fromLatin1(
        QCryptographicHash::hash(realPath(dataDirectory).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(24));
}

QByteArray folderOf(const QByteArray& path) {
    return path.left(path.lastIndexOf('/') + 1);
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What a lock says, one a line: the process, the program and the computer, as QLockFile writes them too.
// A lock that is not well formed names no host.
SingleInstance::Holder readHolder(int fd, const QString& lockFile) {
    SingleInstance::Holder holder{lockFile, {}, 0};
    char buffer[1024];
    ssize_t got = 0;
    do {
        got = ::pread(fd, buffer, sizeof buffer, 0);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return holder;
    const QList<QByteArray> lines = QByteArray(buffer, got).split('\n');
    if (lines.size() < 4) return holder; // three lines, each ended
    bool number = false;
    const qint64 pid = lines[0].toLongLong(&number);
    QString host = QString::fromUtf8(lines[2]);
    // Nothing but a plain host name counts: garbage never names a computer that holds the folder.
    const bool plain =
        !host.isEmpty() && host.size() <= 255 &&
        std::all_of(host.cbegin(), host.cend(), [](QChar c) { return c.isPrint() && c != u' '; });
    if (!number || pid <= 0 || !plain) return holder;
    holder.pid = pid;
    holder.host = std::move(host);
    return holder;
}

// Whether the holder touched the lock within the stale time (or its clock runs ahead by less).
bool fresh(const struct stat& st) {
    const qint64 touched = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
    return std::llabs(QDateTime::currentMSecsSinceEpoch() - touched) <= SingleInstance::kStaleMs;
}

bool alive(qint64 pid) {
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// Serialises the claims and releases of the locks in one folder, so that nothing another start is about
// to take is removed or replaced under it. Held for moments; where the folder allows no such lock (some
// network file systems), or something else keeps it, the claim goes on without it after a short wait.
class FolderGuard {
public:
    explicit FolderGuard(const QByteArray& folder)
        : m_fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (m_fd < 0) return;
        const QDeadlineTimer deadline(2000);
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EINTR) &&
               !deadline.hasExpired())
            QThread::msleep(5);
    }
    ~FolderGuard() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FolderGuard(const FolderGuard&) = delete;
    FolderGuard& operator=(const FolderGuard&) = delete;

private:
    int m_fd;
};

struct Taking {
    enum Outcome { Taken, Held, Refused };
    Outcome outcome = Refused;
    int fd = -1; // Taken: the open lock
    SingleInstance::Holder holder;
};

QByteArray ownLock() {
    return QByteArray::number(QCoreApplication::applicationPid()) + "\nvexil\n" +
           QSysInfo::machineHostName().toUtf8() + '\n';
}

// The lock on the open file is what holds, and the words name the holder. Where the file takes no lock
// the words are all that holds, so they must be whole, or the next folder is tried.
Taking takeLock(int fd, const QString& lockFile, bool locked) {
    const QByteArray own = ownLock();
    const bool whole =
        ::ftruncate(fd, 0) == 0 && ::pwrite(fd, own.constData(), size_t(own.size()), 0) == own.size();
    if (!whole && !locked) {
        ::close(fd);
        return {};
    }
    return {Taking::Taken, fd, {lockFile, QSysInfo::machineHostName(), QCoreApplication::applicationPid()}};
}

// Takes the lock at lockFile unless a live program holds it. Whatever else is in its place is cleared:
// a folder is kept aside, a link, a pipe or an unreadable file is only a name and goes.
Taking take(const QString& lockFile) {
    const QByteArray path = QFile::encodeName(lockFile);
    const FolderGuard guard(folderOf(path));
    const QString here = QSysInfo::machineHostName();
    for (int attempt = 0; attempt < 8; ++attempt) {
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0) {
            if (errno != ENOENT) return {};
            const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0) {
                if (errno == EEXIST) continue;
                return {};
            }
            const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            if (!locked && errno == EWOULDBLOCK) {
                // Taken at this moment by a start that passed by the folder's guard.
                ::close(fd);
                return {Taking::Held, -1, {lockFile, {}, 0}};
            }
            return takeLock(fd, lockFile, locked);
        }
        if (!S_ISREG(st.st_mode)) {
            const bool cleared =
                S_ISDIR(st.st_mode)
                    ? ::rmdir(path.constData()) == 0 ||
                          DataFile::moveAside(lockFile, double(QDateTime::currentSecsSinceEpoch()))
                    : ::unlink(path.constData()) == 0 || errno == ENOENT;
            if (!cleared) return {};
            continue;
        }
        // Never a blocking open, never through a link.
        constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        bool writable = true;
        int fd = ::open(path.constData(), O_RDWR | flags);
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
            writable = false;
            fd = ::open(path.constData(), O_RDONLY | flags);
        }
        if (fd < 0) {
            if (errno == ENOENT || errno == ELOOP) continue; // replaced meanwhile
            if (errno != EACCES && errno != EPERM) return {};
            // Unreadable: it names nobody.
            if (::unlink(path.constData()) != 0 && errno != ENOENT) return {};
            continue;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || !sameFile(opened, st)) {
            ::close(fd);
            continue;
        }
        const int lockError = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
        SingleInstance::Holder holder = readHolder(fd, lockFile);
        const bool wellFormed = !holder.host.isEmpty();
        const bool otherHost = wellFormed && holder.host != here;
        const bool held =
            lockError == EWOULDBLOCK ||
            // A program on another computer may not see this computer's locks: its touches hold the folder.
            (otherHost && fresh(opened)) ||
            // Where files take no locks at all, a live process of this computer is taken at its word.
            (lockError != 0 && wellFormed && !otherHost && holder.pid != QCoreApplication::applicationPid() &&
             alive(holder.pid));
        if (held) {
            ::close(fd);
            return {Taking::Held, -1, holder};
        }
        if (writable) return takeLock(fd, lockFile, lockError == 0);
        // Nobody holds a lock this user may not write: a fresh one takes its place.
        ::close(fd);
        if (::unlink(path.constData()) != 0 && errno != ENOENT) return {};
    }
    return {};
}

// Whether a live program holds the lock at lockFile; its holder then.
bool heldAt(const QString& lockFile, SingleInstance::Holder* holder) {
    const int fd = ::open(QFile::encodeName(lockFile).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const bool busy = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_SH | LOCK_NB) != 0 &&
                      errno == EWOULDBLOCK;
    if (busy) *holder = readHolder(fd, lockFile);
    ::close(fd);
    return busy;
}

// A folder only this user may enter: made so when missing; one of this user's that others may enter is
// closed to them. A link, or a folder of another user, is never used.
bool privateChannelFolder(const QString& folder) {
    if (folder.isEmpty() || DataFile::privateFolder(folder)) return false;
    // The folder checked is the one closed to others: both through one descriptor, never through a link.
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const bool closed = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() &&
                        ((st.st_mode & 077) == 0 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    return closed;
}

// Whether a folder is this user's and closed to everyone else, as it stands: nothing is made or changed.
bool closedFolderOfThisUser(const QString& folder) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const bool closed = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
    ::close(fd);
    return closed;
}

// The socket the holder of a lock of this computer listens on, as the lock records it after its three
// lines; empty when it records none.
QString recordedChannel(const QString& lockFile) {
    const int fd = ::open(QFile::encodeName(lockFile).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {};
    char buffer[1024];
    ssize_t got = 0;
    do {
        got = ::pread(fd, buffer, sizeof buffer, 0);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    if (got <= 0) return {};
    const QList<QByteArray> lines = QByteArray(buffer, got).split('\n');
    if (lines.size() < 5 || QString::fromUtf8(lines[2]) != QSysInfo::machineHostName()) return {};
    const QByteArray& path = lines[3];
    if (!path.startsWith('/') || path.size() >= qsizetype(sizeof(sockaddr_un::sun_path))) return {};
    return QFile::decodeName(path);
}

// The socket's path in a folder, when it fits in a socket address.
QString channelPath(const QString& folder, const QString& name) {
    const QString path = QDir(folder).filePath(name);
    return QFile::encodeName(path).size() < qsizetype(sizeof(sockaddr_un::sun_path)) ? path : QString();
}

// Whether the other end of a connected local socket runs as this user, as the kernel says.
bool peerIsThisUser(qintptr descriptor) {
    struct ucred peer {};
    socklen_t length = sizeof peer;
    return descriptor >= 0 && ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
           length == sizeof peer && peer.uid == ::geteuid();
}

} // namespace

SingleInstance::SingleInstance(const QString& dataDirectory, const QStringList& spareFolders, QObject* parent)
    : QObject(parent), m_directory(dataDirectory), m_spareFolders(spareFolders),
      m_channelFolders(channelFolders({}, {})) {
    m_touch.setInterval(kTouchMs);
    connect(&m_touch, &QTimer::timeout, this, [this] {
        if (m_lockFd >= 0) ::futimens(m_lockFd, nullptr);
    });
}

SingleInstance::~SingleInstance() {
    release();
    if (m_server) m_server->close();
    // The folder made for this run alone goes with its socket.
    if (!m_madeFolder.isEmpty()) ::rmdir(QFile::encodeName(m_madeFolder).constData());
}

QString SingleInstance::serverName(const QString& dataDirectory) {
    return folderHash(dataDirectory);
}

QStringList SingleInstance::channelFolders(const QString& runtimeDirectory, const QString& stateDirectory) {
    QStringList folders;
    if (!runtimeDirectory.isEmpty()) folders << QDir(runtimeDirectory).filePath(QStringLiteral("vexil"));
    // Not the temporary folder of the environment: starts with another one still meet here.
    folders << QStringLiteral("/tmp/vexil-%1").arg(::geteuid());
    // Where someone else took the name in the temporary folder.
    if (!stateDirectory.isEmpty()) folders << QDir(stateDirectory).filePath(QStringLiteral("channel"));
    return folders;
}

QString SingleInstance::spareLockName(const QString& dataDirectory) {
    return QStringLiteral("vexil-%1.lock").arg(folderHash(dataDirectory));
}

SingleInstance::Claim SingleInstance::claim(int waitMs) {
    if (m_lockFd >= 0) return Claim::Claimed;
    DataFile::makeFolders(QFile::encodeName(m_directory));
    m_name = serverName(m_directory);
    const QString primary = QDir(realPath(m_directory)).filePath(kLockName);
    const QString spareName = spareLockName(m_directory);
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        QString path = primary;
        Taking taking = take(primary);
        if (taking.outcome == Taking::Refused) {
            for (const QString& folder : std::as_const(m_spareFolders)) {
                // Only a folder of this user's own, never one reached through a link.
                if (folder.isEmpty() || DataFile::privateFolder(folder)) continue;
                path = QDir(folder).filePath(spareName);
                taking = take(path);
                if (taking.outcome != Taking::Refused) break;
            }
        }
        if (taking.outcome == Taking::Taken) {
            m_lockFd = taking.fd;
            m_lockPath = path;
            // A start that found the data folder refusing its lock may be running on a spare one.
            for (const QString& folder : std::as_const(m_spareFolders)) {
                const QString spare = QDir(folder).filePath(spareName);
                if (folder.isEmpty() || spare == path || !heldAt(spare, &taking.holder)) continue;
                release();
                taking.outcome = Taking::Held;
                break;
            }
        }
        if (taking.outcome == Taking::Taken) {
            m_touch.start();
            return Claim::Claimed;
        }
        if (taking.outcome == Taking::Refused) return Claim::Unavailable;
        m_holder = taking.holder;
        if (deadline.hasExpired()) return Claim::HeldElsewhere;
        QThread::msleep(100);
    }
}

void SingleInstance::release() {
    m_touch.stop();
    if (m_lockFd < 0) return;
    const QByteArray path = QFile::encodeName(m_lockPath);
    {
        const FolderGuard guard(folderOf(path));
        struct stat onDisk {
        }, held{};
        const bool ours = ::lstat(path.constData(), &onDisk) == 0 && ::fstat(m_lockFd, &held) == 0 &&
                          sameFile(onDisk, held);
        // A lock that cannot go (a read-only folder) is left saying nothing, so nobody takes it for held.
        if (ours && ::unlink(path.constData()) != 0) {
            [[maybe_unused]] const int emptied = ::ftruncate(m_lockFd, 0);
        }
        ::close(m_lockFd);
    }
    m_lockFd = -1;
    m_lockPath.clear();
}

QString SingleInstance::heldText(const Holder& holder) {
    QString who;
    if (holder.host.isEmpty())
        who = QStringLiteral("Another program holds this data folder");
    else if (holder.host == QSysInfo::machineHostName())
        who = QStringLiteral("VEXIL is already running with this data folder on this computer (process %1), "
                             "but it does not answer")
                  .arg(holder.pid);
    else
        who = QStringLiteral("VEXIL is already running with this data folder on the computer \u201C%1\u201D "
                             "(process %2)")
                  .arg(holder.host)
                  .arg(holder.pid);
    return who + QStringLiteral(". Its lock file is %1.").arg(QDir::toNativeSeparators(holder.lockFile));
}

bool SingleInstance::carriableToken(QByteArrayView token) {
    return !token.isEmpty() && token.size() <= kMaxTokenBytes &&
           std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

bool SingleInstance::askRunningInstanceToShow(int waitMs, const QByteArray& activationToken) {
    if (m_name.isEmpty()) m_name = serverName(m_directory);
    const QByteArray request =
        carriableToken(activationToken) ? "show " + activationToken + '\n' : QByteArray("show\n");
    const QDeadlineTimer deadline(waitMs);
    do {
        // Where the holder says it listens first, read afresh: it may not listen yet.
        QStringList paths;
        if (!m_holder.lockFile.isEmpty())
            if (const QString recorded = recordedChannel(m_holder.lockFile); !recorded.isEmpty())
                paths << recorded;
        for (const QString& folder : std::as_const(m_channelFolders))
            if (const QString path = channelPath(folder, m_name); !path.isEmpty() && !paths.contains(path))
                paths << path;
        for (const QString& path : std::as_const(paths)) {
            const QString folder = QFileInfo(path).path();
            struct stat st {};
            const bool known = m_channelFolders.contains(folder) ? privateChannelFolder(folder)
                                                                 : closedFolderOfThisUser(folder);
            if (!known || ::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISSOCK(st.st_mode))
                continue;
            QLocalSocket socket;
            socket.connectToServer(path);
            if (!socket.waitForConnected(200)) continue;
            // Only a program of this user's own is believed.
            if (!peerIsThisUser(socket.socketDescriptor())) continue;
            socket.write(request);
            if (!socket.waitForBytesWritten(500)) continue;
            // The program says it shows its window; a busy one gets a moment to say so.
            QByteArray answer;
            while (!answer.contains('\n') && answer.size() < 16 &&
                   socket.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 500))))
                answer += socket.read(16 - answer.size());
            if (answer == "ok\n") return true;
        }
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return false;
}

bool SingleInstance::listen() {
    if (m_name.isEmpty()) m_name = serverName(m_directory);
    if (!m_server) {
        m_server = new QLocalServer(this);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    }
    m_listenError = QStringLiteral("no folder of this user's own to put the socket in");
    for (const QString& folder : std::as_const(m_channelFolders)) {
        const QString path = channelPath(folder, m_name);
        if (path.isEmpty() || !privateChannelFolder(folder)) continue;
        // A socket left by an ended run of this user's goes; one a live program answers on stays its own.
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(100)) {
            probe.abort();
            m_listenError = QStringLiteral("another program listens at %1").arg(path);
            continue;
        }
        QLocalServer::removeServer(path);
        if (m_server->listen(path)) {
            record(path);
            return true;
        }
        m_listenError = m_server->errorString();
    }
    // No folder of the user's takes the socket (taken by someone else, or too long a path for a socket):
    // a folder of this run's own, under a name nobody can foresee, made closed to everyone else.
    QByteArray made = QFile::encodeName(QStringLiteral("/tmp/vexil-%1-XXXXXX").arg(::geteuid()));
    if (!::mkdtemp(made.data())) {
        m_listenError +=
            QStringLiteral("; no folder of its own could be made in /tmp: ") + qt_error_string(errno);
        return false;
    }
    m_madeFolder = QFile::decodeName(made);
    const QString path = channelPath(m_madeFolder, m_name);
    if (closedFolderOfThisUser(m_madeFolder) && !path.isEmpty() && m_server->listen(path)) {
        record(path);
        return true;
    }
    m_listenError += QStringLiteral("; nor in a folder of its own: ") + m_server->errorString();
    ::rmdir(made.constData());
    m_madeFolder.clear();
    return false;
}

void SingleInstance::record(const QString& socket) {
    // After the lock's own lines, which stay as they are: a reader sees them whole at every moment.
    if (m_lockFd < 0 || socket.contains(u'\n')) return;
    const QByteArray bytes = ownLock() + QFile::encodeName(socket) + '\n';
    [[maybe_unused]] const ssize_t written = ::pwrite(m_lockFd, bytes.constData(), size_t(bytes.size()), 0);
}

QString SingleInstance::socketPath() const {
    return m_server ? m_server->fullServerName() : QString();
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // Another user's connection, or one too many, is closed before a byte of it is read.
        if (!peerIsThisUser(socket->socketDescriptor()) || m_openConnections >= kMaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_openConnections;
        connect(socket, &QObject::destroyed, this, [this] { --m_openConnections; });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        socket->setReadBufferSize(kMaxMessageBytes);
        auto* limit = new QTimer(socket);
        limit->setSingleShot(true);
        connect(limit, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        limit->start(kConnectionMs);
        auto line = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, line] {
            *line += socket->read(kMaxMessageBytes - line->size());
            const qsizetype end = line->indexOf('\n');
            if (end < 0) {
                if (line->size() < kMaxMessageBytes) return;
                socket->abort();
                socket->deleteLater();
                return;
            }
            // The first word asks; a show may carry a token after it, and nothing else.
            const QByteArray request = line->left(end);
            const QByteArray word = request.split(' ').constFirst();
            disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
            const QByteArray token = request.mid(word.size() + 1);
            if (word == "show" && (request == word || carriableToken(token))) {
                socket->write("ok\n");
                emit showRequested(token);
            }
            socket->disconnectFromServer();
        });
    }
}

} // namespace VexilUI
