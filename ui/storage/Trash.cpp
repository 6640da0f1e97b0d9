#include "ui/storage/Trash.h"

#include "core/values/DataFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace VexilUI::Trash {

namespace {

QString systemError(int code) {
    return qt_error_string(code);
}

bool statPath(const QString& path, struct stat& st, bool follow = true) {
    const QByteArray name = QFile::encodeName(path);
    return (follow ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st)) == 0;
}

// A folder of the trash: made with 0700 when missing; a link, or a folder of another user, is refused.
std::optional<QString> privateFolder(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) return systemError(errno);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) return systemError(errno);
    if (!S_ISDIR(st.st_mode)) return QStringLiteral("The Trash folder is not a plain folder");
    if (st.st_uid != ::geteuid()) return QStringLiteral("The Trash folder belongs to another user");
    return std::nullopt;
}

// The nearest folder at or above path that exists.
QString nearestExisting(QString path) {
    struct stat st {};
    while (!statPath(path, st)) {
        const QString up = QFileInfo(path).absolutePath();
        if (up == path) break;
        path = up;
    }
    return path;
}

// The top folder of the disk that holds folder: the highest ancestor on the same device.
QString topOfDisk(const QString& folder, dev_t device) {
    QString top = folder;
    for (;;) {
        const QString up = QFileInfo(top).absolutePath();
        struct stat st {};
        if (up == top || !statPath(up, st) || st.st_dev != device) return top;
        top = up;
    }
}

struct Place {
    QString trash; // holds "files" and "info"
    QString top;   // set for a trash at the top of a disk: paths are recorded relative to it
};

std::optional<QString> findTrash(const QString& folder, dev_t device, Place& place) {
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    struct stat st {};
    if (!dataHome.isEmpty() && statPath(nearestExisting(dataHome), st) && st.st_dev == device) {
        if (VexilCore::DataFile::makeFolders(QFile::encodeName(dataHome)))
            return QStringLiteral("The Trash folder could not be made");
        place.trash = QDir(dataHome).filePath(QStringLiteral("Trash"));
        return privateFolder(place.trash);
    }
    place.top = topOfDisk(folder, device);
    const QString uid = QString::number(::geteuid());
    // A shared ".Trash" counts only when it is a real folder with the sticky bit.
    const QString shared = QDir(place.top).filePath(QStringLiteral(".Trash"));
    if (statPath(shared, st, false) && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        place.trash = QDir(shared).filePath(uid);
        if (!privateFolder(place.trash)) return std::nullopt; // usable; else the user's own below
    }
    place.trash = QDir(place.top).filePath(QStringLiteral(".Trash-") + uid);
    return privateFolder(place.trash);
}

} // namespace

std::optional<QString> moveToTrash(const QString& path) {
    const QFileInfo info(path);
    struct stat st {};
    if (!statPath(path, st, false)) return systemError(errno);
    const QString folder = info.dir().canonicalPath();
    const QString absolute = QDir(folder).filePath(info.fileName());
    Place place;
    if (auto error = findTrash(folder, st.st_dev, place)) return error;
    const QDir trash(place.trash);
    for (const QString& sub : {QStringLiteral("files"), QStringLiteral("info")}) {
        if (auto error = privateFolder(trash.filePath(sub))) return error;
    }

    const QString recorded = place.top.isEmpty() ? absolute : QDir(place.top).relativeFilePath(absolute);
    const QByteArray record =
        "[Trash Info]\nPath=" + QUrl::toPercentEncoding(recorded, "/") + "\nDeletionDate=" +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + '\n';
    const QString stem = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    for (int n = 1; n < 10000; ++n) {
        const QString name = n == 1 ? info.fileName() : stem + u'.' + QString::number(n) + suffix;
        const QString target = trash.filePath(QStringLiteral("files/") + name);
        if (statPath(target, st, false)) continue;
        const QString infoPath =
            trash.filePath(QStringLiteral("info/") + name + QStringLiteral(".trashinfo"));
        int code = 0;
        // The name is claimed by its record, which must be whole before the file moves: a record cut
        // short by a full disk would leave a file no Trash can put back.
        if (auto error = VexilCore::DataFile::createNew(infoPath, record, 0600, &code)) {
            if (code == EEXIST) continue;
            return error;
        }
        if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0) {
            const int why = errno;
            QFile::remove(infoPath);
            return systemError(why);
        }
        return std::nullopt;
    }
    return QStringLiteral("The Trash has no free name for the file");
}

} // namespace VexilUI::Trash
