/*
 * Gives the results overlay its accessible tree: a grouping interface for the overlay widget,
 * whose children are one leaf object for each result line on screen, and the upkeep that keeps
 * those leaves in step with the editor. Scrolls, paints, resizes and result changes mark the list
 * stale and start a zero-interval single-shot timer, and either the timer's slot or a reader's
 * call to lines() rebuilds the list; these triggers start the timer only while isRead() holds.
 * Caret moves go through the same timer, so the edit that caused a move is known before
 * announceCaretLine decides whether to pass the line's result to onCaretResult. Each leaf keeps a
 * QPointer to the column and is detached before its interface is deleted, so a leaf that outlives
 * the column reports itself invalid.
 */
#include "ui/notebook/ResultsAccessibility.h"

#include "ui/common/Controls.h"
#include "ui/notebook/CaretLine.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QScrollBar>

#include <cmath>

namespace VexilUI {

namespace {

// The column: a group whose children are the results on screen.
class ResultsColumnAccessible : public QAccessibleWidget {
public:
    explicit ResultsColumnAccessible(ResultsAccessibility* column)
        : QAccessibleWidget(column, QAccessible::Grouping) {}

    // Goes through lines(), which marks the column as asked and rebuilds a stale list, so the
    // first query from an assistive technology both turns the upkeep on and gets current children.
    int childCount() const override { return int(column()->lines().size()); }
    QAccessibleInterface* child(int index) const override {
        const std::vector<ResultLineAccessible*>& lines = column()->lines();
        // An index outside the list gives null rather than reading past the vector.
        return index >= 0 && size_t(index) < lines.size() ? lines[size_t(index)] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const std::vector<ResultLineAccessible*>& lines = column()->lines();
        // Compares the interface pointer with each leaf pointer; a child that is not one of this
        // column's current leaves gives -1.
        const auto found = std::find(lines.begin(), lines.end(), child);
        return found == lines.end() ? -1 : int(found - lines.begin());
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // x and y are global coordinates, the same space that ResultLineAccessible::rect() answers
        // in; the first leaf containing the point wins.
        for (ResultLineAccessible* line : column()->lines())
            if (line->rect().contains(x, y)) return line;
        return nullptr;
    }

private:
    // The cast holds because the factory creates this interface only for ResultsAccessibility
    // widgets.
    ResultsAccessibility* column() const { return static_cast<ResultsAccessibility*>(widget()); }
};

} // namespace

// --- ResultLineAccessible -----------------------------------------------------------------------------

ResultLineAccessible::ResultLineAccessible(ResultsAccessibility* column, int line, const QString& name,
                                           const QRectF& rect)
    : m_column(column), m_line(line), m_name(name), m_rect(rect) {}

// Called by refresh for a line it keeps; refresh compares the old name first to decide whether to
// report NameChanged.
void ResultLineAccessible::update(int line, const QString& name, const QRectF& rect) {
    m_line = line;
    m_name = name;
    m_rect = rect;
}

bool ResultLineAccessible::isValid() const {
    // False once the column detaches the object or once the editor it reads is destroyed, which
    // the QPointer in the column reports as null.
    return m_column && m_column->view();
}

QWindow* ResultLineAccessible::window() const {
    return m_column ? m_column->window()->windowHandle() : nullptr;
}

QAccessibleInterface* ResultLineAccessible::parent() const {
    return m_column ? QAccessible::queryAccessibleInterface(m_column.data()) : nullptr;
}

QString ResultLineAccessible::text(QAccessible::Text t) const {
    return t == QAccessible::Name ? m_name : QString();
}

QRect ResultLineAccessible::rect() const {
    if (!isValid()) return {};
    const NotebookTextView* view = m_column->view();
    // m_rect is in view coordinates: subtracting the view point of the origin gives viewport
    // coordinates, which are then mapped to global. A result at y 500 with the view scrolled so
    // that the origin maps to y 420 lies at y 80 in the viewport.
    const QRect inViewport = m_rect.translated(-view->viewPoint(QPointF(0, 0))).toAlignedRect();
    return QRect(view->viewport()->mapToGlobal(inViewport.topLeft()), inViewport.size());
}

QAccessible::State ResultLineAccessible::state() const {
    QAccessible::State state;
    state.readOnly = true;
    if (!isValid()) {
        state.invisible = true;
        return state;
    }
    // Scrolled away since the column last looked: still there until the next look, but not on screen.
    const NotebookTextView* view = m_column->view();
    // The visible part of the view in the same coordinates as m_rect, so the two can be
    // intersected directly.
    const QRectF shown(view->viewPoint(QPointF(0, 0)), QSizeF(view->viewport()->size()));
    state.offscreen = !view->isVisible() || !shown.intersects(m_rect);
    return state;
}

// --- ResultsAccessibility -----------------------------------------------------------------------------

ResultsAccessibility::ResultsAccessibility(NotebookTextView* view, QWidget* parent)
    : QWidget(parent), m_view(view) {
    // Makes Qt build a ResultsColumnAccessible whenever it asks for this widget's interface.
    installAccessibleFactoryOf<ResultsAccessibility, ResultsColumnAccessible>();
    // The overlay sits over the editor; mouse events pass through to the editor beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Results"));
    m_refreshTimer.setSingleShot(true);
    // Interval zero coalesces every trigger within one pass of the event loop into a single
    // refresh and runs it after the signals of the current edit have been delivered.
    m_refreshTimer.setInterval(0);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] {
        // Refresh first, so that when the caret's line is announced the list already matches the
        // screen.
        if (m_stale) refresh();
        if (m_caretMoved) announceCaretLine();
    });
    // Whatever moves a result on screen repaints the editor: a scroll, a resize, the divider, the font.
    view->viewport()->installEventFilter(this);
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        m_stale = true;
        scheduleRefresh();
    });
    // The editor sends this before the selection change that an edit causes, so caretMayHaveMoved
    // can tell a caret moved by typing from one moved by navigation.
    connect(view, &NotebookTextView::textWillLayout, this, [this] { m_edited = true; });
    connect(view, &NotebookTextView::selectionDidChange, this, &ResultsAccessibility::caretMayHaveMoved);
}

ResultsAccessibility::~ResultsAccessibility() {
    clear();
}

QString ResultsAccessibility::lineName(int line, const NotebookTextView::ResultItem& item) {
    return QStringLiteral("Line ") + QString::number(line + 1) + QStringLiteral(": ") + item.text();
}

bool ResultsAccessibility::isRead() const {
    // m_asked never goes back to false, so once any reader has asked, upkeep continues even if
    // QAccessible later reports itself inactive.
    return m_asked || QAccessible::isActive();
}

void ResultsAccessibility::scheduleRefresh() {
    // A timer that is already running is left alone, so a burst of triggers does not keep delaying
    // the refresh.
    if (isRead() && !m_refreshTimer.isActive()) m_refreshTimer.start();
}

void ResultsAccessibility::resultsDidChange() {
    m_stale = true;
    scheduleRefresh();
}

bool ResultsAccessibility::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint || event->type() == QEvent::Resize) {
        m_stale = true;
        scheduleRefresh();
    }
    // The filter only watches: every event still reaches the viewport.
    return QWidget::eventFilter(watched, event);
}

const std::vector<ResultLineAccessible*>& ResultsAccessibility::lines() {
    // Set before the refresh so that later changes schedule their own refreshes through isRead().
    m_asked = true;
    if (m_stale) refresh();
    return m_lines;
}

void ResultsAccessibility::refresh() {
    // Cleared first, so a call to lines() during the notifications below does not start a second
    // refresh.
    m_stale = false;
    NotebookTextView* view = m_view;
    if (!view) {
        clear();
        return;
    }
    QWidget* viewport = view->viewport();
    const QPointF origin = view->viewPoint(QPointF(0, 0));
    const QRectF shown(origin, QSizeF(viewport->size()));
    if (parentWidget()) {
        // The overlay covers the viewport from the divider to the right edge. With the divider at
        // x 600 and the view scrolled 100 to the right, left is 500; in a viewport 800 wide the
        // frame is 300 wide. Clamping keeps the frame inside the viewport when the divider is
        // scrolled out of view.
        const int left = std::clamp(int(std::floor(view->dividerX() - origin.x())), 0, viewport->width());
        const QPoint topLeft = viewport->mapTo(parentWidget(), QPoint(left, 0));
        const QRect frame(topLeft, QSize(viewport->width() - left, viewport->height()));
        if (geometry() != frame) setGeometry(frame);
    }

    struct Shown {
        int line;
        QString name;
        QRectF rect;
    };
    std::vector<Shown> now;
    const NotebookTextView::Items& items = view->items();
    // With no results and no revealed line, nothing can be shown and the walk over visible lines
    // is skipped.
    if (!items.empty() || m_revealedLine >= 0) {
        for (const NotebookTextView::LineMetric& metric : view->visibleLineMetrics()) {
            const auto item = items.find(metric.index);
            std::optional<NotebookTextView::ResultItem> unshown;
            // The unshown result is asked for only on the revealed line and only when that line
            // has no ordinary result.
            if (item == items.end() && metric.index == m_revealedLine && unshownResult)
                unshown = unshownResult(metric.index);
            if (item == items.end() && !unshown) continue;
            const NotebookTextView::ResultItem& shownItem = unshown ? *unshown : item->second;
            const QRectF rect = view->resultLayout(shownItem, metric).rect;
            // A line may be visible while its result's rectangle lies outside the viewport; such a
            // line gets no object.
            if (rect.intersects(shown))
                now.push_back({metric.index, lineName(metric.index, shownItem), rect});
        }
    }

    // Both lists run by line: a line kept keeps its object, renamed when its result changed.
    std::vector<ResultLineAccessible*> gone;
    std::vector<ResultLineAccessible*> made;
    std::vector<ResultLineAccessible*> renamed;
    std::vector<ResultLineAccessible*> kept;
    kept.reserve(now.size());
    size_t old = 0;
    for (const Shown& line : now) {
        while (old < m_lines.size() && m_lines[old]->line() < line.line)
            gone.push_back(m_lines[old++]);
        if (old < m_lines.size() && m_lines[old]->line() == line.line) {
            ResultLineAccessible* object = m_lines[old++];
            if (object->name() != line.name) renamed.push_back(object);
            object->update(line.line, line.name, line.rect);
            kept.push_back(object);
        } else {
            auto* object = new ResultLineAccessible(this, line.line, line.name, line.rect);
            // Registering gives the leaf a unique id, which the column reports in its events and
            // later uses to delete it.
            QAccessible::registerAccessibleInterface(object);
            made.push_back(object);
            kept.push_back(object);
        }
    }
    // Every old object the loop did not reach lies past the last line shown and is gone too.
    gone.insert(gone.end(), m_lines.begin() + qsizetype(old), m_lines.end());

    // A gone object is reported while it can still say where it was.
    for (ResultLineAccessible* object : gone) {
        // Reported before detaching, while isValid() is still true and the object can still give
        // its parent and rectangle.
        notifyAccessible(object, QAccessible::ObjectDestroyed);
        object->detach();
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(object));
    }
    // The list is replaced before ObjectCreated goes out, so a reader that asks the column for its
    // children in response finds the new ones.
    m_lines = std::move(kept);
    for (ResultLineAccessible* object : made)
        notifyAccessible(object, QAccessible::ObjectCreated);
    for (ResultLineAccessible* object : renamed)
        notifyAccessible(object, QAccessible::NameChanged);
}

void ResultsAccessibility::clear() {
    // Leaves are deleted without any notification; the column's destructor and a refresh that
    // finds no view both end here.
    for (ResultLineAccessible* object : std::exchange(m_lines, {})) {
        object->detach();
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(object));
    }
}

void ResultsAccessibility::caretMayHaveMoved() {
    // A user's edit comes before the caret move it makes.
    const bool edited = std::exchange(m_edited, false);
    if (!m_view || !isRead()) return;
    // m_caretLine is the line announced last, so this compares against the announcement rather
    // than the last move.
    if (caretLineOf(*m_view) == m_caretLine) {
        // Typing within the line: its unshown result hides again.
        if (edited && !m_caretMoved && std::exchange(m_revealedLine, -1) >= 0) resultsDidChange();
        return;
    }
    m_reachedByTyping = edited;
    m_caretMoved = true;
    // Started directly rather than through scheduleRefresh, since isRead() was checked above and a
    // pending refresh and announcement can share the same timer run.
    m_refreshTimer.start();
}

QString ResultsAccessibility::caretResult() const {
    if (!m_view) return {};
    const int line = caretLineOf(*m_view);
    const NotebookTextView::Items& items = m_view->items();
    // An ordinary result takes precedence; the unshown one counts only on the revealed line.
    if (const auto item = items.find(line); item != items.end()) return lineName(line, item->second);
    if (line == m_revealedLine && unshownResult)
        if (const std::optional<NotebookTextView::ResultItem> unshown = unshownResult(line))
            return lineName(line, *unshown);
    return {};
}

void ResultsAccessibility::announceCaretLine() {
    m_caretMoved = false;
    if (!m_view) return;
    const int line = caretLineOf(*m_view);
    // A line reached by typing keeps its error unshown.
    const bool typed = m_reachedByTyping;
    // The caret may have come back to the announced line before the timer fired; nothing is
    // announced then.
    if (line == m_caretLine) return;
    m_caretLine = line;
    // A line reached by typing is never revealed; any other line is revealed only if unshownResult
    // has something for it.
    const int revealed = !typed && unshownResult && unshownResult(line) ? line : -1;
    // Refreshed at once when the revealed line changes, so the line's object exists before its
    // result is announced.
    if (std::exchange(m_revealedLine, revealed) != revealed) refresh();
    if (const QString result = caretResult(); !result.isEmpty() && onCaretResult) onCaretResult(result);
}

} // namespace VexilUI
