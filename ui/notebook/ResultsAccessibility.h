#pragma once

#include "ui/common/Controls.h"
#include "ui/notebook/NotebookTextView.h"

#include <QAccessible>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace VexilUI {

class ResultLineAccessible;

// The results column as assistive technologies find it. The editor only paints its results, so this
// view lies over the column, takes no mouse and draws nothing, and stands for them: each line on
// screen with a result is an accessible object of its own, named like "Line 3: 14 USD" (an error by
// its message) and placed where the result is drawn, so that a screen reader's review of the window
// reads every result beside its line. When the caret reaches another line that has a result, the
// result is handed to onCaretResult to be announced, once: edits of the line announce nothing, so a
// screen reader does not speak every keystroke's result. An unfinished line hides its error from the eye
// while the caret is on it; when the caret reaches such a line by moving (not by typing), the error is
// announced as a result is, and the line has its object, until the caret leaves or the line is edited.
//
// The objects are kept up to date only while something reads them (an assistive technology is active
// or has asked for them), a moment after a change, so typing pays nothing otherwise.
class ResultsAccessibility : public QWidget {
    Q_OBJECT
public:
    // Lies over view's results column; parent is the view's own parent.
    ResultsAccessibility(NotebookTextView* view, QWidget* parent);
    ~ResultsAccessibility() override;

    // What is heard for a line's result (line 0-based, said from 1).
    static QString lineName(int line, const NotebookTextView::ResultItem& item);

    // The editor's results changed: the objects follow a moment later.
    void resultsDidChange();

    // The objects of the lines on screen with a result, by line, brought up to date first.
    const std::vector<ResultLineAccessible*>& lines();
    // What the caret's line's result is announced as; empty when the line has none.
    QString caretResult() const;
    // Announces a result the caret reached.
    std::function<void(const QString&)> onCaretResult;
    // What a line has but does not show while the caret is on it (an unfinished line's error); none
    // when it shows everything.
    std::function<std::optional<NotebookTextView::ResultItem>(int line)> unshownResult;

    NotebookTextView* view() const { return m_view; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isRead() const;
    void scheduleRefresh();
    // Places this view over the column and makes the objects those of the lines now on screen,
    // reporting each one made, gone or renamed.
    void refresh();
    void caretMayHaveMoved();
    void announceCaretLine();
    void clear();

    QPointer<NotebookTextView> m_view;
    std::vector<ResultLineAccessible*> m_lines;
    QTimer m_refreshTimer;
    bool m_stale = true;
    bool m_asked = false; // something asked for the objects
    int m_caretLine = -1; // the line whose result was announced last
    bool m_caretMoved = false;
    bool m_edited = false;          // a user's edit came since the caret last moved
    bool m_reachedByTyping = false; // the caret's line changed with an edit
    int m_revealedLine = -1;        // the caret's line, whose unshown result has its object
};

// One line's result: a virtual object, a child of the column's.
class ResultLineAccessible : public LeafAccessible {
public:
    ResultLineAccessible(ResultsAccessibility* column, int line, const QString& name, const QRectF& rect);

    int line() const { return m_line; }
    const QString& name() const { return m_name; }
    // Where the result is drawn, in view coordinates.
    const QRectF& viewRect() const { return m_rect; }
    void update(int line, const QString& name, const QRectF& rect);
    // The column let it go: the object answers as gone until Qt deletes it.
    void detach() { m_column = nullptr; }

    bool isValid() const override;
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QString text(QAccessible::Text t) const override;
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override;

private:
    QPointer<ResultsAccessibility> m_column;
    int m_line;
    QString m_name;
    QRectF m_rect;
};

} // namespace VexilUI
