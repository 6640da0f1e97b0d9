// Quitting while a sheet cannot be saved: the quit is held and the user chooses where the text goes; a
// quit nobody can be asked about leaves the text in a recovery file that the next start adopts.
#include "ScratchHome.h"

#include "ui/common/Controls.h"
#include "ui/notebook/NotebookController.h"
#include "ui/notebook/NotebookTextView.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/MainWindow.h"
#include "ui/storage/NoteStore.h"
#include "ui/storage/PageLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace VexilUI;
using Choice = AppDelegate::UnsavedChoice;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A launched program whose sheet holds typed text that cannot be saved: a folder took the sheet's place.
class UnsavedQuit : public ::testing::Test {
protected:
    // Launches on a fresh data folder with the network off, then makes a folder at the open
    // sheet's own path before typing "42", so every save of that text fails. The quit and question
    // hooks are replaced so no test ends the process or shows a dialog.
    void SetUp() override {
        scratchHome();
        ASSERT_TRUE(data.isValid());
        delegate = std::make_unique<AppDelegate>(
            AppEnvironment::live({{"VEXIL_DATA_DIR", data.path()}, {"VEXIL_OFFLINE", "1"}}));
        delegate->applicationDidFinishLaunching();
        sheet = delegate->notebook()->notes()->path();
        // The folder is what the questions later quote as "Not a regular file (a folder)".
        ASSERT_TRUE(QDir().mkpath(sheet));
        QTest::keyClicks(delegate->notebook()->textView(), "42");
        // Counts quits instead of ending the process, so each test can check whether a quit went
        // through and how often.
        delegate->quitApplication = [this] { ++quits; };
        // Records the question and its details joined by a line feed. Queued answers are used in
        // order, and once the queue is empty the answer is Cancel, so a test that queues nothing
        // sees the quit held.
        delegate->askUnsaved = [this](const QString& text, const QString& details) {
            questions.append(text + u'\n' + details);
            return answers.isEmpty() ? Choice::Cancel : answers.takeFirst();
        };
    }

    // Lists only regular files named recovery-* in the data folder, the form the next start
    // adopts.
    QStringList recoveryFiles() const {
        return QDir(data.path()).entryList({QStringLiteral("recovery-*")}, QDir::Files);
    }

    QTemporaryDir data;
    std::unique_ptr<AppDelegate> delegate;
    QString sheet;
    int quits = 0;
    QStringList questions;
    QList<Choice> answers;
};

} // namespace

// confirmQuit returns false at once and the question comes later, so the test waits for it. With
// no answers queued it is Cancelled: the quit hook is never called, the text stays pending and the
// window stays up.
TEST_F(UnsavedQuit, QuitIsHeldAndCancelKeepsTheText) {
    EXPECT_FALSE(delegate->confirmQuit());
    ASSERT_TRUE(QTest::qWaitFor([&] { return questions.size() == 1; }, 2000));
    EXPECT_TRUE(questions[0].startsWith(QStringLiteral("\u201CSheet 1\u201D could not be saved.")));
    EXPECT_TRUE(questions[0].contains(QStringLiteral("Not saved: Not a regular file (a folder)")))
        << questions[0].toStdString();
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(delegate->notebook()->notes()->pending(), QStringLiteral("42"));
    EXPECT_TRUE(delegate->window()->isVisible());
}

// The first place offered is a folder, which cannot be written. That failure is reported and the
// question is asked again, which is why two SaveElsewhere answers are queued. Only the second
// place, a plain file, receives "42".
TEST_F(UnsavedQuit, SaveElsewhereWritesTheTextThenQuits) {
    QTemporaryDir other;
    const QString blocked = other.filePath(QStringLiteral("a folder"));
    QDir().mkpath(blocked);
    const QString target = other.filePath(QStringLiteral("kept.txt"));
    QStringList offered;
    QStringList places = {blocked, target};
    delegate->askSavePath = [&](const QString& suggested) {
        offered.append(suggested);
        return places.takeFirst();
    };
    answers = {Choice::SaveElsewhere, Choice::SaveElsewhere};
    EXPECT_FALSE(delegate->confirmQuit());
    ASSERT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, 2000));
    ASSERT_EQ(questions.size(), 2) << "a place that cannot be written is reported and the question put again";
    EXPECT_TRUE(questions[1].contains(QStringLiteral("could not be written to")))
        << questions[1].toStdString();
    // The first suggestion is the sheet's name plus ".txt" in the home folder.
    EXPECT_EQ(offered.first(), QDir::home().filePath(QStringLiteral("Sheet 1.txt")));
    EXPECT_EQ(readAll(target), QByteArray("42"));
    // Once the text has been saved elsewhere, termination leaves no recovery file.
    delegate->applicationWillTerminate();
    EXPECT_TRUE(recoveryFiles().isEmpty()) << "the text went where the user said";
}

// QuitAnyway drops the text on purpose, so termination writes no recovery file either.
TEST_F(UnsavedQuit, QuitAnywayLeavesNoRecoveryFile) {
    answers = {Choice::QuitAnyway};
    EXPECT_FALSE(delegate->confirmQuit());
    ASSERT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, 2000));
    delegate->applicationWillTerminate();
    EXPECT_TRUE(recoveryFiles().isEmpty());
}

// The blocking folder is removed right after confirmQuit returns. The question is never put, and
// the held quit goes through with "42" saved at the sheet's path. This shows the sheet is retried
// before the user is asked.
TEST_F(UnsavedQuit, RoomAgainWhileAskingLetsTheQuitThrough) {
    EXPECT_FALSE(delegate->confirmQuit());
    ASSERT_TRUE(QDir(sheet).removeRecursively());
    ASSERT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, 2000));
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(readAll(sheet), QByteArray("42"));
}

// terminate quits without asking, and the hook has already been called once by the time it
// returns. The id is read first because the recovery file is named after it.
TEST_F(UnsavedQuit, EndingWithoutAskingKeepsTheTextForTheNextStart) {
    const QString original = *delegate->library()->selectedID();
    delegate->terminate();
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(questions.isEmpty());
    delegate->applicationWillTerminate();
    // The unsaved text lands in exactly one file, recovery-<id>.txt.
    ASSERT_EQ(recoveryFiles(), QStringList{QStringLiteral("recovery-%1.txt").arg(original)});
    delegate->applicationWillTerminate(); // a second call writes nothing more
    EXPECT_EQ(recoveryFiles().size(), 1);

    // A new library on the same folder adopts the file. There are two pages: the original and a
    // first page named "Sheet 1 (recovered)" holding "42". Adopting the file deletes it.
    PageLibrary next(data.path());
    ASSERT_EQ(next.pages().size(), 2);
    const Page recovered = next.pages().first();
    EXPECT_EQ(recovered.name, QStringLiteral("Sheet 1 (recovered)"));
    EXPECT_EQ(next.text(recovered.id), QStringLiteral("42"));
    EXPECT_TRUE(recoveryFiles().isEmpty());
}

// With the hook set to null the real quit is used, so two timed quit events drive the event loop.
// The quit at 0 ms is Cancelled and held. The one at 300 ms gets QuitAnyway and exec returns 0.
// The guard exits with 1 after ten seconds if the loop never ends.
TEST_F(UnsavedQuit, TheQuitEventItselfIsHeldUntilTheUserLetsGo) {
    delegate->quitApplication = nullptr; // the real quit
    answers = {Choice::Cancel, Choice::QuitAnyway};
    QTimer first, second, guard;
    for (QTimer* t : {&first, &second, &guard})
        t->setSingleShot(true);
    QObject::connect(&first, &QTimer::timeout, [] { QCoreApplication::quit(); });
    QObject::connect(&second, &QTimer::timeout, [] { QCoreApplication::quit(); });
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    first.start(0);
    second.start(300);
    guard.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    // Two questions means the first quit really was held and asked about.
    EXPECT_EQ(questions.size(), 2) << "the first quit went through without asking";
}

// The list of sheets cannot be written (a folder took the index's place) while each sheet's text can:
// the quit still counts what the list holds, and Save Elsewhere writes the text of the sheets concerned.
TEST(UnsavedListQuit, QuitCountsTheListAndSavesTheSheetsItConcerns) {
    scratchHome();
    QTemporaryDir data, other;
    ASSERT_TRUE(data.isValid() && other.isValid());
    AppDelegate delegate(AppEnvironment::live({{"VEXIL_DATA_DIR", data.path()}, {"VEXIL_OFFLINE", "1"}}));
    delegate.applicationDidFinishLaunching();
    int quits = 0;
    QStringList questions;
    delegate.quitApplication = [&] { ++quits; };
    delegate.askUnsaved = [&](const QString& text, const QString& details) {
        questions.append(text + u'\n' + details);
        return Choice::SaveElsewhere;
    };
    const QString target = other.filePath(QStringLiteral("groceries.txt"));
    delegate.askSavePath = [&](const QString&) { return target; };

    const QString index = QDir(data.path()).filePath(QStringLiteral("pages.json"));
    // The remove succeeds only because launch wrote the index. The folder put in its place makes
    // every later index write fail.
    ASSERT_TRUE(QFile::remove(index) && QDir().mkpath(index));
    PageLibrary& library = *delegate.library();
    // Here the blocked index is the only failure: creating and renaming change the index, while
    // the flush writes the sheet's text to disk.
    const Page made = library.create();
    library.rename(made.id, QStringLiteral("Groceries"));
    library.store(made.id)->textDidChange(QStringLiteral("milk\neggs"));
    library.store(made.id)->flush();
    ASSERT_EQ(library.text(made.id), QStringLiteral("milk\neggs")) << "the text itself is on disk";

    // The question names the new sheet. SaveElsewhere copies that sheet's text to the chosen file,
    // and the quit then goes through.
    EXPECT_FALSE(delegate.confirmQuit());
    ASSERT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, 2000));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].startsWith(QStringLiteral("\u201CGroceries\u201D could not be saved.")))
        << questions[0].toStdString();
    EXPECT_TRUE(questions[0].contains(QStringLiteral("Not saved: Not a regular file (a folder)")));
    EXPECT_EQ(readAll(target), QByteArray("milk\neggs"));
}

// The same, ended by a signal: the sheet whose entry never reached the index comes back by its name with
// its text, at the next start that can write the index.
TEST(UnsavedListQuit, SignalKeepsASheetWhoseEntryCouldNotBeSaved) {
    scratchHome();
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QString index = QDir(data.path()).filePath(QStringLiteral("pages.json"));
    QString made;
    {
        // The delegate lives in its own scope, so it is gone before the next library opens the
        // folder.
        AppDelegate delegate(AppEnvironment::live({{"VEXIL_DATA_DIR", data.path()}, {"VEXIL_OFFLINE", "1"}}));
        delegate.applicationDidFinishLaunching();
        delegate.quitApplication = [] {};
        ASSERT_TRUE(QFile::remove(index) && QDir().mkpath(index));
        PageLibrary& library = *delegate.library();
        made = library.create().id;
        library.rename(made, QStringLiteral("Groceries"));
        // The text is never flushed, so terminate and applicationWillTerminate alone must keep
        // both the name and the text.
        library.store(made)->textDidChange(QStringLiteral("milk"));
        delegate.terminate();
        delegate.applicationWillTerminate();
    }
    // With the folder gone the next library can write the index. It brings back "Groceries" with
    // "milk" and deletes the recovery file.
    ASSERT_TRUE(QDir(index).removeRecursively());
    PageLibrary next(data.path());
    QStringList found;
    for (const Page& page : next.pages())
        found.append(page.name + u'=' + next.text(page.id));
    EXPECT_TRUE(found.contains(QStringLiteral("Groceries=milk"))) << found.join(u", ").toStdString();
    EXPECT_TRUE(QDir(data.path()).entryList({QStringLiteral("recovery-*")}, QDir::Files).isEmpty());
}

// Switching sheets where the list cannot be written leaves only the open sheet's mark unwritten: every
// name, folder and pin is on disk, so nothing shows as unsaved and a quit goes straight through.
TEST(UnsavedListQuit, ASwitchOfTheOpenSheetAloneIsNoUnsavedWork) {
    scratchHome();
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    AppDelegate delegate(AppEnvironment::live({{"VEXIL_DATA_DIR", data.path()}, {"VEXIL_OFFLINE", "1"}}));
    delegate.applicationDidFinishLaunching();
    int quits = 0;
    delegate.quitApplication = [&] { ++quits; };
    QStringList questions;
    delegate.askUnsaved = [&](const QString& text, const QString&) {
        questions.append(text);
        return Choice::Cancel;
    };
    PageLibrary& library = *delegate.library();
    const QString first = library.pages().first().id;
    // A second sheet is created so that selecting the first one below is a real switch.
    library.create();
    const QString index = QDir(data.path()).filePath(QStringLiteral("pages.json"));
    ASSERT_TRUE(QFile::remove(index) && QDir().mkpath(index));

    // With the index blocked, a switch changes only which sheet is open. Nothing counts as
    // unsaved, no index error is reported, the label reads "Saved" and confirmQuit returns true at
    // once.
    library.select(first);
    EXPECT_TRUE(library.unsaved().isEmpty());
    EXPECT_EQ(library.indexSaveError(), std::nullopt);
    EXPECT_EQ(delegate.notebook()->saveLabel()->text(), QStringLiteral("Saved"));
    EXPECT_TRUE(delegate.confirmQuit());

    // A change of the list itself still counts.
    library.rename(first, QStringLiteral("Groceries"));
    // A rename changes the list itself. Its failed write shows in the label, and confirmQuit holds
    // the quit and asks. The Cancel answer leaves quits at 0.
    EXPECT_EQ(delegate.notebook()->saveLabel()->text(),
              QStringLiteral("Not saved: Not a regular file (a folder)"));
    EXPECT_FALSE(delegate.confirmQuit());
    EXPECT_TRUE(QTest::qWaitFor([&] { return questions.size() == 1; }, 2000));
    EXPECT_EQ(quits, 0);
}
