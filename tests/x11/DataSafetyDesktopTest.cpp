// The real program on a real X server, where its data is at risk: a folder held by a program elsewhere,
// a termination signal with nowhere to keep the text, and one that comes while typed keys still wait.
#include "DesktopFixture.h"
#include "SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const QString kSheet = QStringLiteral("11111111-1111-4111-8111-111111111111");

class DataSafetyDesktop : public DesktopFixture {};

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
