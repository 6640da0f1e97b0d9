#include "ui/storage/NoteStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "support/FileFaults.h"
#include "ui/storage/FileBytes.h"
#include "ui/storage/QtPrinters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace VexilUI;
using Status = NoteStore::Status;

namespace {

const QString kReadOnlyMessage = QStringLiteral("Couldn't read this sheet, so edits won't be saved");

class NoteStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
    QString path(const QString& rel = QStringLiteral("pages/sheet.txt")) const { return tmp.filePath(rel); }
    // Records every status the store reports.
    void watch(NoteStore& store) {
        store.onStatus = [this](const Status& s) { reported.append(s); };
    }

    QTemporaryDir tmp;
    QList<Status> reported;
};

} // namespace

TEST_F(NoteStoreTest, MissingFileLoadsEmptyAndIsCreatedWithItsFoldersOnFirstSave) {
    const QString file = path(QStringLiteral("a/b/c/sheet.txt"));
    NoteStore store(file);
    watch(store);
    EXPECT_EQ(store.load(), QString());
    EXPECT_EQ(store.status(), Status::saved());
    EXPECT_EQ(store.statusText(), QStringLiteral("Saved"));

    const QString text = QStringLiteral("1 + 1\n\u20AC5 to usd \U0001F600");
    store.textDidChange(text);
    EXPECT_EQ(store.status(), Status::edited());
    EXPECT_EQ(store.statusText(), QStringLiteral("Edited"));
    EXPECT_TRUE(store.isSaveScheduled());
    EXPECT_FALSE(QFile::exists(file));

    store.flush();
    EXPECT_FALSE(store.isSaveScheduled());
    EXPECT_EQ(store.pending(), std::nullopt);
    EXPECT_EQ(readBytes(file), text.toUtf8());
    EXPECT_EQ(reported, (QList<Status>{Status::edited(), Status::saved()}));
    EXPECT_EQ(NoteStore(file).load(), text);
}

TEST_F(NoteStoreTest, StatusIsReportedOnlyWhenItChanges) {
    NoteStore store(path());
    watch(store);
    store.flush(); // nothing pending: no write, no status
    EXPECT_FALSE(QFile::exists(path()));
    store.textDidChange(QStringLiteral("a"));
    store.textDidChange(QStringLiteral("ab"));
    store.textDidChange(QStringLiteral("abc"));
    EXPECT_EQ(reported.size(), 1);
    store.flush();
    store.flush();
    EXPECT_EQ(reported, (QList<Status>{Status::edited(), Status::saved()}));
    EXPECT_EQ(readBytes(path()), QByteArray("abc"));

    EXPECT_EQ(Status::failed(QStringLiteral("x")), Status::failed(QStringLiteral("x")));
    EXPECT_NE(Status::failed(QStringLiteral("x")), Status::failed(QStringLiteral("y")));
    EXPECT_NE(Status::failed(QStringLiteral("x")), Status::readOnly(QStringLiteral("x")));
}

TEST_F(NoteStoreTest, UnreadableFileMakesTheStoreReadOnlyForGood) {
    struct Fixture {
        const char* name;
        std::function<void(const QString&)> make;
        QString reason;
        QString readable; // what load() still gives
    };
    const QList<Fixture> fixtures = {
        {"invalid UTF-8", [](const QString& p) { writeBytes(p, QByteArray("total 5\n\xff\xfe kg\n")); },
         QStringLiteral("Not valid UTF-8 text"), QStringLiteral("total 5\n\uFFFD\uFFFD kg\n")},
        {"truncated sequence", [](const QString& p) { writeBytes(p, QByteArray("caf\xc3")); },
         QStringLiteral("Not valid UTF-8 text"), QStringLiteral("caf\uFFFD")},
        {"a directory at the path", [](const QString& p) { QDir().mkpath(p); },
         QStringLiteral("Not a regular file (a folder)"), QString()},
    };
    int n = 0;
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        const QString file = path(QStringLiteral("pages/s%1.txt").arg(++n));
        f.make(file);
        const QByteArray before = readBytes(file);
        NoteStore store(file);
        reported.clear();
        watch(store);
        const QString message = kReadOnlyMessage + QStringLiteral(": ") + f.reason;
        EXPECT_EQ(store.load(), f.readable);
        EXPECT_EQ(store.status(), Status::readOnly(message));
        EXPECT_EQ(store.statusText(), message);
        store.textDidChange(QStringLiteral("overwrite"));
        EXPECT_FALSE(store.isSaveScheduled());
        EXPECT_EQ(store.pending(), std::nullopt);
        store.flush();
        EXPECT_EQ(store.status(), Status::readOnly(message));
        EXPECT_EQ(readBytes(file), before);
        EXPECT_EQ(reported.size(), 1);
    }
}

TEST_F(NoteStoreTest, ByteOrderMarkIsDroppedAndTheRestKept) {
    writeBytes(path(), QByteArray("\xEF\xBB\xBFr\xC3\xA9sum\xC3\xA9"));
    NoteStore store(path());
    EXPECT_EQ(store.load(), QStringLiteral("r\u00E9sum\u00E9"));
    EXPECT_EQ(store.status(), Status::saved());
}

// A file written back after an edit keeps its line ends (the first one decides for a file that mixes
// them) and its byte-order mark; the editor sees lines ending in "\n" whatever the file writes.
TEST_F(NoteStoreTest, AnEditedFileKeepsItsLineEndsAndByteOrderMark) {
    struct Case {
        const char* name;
        QByteArray file;
        QString shown;
        QByteArray saved; // after "x" is typed at the end
    };
    const QByteArray mark = "\xEF\xBB\xBF";
    const Case cases[] = {
        {"LF", "a\nb\n", QStringLiteral("a\nb\n"), "a\nb\nx"},
        {"CRLF", "a\r\n2 + 2\r\n", QStringLiteral("a\n2 + 2\n"), "a\r\n2 + 2\r\nx"},
        {"CR", "a\rb\r", QStringLiteral("a\nb\n"), "a\rb\rx"},
        {"mixed, CRLF first", "a\r\nb\nc\rd", QStringLiteral("a\nb\nc\nd"), "a\r\nb\r\nc\r\ndx"},
        {"mixed, CR first", "a\rb\r\nc\n", QStringLiteral("a\nb\nc\n"), "a\rb\rc\rx"},
        {"mark", mark + "r\xC3\xA9sum\xC3\xA9\n", QStringLiteral("r\u00E9sum\u00E9\n"),
         mark + "r\xC3\xA9sum\xC3\xA9\nx"},
        {"mark and CRLF", mark + "1\r\n2", QStringLiteral("1\n2"), mark + "1\r\n2x"},
        {"only a mark", mark, QString(), mark + "x"},
        {"empty", "", QString(), "x"},
        // Kept as they are: no final line end, tabs, NUL bytes, U+2028 and other controls.
        {"no line end, tab, NUL", QByteArray("a\tb\0c", 5), QString::fromUtf8("a\tb\0c", 5),
         QByteArray("a\tb\0cx", 6)},
        {"U+2028 and controls",
         "a\xE2\x80\xA8"
         "b\x01\x1b\x0c\r\n",
         QStringLiteral("a\u2028b\x01\x1b\x0c\n"),
         "a\xE2\x80\xA8"
         "b\x01\x1b\x0c\r\nx"},
    };
    // A long sheet is written in pieces: with one to three characters before lines of a surrogate pair
    // and a line end, some pair straddles where a piece would end, whatever its length.
    std::vector<Case> all(std::begin(cases), std::end(cases));
    for (const char* lead : {"a", "ab", "abc"}) {
        QByteArray file = mark + lead, saved = file;
        QString shown = QString::fromLatin1(lead);
        for (int i = 0; i < 60000; ++i) {
            file += "\xF0\x9F\x98\x80\r\n";
            shown += QStringLiteral("\U0001F600\n");
        }
        all.push_back({"long, pairs across pieces", file, shown, file + "x"});
    }
    int n = 0;
    for (const Case& c : all) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(c.file.left(6).toHex().constData());
        const QString file = path(QStringLiteral("pages/s%1.txt").arg(++n));
        writeBytes(file, c.file);
        NoteStore store(file);
        const QString shown = store.load();
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(store.status(), Status::saved());
        store.textDidChange(shown + u'x');
        store.flush();
        EXPECT_EQ(store.status(), Status::saved());
        EXPECT_EQ(readBytes(file), c.saved);
    }
}

// A character the editor takes for its own line end would be written back as one: such a file opens
// read-only, says which character, and is never written.
TEST_F(NoteStoreTest, AFileWithTheEditorsOwnSeparatorOpensReadOnlyAndUntouched) {
    const struct {
        const char* code;
        QByteArray bytes;
    } cases[] = {
        {"U+2029", "1 + 1\r\nrent \xE2\x80\xA9 450\r\nsum\r\n"},
        {"U+FDD0", "a\n\xEF\xB7\x90"
                   "b\n"},
        {"U+FDD1", "\xEF\xBB\xBF"
                   "a \xEF\xB7\x91 b \xE2\x80\xA9"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const QString file = path(QStringLiteral("pages/sep%1.txt").arg(++n));
        writeBytes(file, c.bytes);
        NoteStore store(file);
        reported.clear();
        watch(store);
        const QString shown = store.load();
        EXPECT_FALSE(shown.isEmpty());
        const QString message =
            QStringLiteral("This sheet holds the character %1, which the editor keeps for its "
                           "own use, so edits won't be saved")
                .arg(QString::fromLatin1(c.code));
        EXPECT_EQ(store.status(), Status::readOnly(message));
        EXPECT_EQ(store.statusText(), message);
        store.textDidChange(shown + u'x');
        EXPECT_FALSE(store.isSaveScheduled());
        store.flush();
        EXPECT_EQ(readBytes(file), c.bytes);
        EXPECT_EQ(reported.size(), 1);
    }
}

// A file the user took the right to write away opens read-only, shown whole, and no edit replaces it; one
// the user may write is saved as usual, keeping its mode.
TEST_F(NoteStoreTest, AFileTheUserMayNotWriteOpensReadOnlyAndStaysAsItIs) {
    const struct {
        mode_t mode;
        bool readOnly;
    } cases[] = {{0444, true}, {0400, true}, {0555, true}, {0640, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const QString file = path(QStringLiteral("pages/mode%1.txt").arg(c.mode, 0, 8));
        writeBytes(file, "rent = $900\n");
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), c.mode), 0);
        NoteStore store(file);
        EXPECT_EQ(store.load(), QStringLiteral("rent = $900\n"));
        store.textDidChange(QStringLiteral("rent = $950\n"));
        store.flush();
        if (c.readOnly) {
            EXPECT_EQ(store.status(), Status::readOnly(QStringLiteral(
                                          "This sheet's file is read-only, so edits won't be saved")));
            EXPECT_EQ(readBytes(file), QByteArray("rent = $900\n"));
        } else {
            EXPECT_EQ(store.status(), Status::saved());
            EXPECT_EQ(readBytes(file), QByteArray("rent = $950\n"));
        }
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
}

TEST_F(NoteStoreTest, FailedWriteKeepsTheTextAndRetriesOnTheNextFlush) {
    struct Fixture {
        const char* name;
        QString file;
        std::function<void()> block;   // makes the write fail, even for root
        std::function<void()> unblock; // removes the cause
    };
    const QString blocker = path(QStringLiteral("blocker"));
    const QString dirAtFile = path(QStringLiteral("d/sheet.txt"));
    const QList<Fixture> fixtures = {
        {"a file where the folder should be", path(QStringLiteral("blocker/pages/sheet.txt")),
         [&] { writeBytes(blocker, "x"); }, [&] { QFile::remove(blocker); }},
        {"a folder where the file should be", dirAtFile,
         [&] { QDir().mkpath(dirAtFile + QStringLiteral("/inner")); },
         [&] { QDir(dirAtFile).removeRecursively(); }},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        f.block();
        NoteStore store(f.file);
        reported.clear();
        watch(store);
        store.textDidChange(QStringLiteral("keep me"));
        store.flush();
        ASSERT_EQ(store.status().kind, Status::Failed);
        EXPECT_TRUE(store.statusText().startsWith(QStringLiteral("Not saved: ")))
            << store.statusText().toStdString();
        EXPECT_GT(store.statusText().size(), 11);
        EXPECT_EQ(store.pending(), QStringLiteral("keep me"));
        // Switching away and back must show the unsaved text, not the file on disk.
        EXPECT_EQ(store.load(), QStringLiteral("keep me"));

        f.unblock();
        store.flush();
        EXPECT_EQ(store.status(), Status::saved());
        EXPECT_EQ(store.pending(), std::nullopt);
        EXPECT_EQ(readBytes(f.file), QByteArray("keep me"));
        ASSERT_EQ(reported.size(), 3);
        EXPECT_EQ(reported[0], Status::edited());
        EXPECT_EQ(reported[1].kind, Status::Failed);
        EXPECT_EQ(reported[2], Status::saved());
    }
}

TEST_F(NoteStoreTest, FolderItsUserMayNotWriteFailsWithTheReason) {
    if (FileFaults::rerunAsOrdinaryUser()) return;
    const QString folder = path(QStringLiteral("locked"));
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    NoteStore store(folder + QStringLiteral("/sheet.txt"));
    EXPECT_EQ(store.load(), QString());
    store.textDidChange(QStringLiteral("x"));
    store.flush();
    EXPECT_EQ(store.statusText(), QStringLiteral("Not saved: Permission denied"));
    EXPECT_EQ(store.pending(), QStringLiteral("x"));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(NoteStoreTest, EditsAreSavedOnceAfterTheDelay) {
    NoteStore store(path());
    watch(store);
    EXPECT_EQ(store.saveDelay(), 0.5);
    store.setSaveDelay(0.05);
    store.textDidChange(QStringLiteral("1"));
    store.textDidChange(QStringLiteral("12"));
    store.textDidChange(QStringLiteral("123"));
    EXPECT_TRUE(store.isSaveScheduled());
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return store.status() == Status::saved(); }, 10000));
    EXPECT_EQ(readBytes(path()), QByteArray("123"));
    EXPECT_EQ(reported, (QList<Status>{Status::edited(), Status::saved()}));
    EXPECT_FALSE(store.isSaveScheduled());
}

TEST_F(NoteStoreTest, LongDelayDoesNotSaveEarly) {
    NoteStore store(path());
    store.setSaveDelay(60);
    store.textDidChange(QStringLiteral("later"));
    QTest::qWait(50);
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_EQ(store.status(), Status::edited());
}

TEST_F(NoteStoreTest, ScheduledSaveDiesWithTheStore) {
    {
        NoteStore store(path());
        store.setSaveDelay(0.01);
        store.textDidChange(QStringLiteral("never written"));
    }
    QTest::qWait(100);
    EXPECT_FALSE(QFile::exists(path()));
}

// Text given by its source is read when it is saved or asked for, and held once the source is
// about to go; a failed save keeps reading the source.
TEST_F(NoteStoreTest, TextFromASourceIsReadWhenSavedAndHeldWhenKept) {
    const QString file = path();
    NoteStore store(file);
    store.load();
    QString editor = QStringLiteral("1 + 1");
    store.textDidChange([&editor] { return editor; });
    editor += QStringLiteral("\n2 * 3");
    EXPECT_EQ(store.pending(), editor);
    store.flush();
    EXPECT_EQ(readBytes(file), QByteArray("1 + 1\n2 * 3"));
    EXPECT_EQ(store.pending(), std::nullopt);

    store.textDidChange([&editor] { return editor; });
    editor = QStringLiteral("kept");
    store.keepPending();
    editor = QStringLiteral("gone");
    EXPECT_EQ(store.pending(), QStringLiteral("kept"));
    EXPECT_EQ(store.load(), QStringLiteral("kept"));
    store.flush();
    EXPECT_EQ(readBytes(file), QByteArray("kept"));
}

namespace {

// Holds the save thread's write before the given call until released, so a test can act while a save is
// under way.
class HeldWrite {
public:
    explicit HeldWrite(const char* call, int error = 0) : m_call(call), m_error(error) {
        VexilCore::DataFile::setFaultHook([this](const char* name) {
            if (std::strcmp(name, m_call) != 0) return 0;
            m_reached = true;
            while (!m_released)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return m_error;
        });
    }
    ~HeldWrite() {
        release();
        VexilCore::DataFile::setFaultHook(nullptr);
    }
    bool waitUntilReached() {
        return QTest::qWaitFor([this] { return m_reached.load(); }, 10000);
    }
    void release() { m_released = true; }
    // Releases the write from another thread after ms, while this one waits in a call.
    std::thread releaseAfter(int ms) {
        return std::thread([this, ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            release();
        });
    }

private:
    const char* m_call;
    int m_error;
    std::atomic<bool> m_reached{false};
    std::atomic<bool> m_released{false};
};

} // namespace

// A save written on its thread writes the text as it was when the save began, says "Saved" only once that
// is on disk and nothing was typed since, and a text typed meanwhile follows in a save of its own.
TEST_F(NoteStoreTest, SaveUnderWayWritesItsOwnTextAndSaysSavedOnlyWhenNothingCameSince) {
    const QString file = path();
    NoteStore store(file);
    store.load();
    watch(store);
    QString editor = QStringLiteral("first");
    store.textDidChange([&editor] { return editor; });
    {
        HeldWrite held("rename");
        store.saveInBackground();
        ASSERT_TRUE(held.waitUntilReached());
        EXPECT_TRUE(store.isSaving());
        editor = QStringLiteral("second");
        store.textDidChange([&editor] { return editor; });
        EXPECT_EQ(store.status(), Status::edited());
        EXPECT_FALSE(QFile::exists(file)); // held before its rename
        held.release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !store.isSaving(); }, 10000));
    }
    EXPECT_EQ(readBytes(file), QByteArray("first"));
    EXPECT_EQ(store.status(), Status::edited()); // "second" is not on disk yet
    EXPECT_EQ(store.pending(), QStringLiteral("second"));
    EXPECT_TRUE(store.isSaveScheduled());
    store.setSaveDelay(0.01);
    store.textDidChange([&editor] { return editor; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.status() == Status::saved(); }, 10000));
    EXPECT_EQ(readBytes(file), QByteArray("second"));
    EXPECT_EQ(store.pending(), std::nullopt);
    EXPECT_EQ(reported, (QList<Status>{Status::edited(), Status::saved()}));
}

// A flush (a quit, a termination signal) waits for the save under way before it writes, and leaves none
// running after it: the older text never lands over the newer one.
TEST_F(NoteStoreTest, FlushWaitsForTheSaveUnderWay) {
    const QString file = path();
    NoteStore store(file);
    store.load();
    store.textDidChange(QStringLiteral("older"));
    {
        HeldWrite held("rename");
        store.saveInBackground();
        ASSERT_TRUE(held.waitUntilReached());
        store.textDidChange(QStringLiteral("newer"));
        store.saveInBackground(); // waits for the one under way, which the flush takes over
        std::thread releaser = held.releaseAfter(200);
        store.flush();
        releaser.join();
        EXPECT_FALSE(store.isSaving());
        EXPECT_EQ(store.status(), Status::saved());
        EXPECT_EQ(readBytes(file), QByteArray("newer"));
    }
    QTest::qWait(50); // the save thread's late word changes nothing
    EXPECT_EQ(readBytes(file), QByteArray("newer"));
    EXPECT_EQ(store.status(), Status::saved());
}

// A save that fails on its thread is shown as one made on the window's, keeps the text and the old file,
// and is tried again.
TEST_F(NoteStoreTest, FailedSaveOnItsThreadIsShownAndTriedAgain) {
    const QString file = path();
    writeBytes(file, "on disk");
    NoteStore store(file);
    store.load();
    watch(store);
    store.textDidChange(QStringLiteral("typed"));
    {
        HeldWrite held("write", ENOSPC);
        held.release();
        store.saveInBackground();
        ASSERT_TRUE(QTest::qWaitFor([&] { return store.status().kind == Status::Failed; }, 10000));
    }
    EXPECT_EQ(store.statusText(), QStringLiteral("Not saved: No space left on device"));
    EXPECT_EQ(store.pending(), QStringLiteral("typed"));
    EXPECT_EQ(readBytes(file), QByteArray("on disk"));
    EXPECT_EQ(QDir(QFileInfo(file).path()).entryList(QDir::Files), QStringList{QStringLiteral("sheet.txt")});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return store.status() == Status::saved(); }, NoteStore::kRetryMs + 10000));
    EXPECT_EQ(readBytes(file), QByteArray("typed"));
}
