#include "ControllerFixture.h"

#include "ui/common/Controls.h"
#include "ui/common/Theme.h"
#include "ui/notebook/TextViewLayout.h"

#include <QDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QUndoStack>

using namespace VexilUI;
using VexilCore::TextRange;

TEST_F(ControllerFixture, SaveLabelFollowsTheStore) {
    EXPECT_EQ(controller->saveLabel()->text(), QStringLiteral("Saved"));
    type("1");
    EXPECT_EQ(controller->saveLabel()->text(), QStringLiteral("Edited"));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return controller->saveLabel()->text() == QStringLiteral("Saved"); }, 3000));
    EXPECT_EQ(fileText(notes->path()), QStringLiteral("1"));
}

// A sheet that cannot be read shows what can be read of it (invalid bytes as U+FFFD) with its results,
// read-only, without the empty sheet's hint, and its file is never written.
TEST_F(ControllerFixture, UnreadableSheetIsReadOnlyWithItsWholeReasonShown) {
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.txt"))); // a folder cannot be read as text
    const QByteArray badBytes("2 + 3\n\xff kg\n");
    QFile bad(dir.filePath(QStringLiteral("bad.txt")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(badBytes);
    bad.close();
    struct Case {
        const char* name;
        QString shown;
        NotebookTextView::Items results;
    };
    const Case cases[] = {
        {"folder.txt", QString(), {}},
        {"bad.txt", QStringLiteral("2 + 3\n\uFFFD kg\n"), {{0, {QStringLiteral("5"), false}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto unreadable = makeStore(QString::fromLatin1(c.name));
        controller->switchTo(unreadable);
        ASSERT_EQ(unreadable->status().kind, NoteStore::Status::ReadOnly);
        const QString reason = unreadable->status().message;
        EXPECT_EQ(controller->saveLabel()->text(), reason);
        EXPECT_EQ(controller->saveLabel()->toolTip(), reason)
            << "the label may be cut short; the tip is whole";
        EXPECT_TRUE(view()->isReadOnly()) << "what cannot be saved cannot be typed";
        EXPECT_EQ(text(), c.shown);
        EXPECT_EQ(view()->items(), c.results);
        EXPECT_TRUE(view()->hint().isEmpty()) << "no hint invites typing";
        show();
        type("2 + 2");
        EXPECT_EQ(text(), c.shown);
        EXPECT_EQ(unreadable->pending(), std::nullopt);
        unreadable->flush();
    }
    controller->switchTo(notes);
    QFile again(dir.filePath(QStringLiteral("bad.txt")));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), badBytes) << "the file is never rewritten";
    // A readable sheet is editable again, without the tip, with the hint.
    EXPECT_FALSE(view()->isReadOnly());
    EXPECT_EQ(view()->hint(), NotebookController::hintLines());
    EXPECT_EQ(controller->saveLabel()->toolTip(), QString());
    type("1");
    EXPECT_EQ(text(), QStringLiteral("1"));
}

TEST_F(ControllerFixture, FailedSaveShowsTheStoresMessage) {
    auto blocked = switchToUnsavableSheet();
    type("7");
    blocked->flush();
    EXPECT_EQ(blocked->status().kind, NoteStore::Status::Failed);
    EXPECT_EQ(controller->saveLabel()->text(), QStringLiteral("Not saved: Not a directory"));
    EXPECT_EQ(controller->saveLabel()->toolTip(), controller->saveLabel()->text());
    EXPECT_FALSE(view()->isReadOnly()) << "the text stays editable and is saved again";
}

TEST_F(ControllerFixture, SwitchingFlushesLoadsAndForgetsTheHistory) {
    auto other = makeStore(QStringLiteral("other.txt"));
    other->textDidChange(QStringLiteral("5\n6"));
    other->flush();
    show();
    type("1 + 1");
    ASSERT_TRUE(controller->undo()->canUndo());

    controller->switchTo(other);
    // The previous sheet is written at once, on the save thread.
    EXPECT_TRUE(notes->isSaving());
    notes->waitForSave();
    EXPECT_EQ(fileText(notes->path()), QStringLiteral("1 + 1"));
    EXPECT_FALSE(notes->onStatus);
    EXPECT_EQ(controller->notes(), other);
    EXPECT_EQ(text(), QStringLiteral("5\n6"));
    EXPECT_EQ(view()->selectedRange(), (TextRange{3, 0}));
    EXPECT_EQ(controller->totalText(), QStringLiteral("Total 11"));
    EXPECT_FALSE(controller->undo()->canUndo());
    EXPECT_EQ(controller->saveLabel()->text(), QStringLiteral("Saved"));

    type("7");
    EXPECT_EQ(other->status().kind, NoteStore::Status::Edited);
    EXPECT_EQ(controller->saveLabel()->text(), QStringLiteral("Edited"));
    EXPECT_EQ(notes->status().kind, NoteStore::Status::Saved) << "the old sheet hears nothing";

    // Switching to the current sheet changes nothing.
    controller->switchTo(other);
    EXPECT_TRUE(controller->undo()->canUndo());
    EXPECT_EQ(other->status().kind, NoteStore::Status::Edited);
    EXPECT_EQ(text(), QStringLiteral("5\n67"));
}

TEST_F(ControllerFixture, LoadNotesPutsTheCaretAtTheEndWithoutMarkingTheSheet) {
    notes->textDidChange(QStringLiteral("1\n2"));
    notes->flush();
    controller->loadNotes();
    EXPECT_EQ(text(), QStringLiteral("1\n2"));
    EXPECT_EQ(view()->selectedRange(), (TextRange{3, 0}));
    EXPECT_EQ(notes->status().kind, NoteStore::Status::Saved);
    EXPECT_EQ(view()->items().size(), 2u);
    EXPECT_FALSE(controller->undo()->canUndo());
}

TEST_F(ControllerFixture, FontSizePreferenceResizesAndKeepsTheSelection) {
    load(QStringLiteral("12345"));
    view()->setSelectedRange({1, 3});
    prefs->setFontSize(22);
    EXPECT_EQ(view()->fontSize(), 22);
    EXPECT_EQ(view()->selectedRange(), (TextRange{1, 3}));
}

TEST_F(ControllerFixture, ResultsFractionFollowsThePreferenceExceptDuringADrag) {
    prefs->setResultsFraction(0.5);
    EXPECT_EQ(view()->resultsFraction(), 0.5);
    view()->setDraggingDivider(true);
    prefs->setResultsFraction(0.3);
    EXPECT_EQ(view()->resultsFraction(), 0.5);
    view()->setDraggingDivider(false);
    prefs->setResultsFraction(std::nullopt);
    EXPECT_EQ(view()->resultsFraction(), std::nullopt);
    // The divider's report goes to the preference.
    view()->onDividerMoved(0.4567);
    EXPECT_EQ(store->intForKey(QStringLiteral("resultsFraction")), 457);
    view()->onDividerMoved(std::nullopt);
    EXPECT_EQ(store->intForKey(QStringLiteral("resultsFraction")), 0);
}

TEST_F(ControllerFixture, StoredFractionIsShownAtConstruction) {
    store->set(250, QStringLiteral("resultsFraction"));
    controller.reset();
    makeController();
    EXPECT_EQ(view()->resultsFraction(), 0.25);
}

TEST_F(ControllerFixture, ClosingTheWindowWritesThePendingEdit) {
    type("9");
    controller->showHelp();
    controller->windowWillClose();
    notes->waitForSave();
    EXPECT_EQ(fileText(notes->path()), QStringLiteral("9"));
    EXPECT_FALSE(controller->isHelpShown());
}

namespace {

// A sheet long enough that its middle lines are coloured after the load: variables, units, summaries,
// numbers, words, and lines that read a variable nobody has defined yet.
QString longSheet(int lines) {
    static const char* const kinds[] = {"a = 5", "a * 2 km in m", "b * 2",     "12 / 4",
                                        "sum",   "a note",        "10% of 200"};
    QStringList all;
    for (int i = 0; i < lines; ++i)
        all.append(QString::fromLatin1(kinds[i % 7]));
    return all.join(u'\n');
}

// Every line's colours as its layout holds them once laid out.
std::vector<QList<QTextLayout::FormatRange>> coloursOf(const NotebookTextView* view) {
    std::vector<QList<QTextLayout::FormatRange>> all;
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next()) {
        view->textLayout()->ensureLaidOut(b);
        all.push_back(view->textLayout()->formatsOf(b));
    }
    return all;
}

} // namespace

TEST_F(ControllerFixture, ABigSheetsLinesEndWithTheColoursOfAWholeColouring) {
    const QString sheet = longSheet(9000);
    notes->textDidChange(sheet);
    notes->flush();
    show();
    controller->loadNotes();
    EXPECT_LT(view()->textLayout()->laidOutCount(), 200) << "only the lines on screen are laid out";
    // An edit: a line near the top now defines what lines far below read.
    view()->setSelectedRange({6, 0});
    type("b = 4");
    QTest::keyClick(view(), Qt::Key_Return);
    const QString edited = text();
    ASSERT_EQ(edited, QStringLiteral("a = 5\nb = 4\n") + sheet.mid(6));
    const auto coloured = coloursOf(view());

    // The same text coloured whole at once.
    makeController();
    controller->setText(edited);
    const auto whole = coloursOf(view());
    ASSERT_EQ(coloured.size(), whole.size());
    int differing = 0;
    for (size_t i = 0; i < whole.size(); ++i)
        if (coloured[i] != whole[i] && ++differing <= 5) ADD_FAILURE() << "line " << i << " differs";
    EXPECT_EQ(differing, 0);
}

// A sheet is evaluated while the view takes its text in. Where the view reads a line break the file
// does not hold (a paragraph separator starts a line), the results and total are those of the lines
// shown.
TEST_F(ControllerFixture, ALoadedSheetShowsTheResultsOfItsLinesAsShown) {
    const QString shown = QStringLiteral("2 + 3\nx = 4\n 1450\nsum\nx * 4");
    QString stored = shown;
    stored[shown.indexOf(QStringLiteral("\n 1450"))] = QChar::ParagraphSeparator;
    const auto write = [&](const QString& name, const QString& text) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        file.close();
        return makeStore(name);
    };
    controller->switchTo(write(QStringLiteral("plain.txt"), shown));
    const NotebookTextView::Items expected = view()->items();
    const QString total = controller->totalText();
    ASSERT_EQ(expected.size(), 5u);
    ASSERT_NE(expected.find(4), expected.end());

    controller->switchTo(write(QStringLiteral("separated.txt"), stored));
    EXPECT_EQ(text(), shown);
    EXPECT_EQ(view()->items(), expected);
    EXPECT_EQ(controller->totalText(), total);
}

TEST_F(ControllerFixture, ALoadStoppedAtAnyStepLeavesTheSheetsFileAlone) {
    const QString sheet = longSheet(700);
    notes->textDidChange(sheet);
    notes->flush();
    int steps = 1;
    for (;; ++steps) {
        SCOPED_TRACE(steps);
        int asked = 0;
        if (controller->loadNotes([&] { return ++asked == steps; })) break;
        EXPECT_EQ(asked, steps);
        notes->flush();
        EXPECT_EQ(notes->status().kind, NoteStore::Status::Saved);
        EXPECT_EQ(fileText(notes->path()), sheet);
        EXPECT_FALSE(controller->undo()->canUndo());
    }
    EXPECT_GT(steps, 3) << "the load gives way between its steps";
    EXPECT_EQ(text(), sheet);
    EXPECT_FALSE(view()->items().empty());
}

// A sheet with a line too long for a line's layout at the text size opens with the lines before it
// and the start of that line, read-only, and the save label names the line; its file is never
// written. At a text size where the line fits it opens whole and can be typed into again.
TEST_F(ControllerFixture, ASheetWithALineTooLongToShowOpensReadOnlyWithItsStart) {
    prefs->setFontSize(30);
    const qsizetype most = view()->longestLine();
    const QString sheet = QStringLiteral("1 + 1\n") + QString(most + 5, u'7') + QStringLiteral("\n2");
    notes->textDidChange(sheet);
    notes->flush();
    controller->loadNotes();
    EXPECT_EQ(text(), sheet.left(6 + most));
    const QString reason = QStringLiteral("Line 2 is too long to edit: read-only, showing its start");
    EXPECT_EQ(controller->saveLabel()->text(), reason);
    EXPECT_EQ(controller->saveLabel()->toolTip(), reason);
    EXPECT_TRUE(view()->isReadOnly());
    show();
    type("1");
    notes->flush();
    EXPECT_EQ(fileText(notes->path()), sheet);

    prefs->setFontSize(11);
    EXPECT_EQ(text(), sheet);
    EXPECT_FALSE(view()->isReadOnly());
    EXPECT_EQ(controller->saveLabel()->text(), QStringLiteral("Saved"));
}
