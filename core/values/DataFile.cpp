/*
 * Reads and writes the data folder's files through POSIX calls, refusing anything that is not a
 * regular file. A replacing write streams its pieces into a uniquely named temporary file beside
 * the target with writeAllAndClose, renames it over the target, and then syncs the folder.
 * removeLeftovers finds temporaries of interrupted writes by the name temporaryName builds, parsed
 * back by leftoverWriter, and deletes those whose process is gone. A single static fault hook,
 * consulted through injected before the open, write, fsync, close and rename calls of a write,
 * lets tests make any of those calls fail.
 */
#include "core/values/DataFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace VexilCore::DataFile {

namespace {

// A function-local static, so the hook exists on first use; setFaultHook replaces this same
// object.
FaultHook& faultHook() {
    static FaultHook hook;
    return hook;
}

// The injected errno for a call, or 0.
int injected(const char* call) {
    const FaultHook& hook = faultHook();
    // An empty std::function tests false, so without a hook every call goes ahead.
    return hook ? hook(call) : 0;
}

QString systemError(int code) {
    return qt_error_string(code);
}

QString notRegular(mode_t mode) {
    // lstat results are passed here, so a link is reported as a link rather than as what it points
    // to.
    const char* what = S_ISLNK(mode)                      ? "a symbolic link"
                       : S_ISDIR(mode)                    ? "a folder"
                       : S_ISFIFO(mode)                   ? "a pipe"
                       : S_ISSOCK(mode)                   ? "a socket"
                       : (S_ISCHR(mode) || S_ISBLK(mode)) ? "a device"
                                                          : "not a plain file";
    return QStringLiteral("Not a regular file (%1)").arg(QString::fromLatin1(what));
}

QString tooLarge(qint64 maxBytes) {
    constexpr qint64 MiB = 1024 * 1024;
    // Rounds up: a limit of exactly 64 MiB reads "64", one byte more reads "65".
    return QStringLiteral("File too large (over %1 MiB)").arg((maxBytes + MiB - 1) / MiB);
}

// A name beside the target that no other writer picks: the process id and a counter.
QByteArray temporaryName(const QByteArray& target) {
    // Atomic so threads of one process never draw the same number; the first name gets 1.
    static std::atomic<unsigned> counter{0};
    // With no slash, slash + 1 is 0, so "data.json" becomes ".data.json.tmp-<pid>-<n>" in the
    // current folder.
    const qsizetype slash = target.lastIndexOf('/');
    return target.left(slash + 1) + '.' + target.mid(slash + 1) + ".tmp-" + QByteArray::number(::getpid()) +
           '-' + QByteArray::number(++counter);
}

// Writes every byte of the pieces to fd, syncs them and checks the size, then closes fd (also on a
// failure): 0, or the error. A short write, or a size that does not match, is an error: the file must be
// whole.
int writeAllAndClose(int fd, const Pieces& pieces, mode_t keepMode) {
    // Every failure path returns through this, so fd is closed exactly once.
    const auto fail = [fd](int code) {
        ::close(fd);
        return code;
    };
    int error = 0;
    qint64 total = 0;
    // The first empty piece ends the loop; nothing the callable would give after it is written.
    for (QByteArrayView piece = pieces(); !piece.isEmpty(); piece = pieces()) {
        qsizetype written = 0;
        while (written < piece.size()) {
            // The hook is asked before each attempt, retries included.
            if ((error = injected("write"))) return fail(error);
            const ssize_t n = ::write(fd, piece.data() + written, size_t(piece.size() - written));
            if (n < 0) {
                if (errno == EINTR) continue;
                return fail(errno);
            }
            // A write of zero bytes would loop forever, so it counts as an I/O error.
            if (n == 0) return fail(EIO);
            written += n;
        }
        total += written;
    }
    // The bytes must be on the disk, and all of them, before the file may replace the old one.
    if ((error = injected("fsync")) || ::fsync(fd) != 0) return fail(error ? error : errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(errno);
    // The file was created empty with O_EXCL, so its size must equal the bytes counted.
    if (st.st_size != total) return fail(EIO);
    // keepMode is 0 for a new file, which keeps the mode given to open; a failing fchmod is not
    // reported.
    if (keepMode) ::fchmod(fd, keepMode);
    error = injected("close");
    // fd is closed even when the hook injects a close error, and that injected error wins.
    if (::close(fd) != 0 || error) return error ? error : errno;
    return 0;
}

} // namespace

ReadResult read(const QString& path, qint64 maxBytes) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // lstat, so a link at path is refused rather than followed.
    if (::lstat(name.constData(), &st) != 0) {
        if (errno == ENOENT) return {ReadResult::Missing, {}, {}};
        return {ReadResult::Failed, {}, systemError(errno)};
    }
    if (!S_ISREG(st.st_mode)) return {ReadResult::Failed, {}, notRegular(st.st_mode)};
    // A cheap first refusal; the read loop below enforces the limit again.
    if (st.st_size > maxBytes) return {ReadResult::Failed, {}, tooLarge(maxBytes)};
    // No link is followed and no open waits, should the file have been swapped since the look above.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return {ReadResult::Missing, {}, {}};
        // With O_NOFOLLOW, ELOOP means the last path component became a link after the lstat.
        if (errno == ELOOP) return {ReadResult::Failed, {}, notRegular(S_IFLNK)};
        return {ReadResult::Failed, {}, systemError(errno)};
    }
    ReadResult result{ReadResult::Read, {}, {}};
    // Checks the file actually opened, which may differ from the one lstat saw.
    if (::fstat(fd, &st) != 0) {
        result = {ReadResult::Failed, {}, systemError(errno)};
    } else if (!S_ISREG(st.st_mode)) {
        result = {ReadResult::Failed, {}, notRegular(st.st_mode)};
    } else {
        // Read to the end rather than trust the size: the file may grow, but never past the limit.
        QByteArray bytes;
        // Capped at maxBytes so a file that grew past the limit cannot make the reservation huge.
        bytes.reserve(qsizetype(std::min<qint64>(st.st_size, maxBytes)) + 1);
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0) {
                if (errno == EINTR) continue;
                result = {ReadResult::Failed, {}, systemError(errno)};
                break;
            }
            if (got == 0) break;
            // A file of exactly maxBytes passes; one byte more fails.
            if (bytes.size() + got > maxBytes) {
                result = {ReadResult::Failed, {}, tooLarge(maxBytes)};
                break;
            }
            bytes.append(buffer, got);
        }
        // Bytes are handed over only on success; a failed result carries none.
        if (result.kind == ReadResult::Read) result.bytes = std::move(bytes);
    }
    ::close(fd);
    return result;
}

// The bytes as one piece.
Pieces whole(const QByteArray& bytes) {
    // The lambda owns a copy of bytes; the first call gives them, every later call an empty view,
    // so empty bytes write an empty file.
    return [bytes, given = false]() mutable {
        return std::exchange(given, true) ? QByteArrayView() : QByteArrayView(bytes);
    };
}

std::optional<QString> write(const QString& path, const QByteArray& bytes, int mode) {
    return write(path, whole(bytes), mode);
}

std::optional<QString> write(const QString& path, const Pieces& pieces, int mode) {
    // Absolute, so the last '/' always separates the folder from the name.
    const QByteArray target = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    struct stat st {};
    mode_t keepMode = 0;
    if (::lstat(target.constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return notRegular(st.st_mode);
        // All permission bits, special ones included, so the replacement keeps exactly the old
        // file's mode.
        keepMode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return systemError(errno);
    } else if (auto error = makeFolders(target.left(target.lastIndexOf('/')))) {
        return error;
    }

    const QByteArray temp = temporaryName(target);
    int error = injected("open");
    const int fd =
        error ? -1
              : ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode_t(mode));
    if (fd < 0) return systemError(error ? error : errno);
    if (const int code = writeAllAndClose(fd, pieces, keepMode)) {
        ::unlink(temp.constData());
        return systemError(code);
    }
    // rename within one folder replaces the target in one step: readers see the old file or the
    // whole new one.
    if ((error = injected("rename")) || ::rename(temp.constData(), target.constData()) != 0) {
        const int code = error ? error : errno;
        ::unlink(temp.constData());
        return systemError(code);
    }
    // The rename itself survives a power cut only once the folder is synced; a folder that cannot be
    // synced still holds the complete new file.
    const int dir =
        ::open(target.left(target.lastIndexOf('/') + 1).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened or synced is not reported as a failure.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return std::nullopt;
}

// Unlike write(), no temporary: O_EXCL on the real name makes a taken name fail with EEXIST.
std::optional<QString> createNew(const QString& path, const QByteArray& bytes, int mode, int* errorCode) {
    const QByteArray name = QFile::encodeName(path);
    const auto failed = [&](int code) {
        // errorCode is written only on failure.
        if (errorCode) *errorCode = code;
        return systemError(code);
    };
    int error = injected("open");
    const int fd =
        error ? -1
              : ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode_t(mode));
    if (fd < 0) return failed(error ? error : errno);
    if (const int code = writeAllAndClose(fd, whole(bytes), 0)) {
        ::unlink(name.constData());
        return failed(code);
    }
    return std::nullopt;
}

std::optional<QString> makeFolders(const QByteArray& dir, int mode) {
    // An empty path stands for the root, as for a target "/file" whose folder part is empty.
    if (dir.isEmpty()) return std::nullopt;
    struct stat st {};
    // stat follows links, so a link to a folder is accepted.
    if (::stat(dir.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return std::nullopt;
        return systemError(ENOTDIR);
    }
    if (errno != ENOENT) return systemError(errno);
    const qsizetype slash = dir.lastIndexOf('/');
    // The recursion stops at the first component of a relative path or just below the root.
    if (slash > 0) {
        if (auto error = makeFolders(dir.left(slash), mode)) return error;
    }
    // EEXIST is accepted when another process made the folder after the stat.
    if (::mkdir(dir.constData(), mode_t(mode)) != 0 && errno != EEXIST) return systemError(errno);
    return std::nullopt;
}

std::optional<QString> privateFolder(const QString& path) {
    const QByteArray name = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) {
        if (auto error = makeFolders(name, 0700)) return error;
        // A second lstat, because the folder just made must still be checked for being a link and
        // for its owner.
        if (::lstat(name.constData(), &st) != 0) return systemError(errno);
    }
    if (S_ISLNK(st.st_mode)) return QStringLiteral("Not a regular folder (a symbolic link)");
    if (!S_ISDIR(st.st_mode)) return systemError(ENOTDIR);
    // Compared with the effective user id, the identity files are created under.
    if (st.st_uid != ::geteuid()) return QStringLiteral("The folder belongs to another user");
    return std::nullopt;
}

std::optional<QString> moveAside(const QString& path, double secondsSince1970) {
    // The time goes to milliseconds and is formatted in UTC as eight date digits, a dash and six
    // time digits.
    const QString base = path + QStringLiteral(".unreadable-") +
                         QDateTime::fromMSecsSinceEpoch(qint64(secondsSince1970 * 1000.0), QTimeZone::utc())
                             .toString(u"yyyyMMdd-HHmmss");
    const auto taken = [](const QString& p) {
        struct stat st {};
        return ::lstat(QFile::encodeName(p).constData(), &st) == 0;
    };
    QString aside = base;
    // Suffixes start at "-2" and stop being tried after "-9999".
    for (int n = 2; taken(aside) && n < 10000; ++n)
        aside = base + u'-' + QString::number(n);
    // The errno of a failed rename is dropped; the caller learns only that nothing moved.
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0)
        return std::nullopt;
    return aside;
}

namespace {

// The process id in a name temporaryName gave, when the name is one: "." + a name + ".tmp-" + digits +
// "-" + digits.
std::optional<pid_t> leftoverWriter(const QByteArray& name) {
    // At most 18 digits, so toLongLong cannot overflow.
    const auto digits = [](const QByteArray& part) {
        return !part.isEmpty() && part.size() <= 18 &&
               std::all_of(part.cbegin(), part.cend(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const qsizetype tmp = name.lastIndexOf(".tmp-");
    // tmp < 2 needs at least one character between the leading dot and ".tmp-": ".a.tmp-1-2" has
    // tmp 2.
    if (!name.startsWith('.') || tmp < 2) return std::nullopt;
    // Exactly two numeric parts; any extra '-' after ".tmp-" refuses the name.
    const QList<QByteArray> numbers = name.mid(tmp + 5).split('-');
    if (numbers.size() != 2 || !digits(numbers[0]) || !digits(numbers[1])) return std::nullopt;
    const qint64 pid = numbers[0].toLongLong();
    // Rejects 0 and values pid_t cannot hold, which kill would misread.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return std::nullopt;
    return pid_t(pid);
}

} // namespace

int removeLeftovers(const QString& folder) {
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened counts as nothing removed.
    if (dirFd < 0) return 0;
    // On success dir owns dirFd, and closedir closes it.
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        const std::optional<pid_t> writer = leftoverWriter(name);
        // A writer that still runs (or a process that took its number since) may be writing it now.
        if (!writer || *writer == ::getpid() || ::kill(*writer, 0) == 0 || errno != ESRCH) continue;
        struct stat st {};
        // No link is followed, and only regular files this user owns are removed.
        if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        // Relative to the same opened folder, so a rename of the folder path meanwhile changes
        // nothing.
        if (::unlinkat(dirFd, name.constData(), 0) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

void setFaultHook(FaultHook hook) {
    // Setting an empty hook turns injection off.
    faultHook() = std::move(hook);
}

} // namespace VexilCore::DataFile
