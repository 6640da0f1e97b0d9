#include "ControllerFixture.h"

#include "ui/notebook/TextUndoRecorder.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUndoStack>

using namespace VexilUI;
using VexilCore::TextRange;

TEST(TextDiffTest, SmallestReplacement) {
    struct Case {
        QString before, after;
        TextEdit edit;
    };
    const Case cases[] = {
        {"", "abc", {0, "", "abc"}},
        {"abc", "abXc", {2, "", "X"}},
        {"abc", "ac", {1, "b", ""}},
        {"aaa", "aaaa", {3, "", "a"}},
        {"a\nb\nd", "b\na\nd", {0, "a\nb", "b\na"}},
        {"same", "same", {4, "", ""}},
        // A surrogate pair is never split.
        {QStringLiteral("x\U0001F600y"),
         QStringLiteral("x\U0001F601y"),
         {1, QStringLiteral("\U0001F600"), QStringLiteral("\U0001F601")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(diffTexts(c.before, c.after), c.edit) << c.before.toStdString();
}

// An edit recorded with the span the view gives, and the characters that span took away, is found
// inside the span alone, trimmed as a comparison would trim it, with the caret where the user typed.
// Without a span that fits, the edit cannot be undone: no step is recorded and the steps before it,
// made against a text no longer known, are dropped rather than left to corrupt it.
TEST(TextUndoRecorderTest, RecordsTheEditInsideTheSpanGiven) {
    using VexilCore::EditSpan;
    struct Case {
        QString before, after;
        std::optional<EditSpan> span;
        std::optional<TextEdit> edit;
    };
    const Case cases[] = {
        {"abc", "abXc", EditSpan{2, 0, 1}, TextEdit{2, "", "X"}},
        {"abc", "abXc", EditSpan{0, 3, 4}, TextEdit{2, "", "X"}}, // wider than the edit
        {"xay", "xaay", EditSpan{1, 0, 1}, TextEdit{1, "", "a"}}, // where typed, not where a diff puts it
        {"a\nb", "a\n", EditSpan{2, 1, 0}, TextEdit{2, "b", ""}},
        {"xay", "xaay", std::nullopt, std::nullopt},
        {"xay", "xaay", EditSpan{3, 0, 5}, std::nullopt}, // does not fit
    };
    for (const Case& c : cases) {
        QUndoStack stack;
        TextUndoRecorder recorder(
            &stack, [](TextRange, const QString&, TextRange) {}, [] { return qint64(0); });
        recorder.reset();
        recorder.record(c.before, QStringLiteral("Paste"), std::nullopt, EditSpan{0, 0, c.before.size()}, {});
        const QString removed = c.span ? c.before.mid(c.span->position, c.span->removed) : QString();
        recorder.record(c.after, QStringLiteral("Typing"), std::nullopt, c.span, removed);
        if (!c.edit) {
            EXPECT_EQ(stack.count(), 0) << c.after.toStdString();
            continue;
        }
        ASSERT_EQ(stack.count(), 2) << c.after.toStdString();
        EXPECT_EQ(static_cast<const TextEditCommand*>(stack.command(1))->edit(), *c.edit)
            << c.after.toStdString();
    }
}

TEST_F(ControllerFixture, TypingIsOneUndoStepAndRedoPutsItBack) {
    type("12");
    EXPECT_EQ(controller->undo()->count(), 1);
    EXPECT_EQ(controller->undo()->undoText(), QStringLiteral("Typing"));
    QTest::keyClick(view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(), QString());
    EXPECT_TRUE(view()->items().empty()) << "undo re-evaluates";
    QTest::keyClick(view(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(text(), QStringLiteral("12"));
    EXPECT_EQ(item(0)->text(), QStringLiteral("12"));
    EXPECT_EQ(view()->selectedRange(), (TextRange{2, 0}));
}

TEST_F(ControllerFixture, BackspacesMergeWithTheTypingTheyFollow) {
    load(QStringLiteral("ab"));
    type("cd");
    QTest::keyClick(view(), Qt::Key_Backspace);
    QTest::keyClick(view(), Qt::Key_Backspace);
    QTest::keyClick(view(), Qt::Key_Backspace); // into the loaded text
    EXPECT_EQ(text(), QStringLiteral("a"));
    EXPECT_EQ(controller->undo()->count(), 1);
    controller->undo()->undo();
    EXPECT_EQ(text(), QStringLiteral("ab"));
    EXPECT_FALSE(controller->undo()->canUndo());
}

TEST_F(ControllerFixture, CommandsUndoInTheirOwnStepsAndMarkTheSheetEdited) {
    load(QStringLiteral("a\nb\nd"));
    view()->setSelectedRange({2, 0});
    controller->moveLineUp();
    controller->insertLineReference();
    EXPECT_EQ(text(), QStringLiteral("lineb\na\nd"));
    controller->undo()->undo();
    EXPECT_EQ(text(), QStringLiteral("b\na\nd"));
    controller->undo()->undo();
    EXPECT_EQ(text(), QStringLiteral("a\nb\nd"));
    EXPECT_EQ(notes->status().kind, NoteStore::Status::Edited);
    EXPECT_EQ(notes->pending(), QStringLiteral("a\nb\nd"));
    controller->undo()->redo();
    EXPECT_EQ(text(), QStringLiteral("b\na\nd"));
}

// Undo puts back the selection a move found, redo the one it left, so the next key typed replaces
// nothing (a selection of both lines would be typed over).
TEST_F(ControllerFixture, UndoAndRedoOfALineMoveRestoreItsSelection) {
    struct Case {
        const char* name;
        TextRange before;
        bool up;
        TextRange after;
    };
    const Case cases[] = {
        {"caret on the last line, up", {7, 0}, true, {3, 0}},
        {"selection in the middle line, down", {3, 2}, false, {6, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(QStringLiteral("ab\ncde\nfg"));
        view()->setSelectedRange(c.before);
        c.up ? controller->moveLineUp() : controller->moveLineDown();
        ASSERT_EQ(view()->selectedRange(), c.after);
        controller->undo()->undo();
        EXPECT_EQ(text(), QStringLiteral("ab\ncde\nfg"));
        EXPECT_EQ(view()->selectedRange(), c.before);
        controller->undo()->redo();
        EXPECT_EQ(view()->selectedRange(), c.after);
    }
}

TEST_F(ControllerFixture, PasteIsNamedAndUndoneWhole) {
    QGuiApplication::clipboard()->setText(QStringLiteral("1\n2\n3"));
    QTest::keyClick(view(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text(), QStringLiteral("1\n2\n3"));
    EXPECT_EQ(view()->lineCount(), 3);
    EXPECT_EQ(controller->undo()->undoText(), QStringLiteral("Paste"));
    QTest::keyClick(view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(), QString());
}

// What the recorder keeps follows every edit: a cut of it all, a paste back and a paste over a
// part, undone and redone in turn, give back each text.
TEST_F(ControllerFixture, CutPasteAndTheirUndosGiveBackEachText) {
    controller->setText(QStringLiteral("10\n20\n30\n2 * line1"));
    QTest::keyClick(view(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(text(), QString());
    QTest::keyClick(view(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(view(), Qt::Key_V, Qt::ControlModifier);
    const QString twice = QStringLiteral("10\n20\n30\n2 * line110\n20\n30\n2 * line1");
    EXPECT_EQ(text(), twice);
    QTest::keyClick(view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(), QStringLiteral("10\n20\n30\n2 * line1"));
    QTest::keyClick(view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(), QString());
    QTest::keyClick(view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(), QStringLiteral("10\n20\n30\n2 * line1"));
    controller->undo()->redo();
    controller->undo()->redo();
    controller->undo()->redo();
    EXPECT_EQ(text(), twice);
    // The history still knows the text: a key typed now is undone back to it.
    type("!");
    QTest::keyClick(view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(), twice);
}

TEST_F(ControllerFixture, ReplacingTheTextForgetsTheHistory) {
    type("5");
    controller->setText(QStringLiteral("other"));
    EXPECT_FALSE(controller->undo()->canUndo());
    QTest::keyClick(view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(), QStringLiteral("other"));
    EXPECT_EQ(notes->pending(), QStringLiteral("5")) << "setText never tells the store";
}

TEST_F(ControllerFixture, ReadOnlyViewNeitherEditsNorUndoes) {
    type("5");
    view()->setReadOnly(true);
    controller->undo()->setActive(true);
    QTest::keyClick(view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(), QStringLiteral("5"));
    controller->moveLineUp();
    controller->insertLineReference();
    EXPECT_EQ(text(), QStringLiteral("5"));
}

// Where one undo step ends: each case acts, then undoes one step at a time; `undone` lists the text after
// each undo, the last one being where the history starts.
TEST_F(ControllerFixture, UndoStepsEndAtLineFeedsCaretMovesPastesPausesAndUndos) {
    qint64 clockMs = 0;
    const auto key = [this](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(view(), k, m);
    };
    const auto wait = [&clockMs](qint64 ms) { clockMs += ms; };
    struct Case {
        const char* name;
        QString start;
        std::function<void()> act;
        QStringList undone;
    };
    const Case cases[] = {
        {"lines typed with Return",
         {},
         [&] {
             type("Rent: $1,450");
             key(Qt::Key_Return);
             type("Food: $420");
             key(Qt::Key_Return);
             type("total");
         },
         {"Rent: $1,450\nFood: $420\n", "Rent: $1,450\nFood: $420", "Rent: $1,450\n", "Rent: $1,450", ""}},
        {"a pause of a second",
         {},
         [&] {
             type("ab");
             wait(999);
             type("c");
             wait(1000);
             type("d");
         },
         {"abc", ""}},
        {"the caret moved away and back",
         {},
         [&] {
             type("ab");
             key(Qt::Key_Left);
             key(Qt::Key_Right);
             type("c");
         },
         {"ab", ""}},
        {"a selection replaced",
         {},
         [&] {
             type("ab");
             key(Qt::Key_Left, Qt::ShiftModifier);
             type("c");
         },
         {"ab", ""}},
        {"a paste between typing",
         {},
         [&] {
             type("a");
             QGuiApplication::clipboard()->setText(QStringLiteral("XY"));
             key(Qt::Key_V, Qt::ControlModifier);
             type("b");
         },
         {"aXY", "a", ""}},
        {"deleting back over a line feed",
         QStringLiteral("ab\ncd"),
         [&] {
             for (int i = 0; i < 4; ++i)
                 key(Qt::Key_Backspace);
         },
         {"ab", "ab\n", "ab\ncd"}},
        {"typing after an undo",
         {},
         [&] {
             type("abc");
             wait(2000);
             type("def");
             controller->undo()->undo();
             type("x");
         },
         {"abc", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.start);
        controller->undoRecorder().setClock([&clockMs] { return clockMs; });
        c.act();
        for (const QString& expected : c.undone) {
            if (expected == c.undone.last()) {
                controller->undo()->undo();
                EXPECT_EQ(text(), expected);
                EXPECT_FALSE(controller->undo()->canUndo()) << "more steps than expected";
                break;
            }
            controller->undo()->undo();
            EXPECT_EQ(text(), expected);
        }
    }
}

// A long sheet given up whole and put back by undo (evaluated apart while the editor takes it in) shows
// the results it showed before, keeps its history and takes the next key as any sheet does.
TEST_F(ControllerFixture, ALongSheetPutBackByUndoShowsItsResultsAgain) {
    const char* const pattern[] = {"rate = 3", "rate * 12", "12 kg to g", "line2 + 1", "", "5 + 6", "total"};
    QStringList lines;
    for (int i = 0; i < 140000; ++i)
        lines << QString::fromLatin1(pattern[i % std::size(pattern)]);
    const QString sheet = lines.join(u'\n');
    ASSERT_GT(sheet.size(), 1 << 20);
    load(sheet);
    const NotebookTextView::Items before = view()->items();
    ASSERT_EQ(before.size(), 120000u);

    QTest::keyClick(view(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view(), Qt::Key_Delete);
    EXPECT_EQ(text(), QString());
    EXPECT_TRUE(view()->items().empty());
    QTest::keyClick(view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(), sheet);
    EXPECT_EQ(view()->items(), before);
    EXPECT_EQ(notes->pending(), sheet);

    controller->undo()->redo();
    EXPECT_EQ(text(), QString());
    QTest::keyClick(view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(view()->items(), before);
    // The evaluation the removal kept aside came back: no line was evaluated again.
    EXPECT_EQ(controller->evaluator().evaluatedCount(), 0);
    QTest::keyClick(view(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(view(), Qt::Key_Return);
    type("rate + 1");
    EXPECT_EQ(item(int(lines.size())), (NotebookTextView::ResultItem{QStringLiteral("4"), false}));
    QTest::keyClick(view(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(), sheet);
}

// An undo that puts most of a long sheet back goes on from the evaluation the removal kept aside, yet
// evaluates what changed since: a new day, lines typed in between. What the removal left is evaluated
// afresh. Every result is the one a fresh evaluation gives.
TEST_F(ControllerFixture, ALongSheetPutBackByUndoIsEvaluatedAsAFreshOne) {
    const char* const pattern[] = {"rate = 3", "rate * 12", "today + 1 day", "line2 + 1",
                                   "",         "5 + 6",     "total"};
    QStringList lines;
    for (int i = 0; i < 140000; ++i)
        lines << QString::fromLatin1(pattern[i % std::size(pattern)]);
    const QString sheet = lines.join(u'\n');
    load(sheet);

    // All but the first two lines go; a line read by what went is typed below them.
    const qsizetype kept = sheet.indexOf(u'\n', sheet.indexOf(u'\n') + 1);
    view()->setSelectedRange({kept, sheet.size() - kept});
    QTest::keyClick(view(), Qt::Key_Delete);
    ASSERT_EQ(text(), QStringLiteral("rate = 3\nrate * 12"));
    EXPECT_EQ(view()->items(), (NotebookTextView::Items{{0, {QStringLiteral("3"), false}},
                                                        {1, {QStringLiteral("36"), false}}}));
    QTest::keyClick(view(), Qt::Key_Return);
    type("rate = 4");
    EXPECT_EQ(item(2), (NotebookTextView::ResultItem{QStringLiteral("4"), false}));

    // A day later the line typed, the line feed and the removal are undone.
    controller->now = [] { return 1717502400.0 + 86400; };
    for (int step = 0; step < 3; ++step)
        QTest::keyClick(view(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(text(), sheet);
    const NotebookTextView::Items undone = view()->items();
    const QString total = controller->totalText();
    load(sheet);
    EXPECT_EQ(undone, view()->items());
    EXPECT_EQ(total, controller->totalText());
}
