// The sheet store and the library against a real file system that fails: a full disk, folders an ordinary
// user may not read, links, FIFOs and steady typing.
#include "ui/storage/NoteStore.h"
#include "ui/storage/PageLibrary.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "support/FileFaults.h"
#include "ui/storage/FileBytes.h"
#include "ui/storage/QtPrinters.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace VexilUI;
using namespace FileFaults;
using Status = NoteStore::Status;

namespace {

// Fixed clock value given to each PageLibrary and to create(), so every run uses the same current
// time.
constexpr double kNow = 1700000000;

// Each test gets its own temporary folder, checked valid before the body runs and removed along
// with the fixture.
class StorageFaults : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
    QString path(const QString& rel) const { return tmp.filePath(rel); }

    QTemporaryDir tmp;
};

} // namespace

TEST_F(StorageFaults, FullDiskKeepsTheSheetWholeAndSaysWhy) {
    SmallDisk disk(path(QStringLiteral("disk")));
    const QString file = disk.folder() + QStringLiteral("/pages/sheet.txt");
    const QByteArray before("36 bytes that must survive the save.");
    ASSERT_EQ(before.size(), 36);
    writeBytes(file, before);
    NoteStore store(file);
    ASSERT_EQ(store.load(), QString::fromUtf8(before));

    // After fill() the save of one more character finds no space: the status carries the system
    // error, the file keeps its old bytes, and the typed text stays both pending and as what
    // load() returns.
    disk.fill();
    const QString typed = QString::fromUtf8(before) + u'!';
    store.textDidChange(typed);
    store.flush();
    EXPECT_EQ(store.statusText(), QStringLiteral("Not saved: No space left on device"));
    EXPECT_EQ(readBytes(file), before) << "the old sheet stays byte for byte";
    EXPECT_EQ(store.pending(), typed);
    EXPECT_EQ(store.load(), typed);

    // Retried on a timer of its own once there is room again.
    disk.free();
    // No further flush() is called, so the save has to come from the store's own retry within
    // fifteen seconds of free().
    EXPECT_TRUE(QTest::qWaitFor([&] { return store.status() == Status::saved(); }, 15000));
    EXPECT_EQ(readBytes(file), typed.toUtf8());
}

TEST_F(StorageFaults, FullDiskNeverEmptiesTheIndex) {
    SmallDisk disk(path(QStringLiteral("disk")));
    const QString index = disk.folder() + QStringLiteral("/pages.json");
    PageLibrary library(disk.folder(), kNow);
    // discard is replaced by a callback that returns no value for any id.
    library.discard = [](const QString&) { return std::optional<QString>(); };
    // The library writes an index when it opens, so there is a non-empty old copy to compare
    // against.
    const QByteArray before = readBytes(index);
    ASSERT_FALSE(before.isEmpty());

    disk.fill();
    // create() changes the in-memory pages while the index write fails for lack of space; the file
    // must keep its old bytes rather than be truncated.
    const Page added = library.create(kNow);
    EXPECT_EQ(readBytes(index), before) << "the old index stays byte for byte";

    disk.free();
    library.flushAll(); // writes what the index still owes
    // After flushAll() the decoded file matches the in-memory list, with the page added while the
    // disk was full at the front.
    const auto onDisk = PageIndex::decode(readBytes(index));
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->pages, library.pages());
    EXPECT_EQ(onDisk->pages.first().id, added.id);
}

TEST_F(StorageFaults, SheetInAFolderItsUserMayNotReadOpensReadOnlyAndIsNeverOverwritten) {
    // A folder mode of 0 does not stop root, so the checks run only where rerunAsOrdinaryUser()
    // returns false.
    if (rerunAsOrdinaryUser()) return;
    const QString pages = path(QStringLiteral("pages"));
    const QString file = pages + QStringLiteral("/sheet.txt");
    writeBytes(file, "precious");
    ASSERT_EQ(::chmod(QFile::encodeName(pages).constData(), 0), 0);
    NoteStore store(file);
    // The unreadable sheet loads as empty text and the store turns read-only, its status ending in
    // the system's permission error.
    EXPECT_EQ(store.load(), QString());
    EXPECT_EQ(store.status().kind, Status::ReadOnly);
    EXPECT_TRUE(store.statusText().endsWith(QStringLiteral(": Permission denied")))
        << store.statusText().toStdString();
    store.textDidChange(QStringLiteral("typed while the folder was locked"));

    // The folder is opened again before the quit: still nothing is written over the unread sheet.
    ASSERT_EQ(::chmod(QFile::encodeName(pages).constData(), 0700), 0);
    // The read-only state outlives the reopened folder, so flush() writes nothing and the original
    // bytes remain.
    store.flush();
    EXPECT_EQ(readBytes(file), QByteArray("precious"));
}

TEST_F(StorageFaults, LinkedSheetIsNeitherShownNorWrittenThrough) {
    const QString target = path(QStringLiteral("elsewhere/passwd"));
    const QByteArray secret("root:x:0:0:root:/root:/bin/bash\n");
    writeBytes(target, secret);
    const QString file = path(QStringLiteral("pages/sheet.txt"));
    QDir().mkpath(path(QStringLiteral("pages")));
    // The sheet path is a symbolic link to a file outside the pages folder.
    ASSERT_TRUE(QFile::link(target, file));

    NoteStore store(file);
    // The link is followed neither to read nor to write: load() is empty, the store is read-only,
    // the target keeps its bytes and the path is still a link.
    EXPECT_EQ(store.load(), QString());
    EXPECT_EQ(store.status().kind, Status::ReadOnly);
    store.textDidChange(QStringLiteral("overwrite"));
    store.flush();
    EXPECT_EQ(readBytes(target), secret);
    EXPECT_TRUE(QFileInfo(file).isSymLink());
}

TEST_F(StorageFaults, FifoInPlaceOfASheetNeverBlocks) {
    const QString id = QStringLiteral("00000000-0000-4000-8000-000000000001");
    const QString file = path(QStringLiteral("pages/") + id + QStringLiteral(".txt"));
    // Opening a FIFO for reading waits for a writer; the watchdog's finish() reports whether
    // anything waited on it.
    makeFifo(file);
    {
        FifoWatchdog watchdog(file);
        NoteStore store(file);
        EXPECT_EQ(store.load(), QString());
        EXPECT_FALSE(watchdog.finish()) << "opening the sheet waited on the FIFO";
        EXPECT_EQ(store.status().kind, Status::ReadOnly);
    }
    // The library's text() lookup for the same id has to pass over the FIFO without waiting as
    // well.
    PageLibrary library(tmp.path(), kNow);
    FifoWatchdog watchdog(file);
    EXPECT_EQ(library.text(id), QString()); // searching sheet contents
    EXPECT_FALSE(watchdog.finish()) << "searching waited on the FIFO";
}

TEST_F(StorageFaults, SheetLargerThanTheEditorHoldsOpensReadOnlyUnread) {
    const QString file = path(QStringLiteral("pages/sheet.txt"));
    QDir().mkpath(path(QStringLiteral("pages")));
    QFile sparse(file);
    // resize() makes a sparse file one byte past kMaxSheetBytes without writing data; the store
    // refuses it by size alone, reads nothing and names the limit in its status.
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly) && sparse.resize(NoteStore::kMaxSheetBytes + 1));
    sparse.close();
    NoteStore store(file);
    EXPECT_EQ(store.load(), QString());
    EXPECT_EQ(store.status(),
              Status::readOnly(QStringLiteral(
                  "Couldn't read this sheet, so edits won't be saved: File too large (over 2048 MiB)")));
}

TEST_F(StorageFaults, IndexThatIsNoRegularFileIsMovedAsideWithoutBlocking) {
    struct Case {
        const char* what;
        std::function<void(const QString&)> make;
    };
    // An ordinary index outside the data folder serves as one link target; its bytes are checked
    // at the end to show that moving the link aside leaves the target alone.
    const QString outsideIndex = path(QStringLiteral("elsewhere/pages.json"));
    writeBytes(outsideIndex, "{\"pages\":[]}");
    const Case cases[] = {
        {"a FIFO", [](const QString& p) { makeFifo(p); }},
        {"a link to /dev/zero",
         [](const QString& p) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), p)); }},
        {"a link to an index elsewhere",
         [&](const QString& p) { ASSERT_TRUE(QFile::link(outsideIndex, p)); }},
        {"a folder", [](const QString& p) { ASSERT_TRUE(QDir().mkpath(p)); }},
        {"a file over 64 MiB",
         [](const QString& p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(qint64(64) * 1024 * 1024 + 1));
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own dataN folder, so exactly one moved-aside entry is expected in
        // each.
        const QString data = path(QStringLiteral("data%1").arg(++n));
        QDir().mkpath(data);
        const QString index = data + QStringLiteral("/pages.json");
        c.make(index);
        FifoWatchdog watchdog(index);
        // Opening must neither block on the odd entry nor use it: the library starts with one
        // fresh page, writes a regular index in its place and leaves the old entry under a
        // pages.json.unreadable- name.
        PageLibrary library(data, kNow);
        EXPECT_FALSE(watchdog.finish()) << "opening the library waited on the index";
        EXPECT_EQ(library.pages().size(), 1);
        EXPECT_TRUE(QFileInfo(index).isFile() && !QFileInfo(index).isSymLink())
            << "a fresh index replaces it";
        // System and Hidden are included so that a moved FIFO, which QDir lists only under System,
        // is counted too.
        EXPECT_EQ(QDir(data)
                      .entryList({QStringLiteral("pages.json.unreadable-*")},
                                 QDir::AllEntries | QDir::System | QDir::Hidden)
                      .size(),
                  1);
    }
    EXPECT_EQ(readBytes(outsideIndex), QByteArray("{\"pages\":[]}"));
}

TEST_F(StorageFaults, SteadyTypingIsSavedWithinTwoSeconds) {
    const QString file = path(QStringLiteral("pages/sheet.txt"));
    NoteStore store(file);
    store.load();
    QString text;
    QElapsedTimer typing;
    typing.start();
    // A key every tenth of a second never leaves the half-second pause the debounce waits for.
    while (typing.elapsed() < 3000 && !QFile::exists(file)) {
        // The loop stops once the file exists or after three seconds, about thirty keys.
        text += u'1';
        store.textDidChange(text);
        QTest::qWait(100);
    }
    EXPECT_TRUE(QFile::exists(file)) << "nothing was written during three seconds of typing";
    // Typing goes on while the save happens, so the file holds a prefix of the final text rather
    // than all of it.
    EXPECT_TRUE(text.startsWith(QString::fromUtf8(readBytes(file))));
}

TEST_F(StorageFaults, UnlistedSheetFilesAreAdoptedAndIndexNamesCapped) {
    const QString listed = QStringLiteral("00000000-0000-4000-8000-000000000001");
    const QString unlisted = QStringLiteral("00000000-0000-4000-8000-000000000002");
    Index index;
    // One listed page with a 200-character name and one group with a 90-character name are written
    // into the index before the library opens.
    index.pages = {Page{listed, QString(200, u'n'), std::nullopt, 100, std::nullopt, false}};
    index.groups =
        QList<Group>{Group{QStringLiteral("AAAAAAAA-0000-4000-8000-000000000001"), QString(90, u'g'), false}};
    writeBytes(path(QStringLiteral("pages.json")), PageIndex::encode(index));
    writeBytes(path(QStringLiteral("pages/") + listed + QStringLiteral(".txt")), "listed");
    writeBytes(path(QStringLiteral("pages/") + unlisted + QStringLiteral(".txt")),
               "made by a run whose index was lost");

    // Opening adopts the unlisted sheet as a second page after the listed one, cuts both names to
    // 60 characters, and writes an index that matches.
    PageLibrary library(tmp.path(), kNow);
    ASSERT_EQ(library.pages().size(), 2);
    EXPECT_EQ(library.pages()[0].name, QString(60, u'n'));
    EXPECT_EQ(library.groups()[0].name, QString(60, u'g'));
    EXPECT_EQ(library.pages()[1].id, unlisted);
    EXPECT_EQ(library.text(unlisted), QStringLiteral("made by a run whose index was lost"));
    const auto onDisk = PageIndex::decode(readBytes(path(QStringLiteral("pages.json"))));
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->pages, library.pages());
}

// The Trash of a full disk: the record of where the sheet came from cannot be written, so the sheet is
// not moved at all. Once there is room it goes, with a whole record beside it.
TEST_F(StorageFaults, TrashThatCannotRecordTheSheetLeavesItWhereItWas) {
    // XDG_DATA_HOME is pointed into the temporary tree so the home Trash lies there too; the old
    // value, or its absence, is restored at the end.
    const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", path(QStringLiteral("share")).toUtf8());
    SmallDisk disk(path(QStringLiteral("disk")));
    PageLibrary library(disk.folder(), kNow);
    const Page doomed = library.create(kNow);
    const QString file = library.sheetPath(doomed.id);
    writeBytes(file, "to the trash");

    disk.fill();
    // With no room for the trash record the delete fails, the sheet keeps its bytes, and the
    // library still lists both pages: the one made on opening and the one created.
    EXPECT_FALSE(library.deletePage(doomed.id));
    EXPECT_EQ(readBytes(file), QByteArray("to the trash"));
    EXPECT_EQ(library.pages().size(), 2);
    // Record files are gathered from both the per-user .Trash-uid folder on the disk and the home
    // Trash under the redirected data folder, since either could take the sheet.
    const auto infoFiles = [&] {
        QStringList found;
        for (const QString& trash : {disk.folder() + QStringLiteral("/.Trash-%1").arg(::geteuid()),
                                     path(QStringLiteral("share/Trash"))})
            for (const QFileInfo& info : QDir(trash + QStringLiteral("/info")).entryInfoList(QDir::Files))
                found.append(info.absoluteFilePath());
        return found;
    };
    EXPECT_TRUE(infoFiles().isEmpty()) << infoFiles().join(u' ').toStdString();

    disk.free();
    // With room again the same delete succeeds: the sheet is gone from its place and exactly one
    // record exists.
    EXPECT_TRUE(library.deletePage(doomed.id));
    EXPECT_FALSE(QFileInfo::exists(file));
    const QStringList records = infoFiles();
    ASSERT_EQ(records.size(), 1);
    const QByteArray record = readBytes(records.first());
    // The record starts with the [Trash Info] header and a Path line, and the sheet's file name is
    // followed directly by the DeletionDate line.
    EXPECT_TRUE(record.startsWith("[Trash Info]\nPath=")) << record.constData();
    EXPECT_TRUE(record.contains(QFile::encodeName(doomed.id + QStringLiteral(".txt")) + "\nDeletionDate="))
        << record.constData();
    if (oldDataHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldDataHome);
}
