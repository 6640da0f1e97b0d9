// A quit nobody can be asked about (a termination signal) while the data folder refuses the recovery
// file too: the text goes to the user's state folder, its path is told on standard error, and the next
// start adopts it.
#include "ScratchHome.h"

#include "support/FileFaults.h"

#include "ui/notebook/NotebookController.h"
#include "ui/notebook/NotebookTextView.h"
#include "ui/shell/AppDelegate.h"
#include "ui/storage/NoteStore.h"
#include "ui/storage/PageLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace VexilUI;

namespace {

QStringList recoveryFiles(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("recovery-*")}, QDir::Files | QDir::System);
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class RefusedRecovery : public ::testing::Test {
protected:
    void SetUp() override {
        scratchHome();
        ASSERT_TRUE(tmp.isValid());
        FileFaults::openToEveryone(tmp.path());
    }

    // Launches on the data folder, types into the sheet and leaves the text unsaved: the disk is full.
    std::unique_ptr<AppDelegate> launch(FileFaults::SmallDisk& disk) {
        auto delegate = std::make_unique<AppDelegate>(AppEnvironment::live(
            {{"VEXIL_DATA_DIR", disk.folder()}, {"VEXIL_OFFLINE", "1"}, {"XDG_STATE_HOME", stateHome()}}));
        delegate->applicationDidFinishLaunching();
        delegate->quitApplication = [] {};
        return delegate;
    }
    QString stateHome() const { return tmp.filePath(QStringLiteral("state")); }
    QString spare() const { return stateHome() + QStringLiteral("/Vexil"); }

    QTemporaryDir tmp;
};

} // namespace

TEST_F(RefusedRecovery, FullDiskSendsTheTextToTheStateFolderAndTheNextStartAdoptsIt) {
    if (!FileFaults::isRoot()) GTEST_SKIP() << "needs a real full disk (a tmpfs, mounted as root)";
    FileFaults::SmallDisk disk(tmp.filePath(QStringLiteral("data")));
    {
        auto delegate = launch(disk);
        disk.fill();
        QTest::keyClicks(delegate->notebook()->textView(), "12 + 30");
        delegate->notebook()->notes()->flush();
        ASSERT_EQ(delegate->notebook()->notes()->status().kind, NoteStore::Status::Failed);
        // A sheet made and named on the full disk: neither its entry nor its text is on disk.
        PageLibrary& library = *delegate->library();
        const Page made = library.create();
        library.rename(made.id, QStringLiteral("Groceries"));
        library.store(made.id)->textDidChange(QStringLiteral("milk"));
        library.store(made.id)->flush();
        delegate->terminate();
        testing::internal::CaptureStderr();
        delegate->applicationWillTerminate();
        const std::string told = testing::internal::GetCapturedStderr();

        EXPECT_TRUE(recoveryFiles(disk.folder()).isEmpty());
        const QStringList kept = recoveryFiles(spare()).filter(QStringLiteral(".txt"));
        ASSERT_EQ(kept.size(), 2) << told;
        const QString sheet1 = delegate->library()->pages().last().id;
        const QString path = QDir(spare()).filePath(QStringLiteral("recovery-%1.txt").arg(sheet1));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("12 + 30"));
        EXPECT_EQ(modeOf(spare()), mode_t(0700));
        EXPECT_EQ(modeOf(path), mode_t(0600));
        EXPECT_NE(told.find(path.toStdString()), std::string::npos) << told;
    }

    {
        // A start on the still full disk cannot save the sheets: the files wait for a later one.
        auto early = launch(disk);
        EXPECT_EQ(early->library()->pages().size(), 1);
        EXPECT_EQ(recoveryFiles(spare()).size(), 3);
    }

    disk.free();
    auto next = launch(disk);
    const PageLibrary& library = *next->library();
    QStringList found;
    for (const Page& page : library.pages())
        found.append(page.name + u'=' + library.text(page.id));
    found.sort();
    EXPECT_EQ(found, (QStringList{"Groceries (recovered)=milk", "Sheet 1 (recovered)=12 + 30", "Sheet 1="}));
    EXPECT_TRUE(recoveryFiles(spare()).isEmpty()) << "removed once its sheet is saved in the data folder";
}

TEST_F(RefusedRecovery, StateFolderThatIsALinkIsNeverWrittenThrough) {
    if (!FileFaults::isRoot()) GTEST_SKIP() << "needs a real full disk (a tmpfs, mounted as root)";
    FileFaults::SmallDisk disk(tmp.filePath(QStringLiteral("data")));
    const QString elsewhere = tmp.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere) && QDir().mkpath(stateHome()));
    ASSERT_TRUE(QFile::link(elsewhere, spare()));
    auto delegate = launch(disk);
    disk.fill();
    QTest::keyClicks(delegate->notebook()->textView(), "7");
    delegate->terminate();
    testing::internal::CaptureStderr();
    delegate->applicationWillTerminate();
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    EXPECT_NE(told.find("could not be kept"), std::string::npos) << told;
}
