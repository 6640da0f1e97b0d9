// The real program on a real X server, where its data is at risk: a folder held by a program elsewhere,
// a termination signal with nowhere to keep the text, one that comes while typed keys still wait or while
// a long sheet is being saved, a kill at any moment, a full disk and a folder that cannot be written.
#include "DesktopFixture.h"
#include "SmallDisk.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kSheet = QStringLiteral("11111111-1111-4111-8111-111111111111");

// Short lines of sums to the given number of bytes or a little more, the last without a line end.
QString sheetOfBytes(qsizetype bytes) {
    QString text;
    text.reserve(bytes + 16);
    for (int i = 0; text.size() < bytes; ++i)
        text += QString::number(i % 997) + QStringLiteral(" + 1\n");
    text.chop(1);
    return text;
}

class DataSafetyDesktop : public DesktopFixture {
protected:
    QString pagesDir() const { return QDir(x.dataDir()).filePath(QStringLiteral("pages")); }

    // Whether the running program's temporary file stands beside the sheet: a write is under way. Those
    // of a program killed before are left out.
    bool saving() const {
        const QString pattern = QStringLiteral(".*.tmp-%1-*").arg(x.vexilPid());
        return !QDir(pagesDir()).entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System).isEmpty();
    }

    // Waits (at most ms) until a save is being written; answers whether one was seen.
    bool waitForSaveUnderWay(int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            if (saving()) return true;
            ::usleep(200);
        }
        return false;
    }

    // Pixels of the colour that marks what is not saved (the status row's message, the sheet's name in
    // the drawer); the sheets these tests use show no errors of their own.
    int unsavedMarks() {
        const QImage shot = x.screenshot();
        int count = 0;
        for (int yy = 0; yy < shot.height(); ++yy)
            for (int xx = 0; xx < shot.width(); ++xx) {
                const QColor c = shot.pixelColor(xx, yy);
                count += c.red() > 170 && c.red() - c.green() > 50 && c.red() - c.blue() > 50 &&
                         std::abs(c.green() - c.blue()) < 30;
            }
        return count;
    }
    bool waitForUnsavedMarks(bool shown) {
        return XSession::waitFor([&] { return (unsavedMarks() > 20) == shown; }, saveTimeoutMs);
    }

    // A short sheet open, its saves made to fail by block, a key typed: the failure is shown and the old
    // file stays whole; once unblock removes the cause the text is saved and the marks go.
    void expectFailureShownThenSaved(const std::function<void()>& block, const std::function<void()>& unblock,
                                     const char* step) {
        const QString text = sheetOfBytes(8'000);
        x.seed({{kSheet, QStringLiteral("Sheet 1"), text}}, {}, kSheet);
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_TRUE(waitForUnsavedMarks(false)) << shot("marks before");
        block();
        x.type(QStringLiteral("+5"));
        EXPECT_TRUE(waitForUnsavedMarks(true))
            << step << ": no failure shown (screenshot " << shot(step) << ")";
        EXPECT_EQ(x.sheetText(kSheet), text) << step << ": the old file stays whole";
        unblock();
        expectSheet(kSheet, text + QStringLiteral("+5"), step);
        EXPECT_TRUE(waitForUnsavedMarks(false))
            << step << ": the failure is still shown (screenshot " << shot("saved") << ")";
    }
};

// A folder made read-only for the life of the object: a read-only bind mount of it for root (whom modes
// do not stop), its mode for anyone else.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& folder) : m_folder(QFile::encodeName(folder)) {
        if (::geteuid() == 0) {
            m_mounted = ::mount(m_folder.constData(), m_folder.constData(), nullptr, MS_BIND, nullptr) == 0 &&
                        ::mount(nullptr, m_folder.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                                nullptr) == 0;
            m_ok = m_mounted;
        } else {
            m_ok = ::chmod(m_folder.constData(), 0555) == 0;
        }
    }
    ~ReadOnlyFolder() { undo(); }
    bool ok() const { return m_ok; }
    void undo() {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
        else if (m_ok)
            ::chmod(m_folder.constData(), 0755);
        m_mounted = m_ok = false;
    }

private:
    QByteArray m_folder;
    bool m_mounted = false;
    bool m_ok = false;
};

} // namespace

// A lock that its holder on another computer keeps fresh: the start names the host and the lock file, on
// standard error and in a dialog, and ends with a failure once the dialog is closed.
TEST_F(DataSafetyDesktop, AFolderHeldElsewhereIsNamedInADialog) {
    const QString lock = QDir(x.dataDir()).filePath(QStringLiteral(".vexil.lock"));
    {
        QFile file(lock);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("4242\nvexil\nfaraway-host\n");
    }
    ASSERT_TRUE(x.startVexil());
    QStringList dialogs;
    const bool shown = XSession::waitFor(
        [&] {
            dialogs = x.windowsNamed(QStringLiteral("^VEXIL$"));
            return !dialogs.isEmpty();
        },
        30'000);
    ASSERT_TRUE(shown) << "no dialog appeared:\n" << x.vexilOutput().toStdString();
    const QString said = x.vexilOutput();
    EXPECT_TRUE(said.contains(QStringLiteral("faraway-host"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QDir(x.dataDir()).canonicalPath() + QStringLiteral("/.vexil.lock")))
        << said.toStdString();
    // A dialog, not the notebook: no sheet list was read or written.
    EXPECT_FALSE(QFile::exists(x.indexPath()));
    ASSERT_TRUE(XSession::waitFor([&] { return x.activeWindow() == dialogs.first(); }, 15'000));
    x.keys({QStringLiteral("Return")});
    EXPECT_TRUE(x.waitForExit(15'000)) << "the dialog did not end the start";
    EXPECT_EQ(x.exitCode(), 1);
    QFile file(lock);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("4242\nvexil\nfaraway-host\n")) << "a held lock is left alone";
}

// With the data folder full and the state folder refused, a termination signal cannot keep the typed
// text anywhere: each sheet is said once, and the exit status says it failed.
TEST_F(DataSafetyDesktop, TermWithNowhereToKeepTheTextFailsAndSaysSoOnce) {
    if (::geteuid() != 0) GTEST_SKIP() << "a full disk needs a tmpfs, which only root can mount";
    SmallDisk disk(x.dataDir());
    ASSERT_TRUE(disk.mounted()) << "mounting a tmpfs as root failed: " << disk.error();
    // The state folder would be made below a file, which fails for root as for anyone.
    const QString notAFolder = x.scratchPath(QStringLiteral("not-a-folder"));
    {
        QFile file(notAFolder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    x.setEnvironment(QStringLiteral("XDG_STATE_HOME"), notAFolder + QStringLiteral("/state"));
    x.seed({{kSheet, QStringLiteral("Sheet 1"), QStringLiteral("start")}}, {}, kSheet);
    ASSERT_NO_FATAL_FAILURE(launch());
    disk.fill();
    x.type(QStringLiteral(" lost"));
    x.sendTerm();
    EXPECT_TRUE(x.waitForExit(30'000)) << "vexil did not end by itself after SIGTERM";
    EXPECT_NE(x.exitCode(), 0);
    const QString said = x.vexilOutput();
    EXPECT_EQ(said.count(QRegularExpression(QStringLiteral("could not be kept"))), 1) << said.toStdString();
    EXPECT_EQ(x.sheetText(kSheet).value_or("<none>").toStdString(), "start") << "the old file stays whole";
}

// Keys the window has been sent are typed into the sheet before the last save, even when a big sheet
// makes them wait when the signal comes.
TEST_F(DataSafetyDesktop, TermWhileTypedKeysWaitKeepsThemAll) {
    const QString text = bigSheet();
    x.seed({{kSheet, QStringLiteral("Sheet 1"), text}}, {}, kSheet);
    ASSERT_NO_FATAL_FAILURE(launch());
    // At the top every key moves every line below it: the keys come faster than the sheet takes them.
    x.keys({QStringLiteral("ctrl+Home")});
    const QString typed = QStringLiteral("typed while the sheet is busy ");
    x.type(typed);
    x.sendTerm();
    EXPECT_TRUE(x.waitForExit(60'000)) << "vexil did not end by itself after SIGTERM";
    const QString kept = x.sheetText(kSheet).value_or(QString());
    EXPECT_EQ(kept.left(typed.size() + 10).toStdString(), (typed + text.left(10)).toStdString());
}

// kill -9 at any moment, while a save is being written or not: the sheet's file is always whole, either
// the text before the last key or the text with it, and the next start goes on from there.
TEST_F(DataSafetyDesktop, KillAtAnyMomentLeavesTheSheetWhole) {
    constexpr int kRounds = 30;
    QString onDisk = sheetOfBytes(1'000'000);
    x.seed({{kSheet, QStringLiteral("Sheet 1"), onDisk}}, {}, kSheet);
    QRandomGenerator random(53);
    int duringWrite = 0, keyKept = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(launch());
        x.type(QStringLiteral("7")); // at the end, where the sheet opens
        // Every other round is killed as soon as a save is seen under way, the others at a moment from
        // before the save is due to well after it.
        if (round % 2 == 0) {
            duringWrite += waitForSaveUnderWay(3000);
        } else {
            const bool wasSaving = saving();
            ::usleep(useconds_t(random.bounded(900'000)));
            duringWrite += wasSaving || saving();
        }
        ::kill(pid_t(x.vexilPid()), SIGKILL);
        x.waitForExit(10'000);
        const QString now = x.sheetText(kSheet).value_or(QStringLiteral("<none>"));
        const bool kept = now == onDisk + u'7';
        ASSERT_TRUE(kept || now == onDisk)
            << "the file holds " << now.size() << " characters, ending \"" << escaped(now.right(20)) << "\"";
        keyKept += kept;
        onDisk = now;
    }
    std::cout << "kill -9: " << kRounds << " rounds, " << duringWrite << " with a save seen under way, "
              << keyKept << " with the last key on disk\n";
}

// A termination signal or a hang-up that comes while a 5 MB sheet's save is being written ends the
// program once the text is on disk, whole and with every key.
TEST_F(DataSafetyDesktop, TermOrHangUpDuringALongSheetsSaveKeepsEveryKey) {
    const QString text = sheetOfBytes(5'000'000);
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGHUP");
        x.seed({{kSheet, QStringLiteral("Sheet 1"), text}}, {}, kSheet);
        ASSERT_NO_FATAL_FAILURE(launch());
        x.type(QStringLiteral("9"));
        const bool seen = waitForSaveUnderWay(10'000);
        ::kill(pid_t(x.vexilPid()), signal);
        EXPECT_TRUE(x.waitForExit(60'000)) << "vexil did not end by itself";
        EXPECT_EQ(x.exitCode(), 0) << x.vexilOutput().toStdString();
        const QString kept = x.sheetText(kSheet).value_or(QString());
        EXPECT_TRUE(kept == text + u'9')
            << "the file holds " << kept.size() << " characters, ending \"" << escaped(kept.right(20)) << "\""
            << (seen ? "" : " (no save seen)");
        EXPECT_TRUE(QDir(x.dataDir()).entryList({QStringLiteral("recovery-*")}).isEmpty());
        std::cout << (signal == SIGTERM ? "SIGTERM" : "SIGHUP")
                  << (seen ? " came while a save was written\n" : " came with no save seen under way\n");
    }
}

// A full disk while typing: the status row and the drawer say the sheet is not saved, the old file stays
// whole, and once there is room the text is saved and the marks go.
TEST_F(DataSafetyDesktop, FullDiskWhileTypingIsShownAndTheOldFileKept) {
    if (::geteuid() != 0) GTEST_SKIP() << "a full disk needs a tmpfs, which only root can mount";
    SmallDisk disk(x.dataDir());
    ASSERT_TRUE(disk.mounted()) << "mounting a tmpfs as root failed: " << disk.error();
    expectFailureShownThenSaved([&] { disk.fill(); }, [&] { disk.free(); }, "full disk");
}

// A folder that cannot be written is the same: the failure shown, the file whole, saved once it can be.
TEST_F(DataSafetyDesktop, ReadOnlyFolderIsShownAndTheOldFileKept) {
    std::optional<ReadOnlyFolder> readOnly;
    expectFailureShownThenSaved(
        [&] {
            readOnly.emplace(pagesDir());
            EXPECT_TRUE(readOnly->ok()) << "the folder could not be made read-only";
        },
        [&] { readOnly.reset(); }, "read-only folder");
}
