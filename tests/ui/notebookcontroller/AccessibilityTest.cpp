// What assistive technologies get of the notebook's answers: the results on screen as objects of their
// own beside their lines, the result the caret reaches, copy feedback and save failures announced.
#include "ControllerFixture.h"

#include "ui/notebook/ResultsAccessibility.h"
#include "ui/notebook/SaveLabel.h"

#include <QAccessible>
#include <QDir>
#include <QScrollBar>
#include <QTextBlock>

using namespace VexilUI;

namespace {

// Qt tells assistive technologies of events only while a platform bridge is active, which the test
// platform has not: what is looked at here is what a screen reader reads when it asks.
class AccessibilityTest : public ControllerFixture {
protected:
    ResultsAccessibility* column() const {
        return controller->scrollView()->findChild<ResultsAccessibility*>();
    }
    QAccessibleInterface* columnAccessible() const { return QAccessible::queryAccessibleInterface(column()); }

    // The names of the column's objects, as a screen reader reads them.
    QStringList names() const {
        QStringList list;
        QAccessibleInterface* results = columnAccessible();
        for (int i = 0; i < results->childCount(); ++i)
            list << results->child(i)->text(QAccessible::Name);
        return list;
    }

    // Lets the objects follow what just changed.
    static void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    QString itemText(int line) const { return item(line).value_or(NotebookTextView::ResultItem{}).text(); }

    // The first row of a line on the screen.
    QRect rowOnScreen(int line) const {
        const QRect row = view()->cursorRect(QTextCursor(view()->document()->findBlockByNumber(line)));
        return QRect(view()->viewport()->mapToGlobal(row.topLeft()), row.size());
    }

    QAccessibleInterface* notice() const { return controller->saveLabel()->notice(); }

    QString announced() const { return notice() ? notice()->text(QAccessible::Name) : QString(); }
};

// Each result on screen, a value or an error, is a static text named by its line and its result, lying
// in the results column level with its line, where it is drawn.
TEST_F(AccessibilityTest, ResultsAreObjectsNamedByTheirLinesBesideThem) {
    show();
    load(QStringLiteral("6 * 7\n\n3 +\n10 USD + 4 USD"));
    settle();
    ASSERT_TRUE(item(2) && item(2)->isError())
        << "the unfinished line shows its error once the caret left it";

    QAccessibleInterface* results = columnAccessible();
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->role(), QAccessible::Grouping);
    EXPECT_EQ(results->text(QAccessible::Name), QStringLiteral("Results"));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Line 1: 42"), QStringLiteral("Line 3: ") + itemText(2),
                                    QStringLiteral("Line 4: ") + itemText(3)}));
    EXPECT_FALSE(itemText(2).isEmpty());

    const QRect columnRect = results->rect();
    const int dividerOnScreen = view()->viewport()->mapToGlobal(QPoint(int(view()->dividerX()), 0)).x();
    const int lines[] = {0, 2, 3};
    for (int i = 0; i < results->childCount(); ++i) {
        SCOPED_TRACE(i);
        QAccessibleInterface* result = results->child(i);
        EXPECT_EQ(result->role(), QAccessible::StaticText);
        EXPECT_EQ(result->parent(), results);
        EXPECT_EQ(results->indexOfChild(result), i);
        EXPECT_FALSE(result->state().invisible || result->state().offscreen);
        const QRect rect = result->rect();
        const QRect row = rowOnScreen(lines[i]);
        EXPECT_TRUE(rect.top() < row.bottom() && rect.bottom() > row.top())
            << "the result is level with its line";
        EXPECT_GE(rect.left(), dividerOnScreen) << "right of the divider";
        EXPECT_TRUE(columnRect.contains(rect)) << "inside the column";
        EXPECT_EQ(results->childAt(rect.center().x(), rect.center().y()), result);
    }
    // A value's object is where the view draws it.
    const QRect drawn = view()->resultRect(0)->translated(-view()->viewPoint(QPointF(0, 0))).toAlignedRect();
    EXPECT_EQ(results->child(0)->rect(),
              QRect(view()->viewport()->mapToGlobal(drawn.topLeft()), drawn.size()));
    // The column takes no click: the editor below gets it.
    EXPECT_TRUE(column()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(QApplication::widgetAt(columnRect.center()), view()->viewport());
}

// Only the lines on screen have objects; a scroll makes those of the lines it brings in and lets those of
// the lines it takes out go.
TEST_F(AccessibilityTest, OnlyLinesOnScreenHaveObjectsAndScrollingFollows) {
    QStringList sheet;
    for (int i = 0; i < 120; ++i)
        sheet << QString::number(i) + QStringLiteral(" * 2");
    show();
    load(sheet.join(u'\n'));
    view()->verticalScrollBar()->setValue(0);
    settle();
    QStringList shown = names();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_LT(shown.size(), 60) << "the lines below the window have none";
    EXPECT_EQ(shown.first(), QStringLiteral("Line 1: 0"));
    QAccessibleInterface* first = columnAccessible()->child(0);

    view()->verticalScrollBar()->setValue(view()->verticalScrollBar()->maximum());
    EXPECT_TRUE(first->state().offscreen) << "scrolled away before the column looked again";
    settle();
    shown = names();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last(), QStringLiteral("Line 120: 238"));
    EXPECT_FALSE(shown.contains(QStringLiteral("Line 1: 0")));
    for (int i = 0; i < columnAccessible()->childCount(); ++i)
        EXPECT_FALSE(columnAccessible()->child(i)->state().offscreen) << shown[i].toStdString();
}

// An edit renames the object of the line it changes, makes one for a new result and lets one go with its
// result.
TEST_F(AccessibilityTest, ResultObjectsFollowEdits) {
    show();
    load(QStringLiteral("6 * 7"));
    settle();
    ASSERT_EQ(names(), QStringList{QStringLiteral("Line 1: 42")});
    QAccessibleInterface* line1 = columnAccessible()->child(0);

    type("0");
    settle();
    EXPECT_EQ(names(), QStringList{QStringLiteral("Line 1: 420")});
    EXPECT_EQ(columnAccessible()->child(0), line1) << "the line keeps its object, renamed";

    QTest::keyClick(view(), Qt::Key_Return);
    type("2 + 3");
    settle();
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Line 1: 420"), QStringLiteral("Line 2: 5")}));

    view()->selectAll();
    QTest::keyClick(view(), Qt::Key_Backspace);
    settle();
    EXPECT_TRUE(names().isEmpty());
}

// Reaching another line announces its result once, through a notification in the status bar; typing on
// the line announces nothing, however its result changes.
TEST_F(AccessibilityTest, TheResultTheCaretReachesIsAnnouncedOnce) {
    show();
    load(QStringLiteral("6 * 7\n\n2 + 3"));
    columnAccessible()->childCount(); // a screen reader has read the window
    settle();
    EXPECT_EQ(notice(), nullptr);

    QTest::keyClick(view(), Qt::Key_Up);
    settle();
    EXPECT_EQ(notice(), nullptr) << "the line without a result says nothing";
    QTest::keyClick(view(), Qt::Key_Up);
    settle();
    ASSERT_NE(notice(), nullptr);
    EXPECT_EQ(notice()->role(), QAccessible::Notification);
    EXPECT_EQ(notice()->text(QAccessible::Name), QStringLiteral("Line 1: 42"));
    EXPECT_FALSE(notice()->state().invisible);
    EXPECT_EQ(notice()->parent()->role(), QAccessible::StatusBar);

    QTest::keyClick(view(), Qt::Key_End);
    type("0");
    settle();
    EXPECT_EQ(item(0)->text(), QStringLiteral("420"));
    EXPECT_EQ(announced(), QString()) << "an edit of the line is not announced";

    QTest::keyClick(view(), Qt::Key_Down);
    QTest::keyClick(view(), Qt::Key_Down);
    settle();
    EXPECT_EQ(announced(), QStringLiteral("Line 3: 5"));
}

// An unfinished line hides its error from the eye while the caret is on it. Typed there, the error stays
// unheard; reached by moving, it is announced as a result is and has its object, until the line is edited.
TEST_F(AccessibilityTest, AnUnfinishedLineIsHeardWhenTheCaretMovesOntoIt) {
    show();
    load(QStringLiteral("6 * 7"));
    columnAccessible()->childCount(); // a screen reader has read the window
    settle();
    QTest::keyClick(view(), Qt::Key_End);
    QTest::keyClick(view(), Qt::Key_Return);
    type("12 +");
    settle();
    EXPECT_FALSE(item(1).has_value());
    EXPECT_EQ(names(), QStringList{QStringLiteral("Line 1: 42")});
    EXPECT_EQ(announced(), QString());

    QTest::keyClick(view(), Qt::Key_Up);
    settle();
    EXPECT_EQ(announced(), QStringLiteral("Line 1: 42"));
    QTest::keyClick(view(), Qt::Key_Down);
    settle();
    EXPECT_EQ(announced(), QStringLiteral("Line 2: Expected a value"));
    EXPECT_EQ(names(),
              (QStringList{QStringLiteral("Line 1: 42"), QStringLiteral("Line 2: Expected a value")}));
    EXPECT_FALSE(item(1).has_value()) << "the eye still sees no error on the caret's line";

    QTest::keyClick(view(), Qt::Key_End);
    type(" 3 *");
    settle();
    EXPECT_EQ(names(), QStringList{QStringLiteral("Line 1: 42")}) << "typed again, the error hides";
}

// Copy feedback, a failed save and the save that recovers show in the save label, a status bar, and are
// announced through the notification inside it, which goes with the message.
TEST_F(AccessibilityTest, CopyFeedbackAndSaveFailuresAreAnnounced) {
    show();
    load(QStringLiteral("6 * 7"));
    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(controller->saveLabel());
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->role(), QAccessible::StatusBar);
    EXPECT_EQ(status->text(QAccessible::Name), controller->saveLabel()->text());

    controller->copyResult(0);
    EXPECT_EQ(announced(), QStringLiteral("Copied 42"));
    EXPECT_EQ(status->text(QAccessible::Name), QStringLiteral("Copied 42"));
    ASSERT_EQ(status->childCount(), 1);
    EXPECT_EQ(status->child(0), notice());
    EXPECT_FALSE(notice()->state().invisible);
    EXPECT_TRUE(QTest::qWaitFor([&] { return notice()->state().invisible; },
                                NotebookController::feedbackDuration + 2000))
        << "the notification goes with the message";
    EXPECT_EQ(notice()->text(QAccessible::Name), QString());

    auto blocked = switchToUnsavableSheet();
    type("7");
    blocked->flush();
    EXPECT_EQ(announced(), QStringLiteral("Not saved: Not a directory"));
    EXPECT_EQ(status->text(QAccessible::Name), QStringLiteral("Not saved: Not a directory"));

    // The save that recovers is heard too, so the failure is not the last word.
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("plain"))));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("plain")));
    blocked->flush();
    EXPECT_EQ(status->text(QAccessible::Name), QStringLiteral("Saved"));
    EXPECT_EQ(announced(), QStringLiteral("Saved"));
}

} // namespace
