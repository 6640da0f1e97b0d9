#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

namespace VexilCore::DataFile {

// Reading and writing the files of the data folder. Only regular files are read or replaced: a link, a
// FIFO, a device or a folder in a file's place is refused, and nothing ever waits on a file to open.

// The largest index or cache file read.
inline constexpr qint64 kMaxIndexBytes = qint64(64) * 1024 * 1024;

struct ReadResult {
    enum Kind { Read, Missing, Failed };
    Kind kind = Failed;
    QByteArray bytes; // Read: the whole file
    QString error;    // Failed: why, as the system words it ("Permission denied")

    bool ok() const { return kind == Read; }
};

// The whole file. Only "no such file" counts as missing; any other failure, a file that is not a regular
// file, or one larger than maxBytes, fails with its reason.
ReadResult read(const QString& path, qint64 maxBytes);

// Replaces the file at path with bytes in one step: they go to a temporary file beside it, which takes
// the file's place only once every byte is written and synced. Missing folders are made. On failure the
// old file is untouched and the result is the reason ("No space left on device"); nothing on success.
// A new file gets mode (less the umask): the user's alone unless told; a file replaced keeps its own.
// Folders it makes are the user's alone.
std::optional<QString> write(const QString& path, const QByteArray& bytes, int mode = 0600);

// The bytes of a file given in order, a piece at a time: each call answers the next piece, an empty one
// once all are given. A piece need stay valid only until the next call.
using Pieces = std::function<QByteArrayView()>;

// write() of the bytes the pieces give, so a large file needs no copy of it whole in memory.
std::optional<QString> write(const QString& path, const Pieces& pieces, int mode = 0600);

// Makes a file that must not exist yet (nor a link in its place) and writes every byte of it, synced.
// On failure nothing is left at path and the result is the reason; errorCode, when given, gets the errno
// value (EEXIST: the name is taken).
std::optional<QString> createNew(const QString& path, const QByteArray& bytes, int mode = 0600,
                                 int* errorCode = nullptr);

// Makes a folder and its missing parents, each new one with mode (less the umask); the reason when that
// fails. A folder that exists is taken as it is, a link to one included.
std::optional<QString> makeFolders(const QByteArray& dir, int mode = 0700);

// Makes a folder of this user's own where it is missing (mode 0700, with its missing parents) and checks
// that it is one: a real folder, not a link to somewhere else, owned by this user. The reason when not.
std::optional<QString> privateFolder(const QString& path);

// Renames whatever stands at path to path + ".unreadable-" and the UTC time (then "-2", "-3"… when that
// name is taken), so a file that could not be used is kept, never overwritten. The new path; nothing when
// it cannot move.
std::optional<QString> moveAside(const QString& path, double secondsSince1970);

// Removes what writes of this program left in folder when they ended between writing their temporary
// file and putting it in place: regular files of this user named "." + name + ".tmp-" + process id + "-"
// + number whose process no longer runs. Nothing else is touched, and nothing is followed into. The number
// of files removed.
int removeLeftovers(const QString& folder);

// Test seam: when set, called before each system call of a write with the call's name ("open", "write",
// "fsync", "close", "rename"); a non-zero result makes that call fail with that errno value.
using FaultHook = std::function<int(const char* call)>;
void setFaultHook(FaultHook hook);

} // namespace VexilCore::DataFile
