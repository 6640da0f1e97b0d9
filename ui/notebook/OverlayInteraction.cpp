// Hover, clicks on results, the divider drag, cursors and tooltips of the results column.
#include "ui/notebook/NotebookTextView.h"

#include "ui/common/KeyNames.h"
#include "ui/notebook/TextViewGeometry.h"

#include <QCursor>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>

namespace VexilUI {

using namespace TextGeometry;

// Adds both scroll offsets, turning a viewport position into document coordinates; every hit test
// here (isOnDivider, resultLine, toolTipRect) expects points in that space.
QPointF NotebookTextView::viewPoint(const QPointF& viewportPos) const {
    return viewportPos + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

// Returns true only when it has set the cursor itself (divider or result); on false the caller
// picks one, as mouseMoveEvent does with the I-beam. While the divider is dragged the hovered line
// is cleared, so no pill stays lit.
bool NotebookTextView::updateHover(const QPointF& point) {
    if (m_isDraggingDivider || isOnDivider(point)) {
        setHoveredLine(std::nullopt);
        viewport()->setCursor(Qt::SplitHCursor);
        return true;
    }
    const std::optional<int> line = resultLine(point);
    setHoveredLine(line);
    if (!line) return false;
    viewport()->setCursor(Qt::PointingHandCursor);
    return true;
}

void NotebookTextView::invalidateCursorRects() {
    // The cursor follows the new results or column width without waiting for the pointer to move.
    const QPoint local = viewport()->mapFromGlobal(QCursor::pos());
    if (!viewport()->rect().contains(local)) return;
    const QPointF point = viewPoint(local);
    // The checks run in the same order as in updateHover, so the divider wins over a result lying
    // under it.
    if (m_isDraggingDivider || isOnDivider(point))
        viewport()->setCursor(Qt::SplitHCursor);
    else if (resultLine(point))
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->setCursor(Qt::IBeamCursor);
}

// Clamps the wanted pixel width against the view and gutter and stores it as a fraction of the
// view width: with a view 1000 wide and 300 left after clamping, the fraction is 0.3. A view of
// zero width stores nothing, which also keeps the division away from zero.
void NotebookTextView::setResultsWidth(qreal width) {
    const qreal w = viewWidth();
    if (w <= 0) return;
    const qreal fraction = clampResultsWidth(w, m_gutterWidth, width) / w;
    if (!m_resultsFraction || *m_resultsFraction != fraction) setResultsFraction(fraction);
}

// The pill flashes before the callback runs; Copied goes to onResultCopy, anything else to
// onResultClick, and either may be unset.
void NotebookTextView::activateResult(int line, PillFeedback kind) {
    showPillFeedback(kind, line);
    if (kind == PillFeedback::Copied) {
        if (onResultCopy) onResultCopy(line);
    } else if (onResultClick) {
        onResultClick(line);
    }
}

// Used by both single and double presses; Alt held copies, otherwise the line is inserted. The
// release that follows is swallowed too, so the editor never sees half a click.
bool NotebookTextView::handleResultPress(QMouseEvent* event) {
    const std::optional<int> line = resultLine(viewPoint(event->position()));
    if (!line) return false;
    // The editor's own handling does not run: the caret and selection stay where they are.
    activateResult(*line,
                   (event->modifiers() & Qt::AltModifier) ? PillFeedback::Copied : PillFeedback::Inserted);
    m_swallowRelease = true;
    event->accept();
    return true;
}

void NotebookTextView::mousePressEvent(QMouseEvent* event) {
    // Each new press clears whatever swallowing an earlier gesture left behind.
    m_swallowRelease = false;
    if (event->button() == Qt::LeftButton) {
        const QPointF point = viewPoint(event->position());
        if (isOnDivider(point)) {
            setDraggingDivider(true);
            // Keeps where on the divider the press landed, so the divider then moves by the
            // pointer's travel instead of jumping under the pointer.
            m_dragOffset = point.x() - dividerX();
            m_swallowRelease = true;
            event->accept();
            return;
        }
        if (handleResultPress(event)) return;
    }
    QTextEdit::mousePressEvent(event);
}

void NotebookTextView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double-click arrives here instead of mousePressEvent.
    m_swallowRelease = false;
    if (event->button() == Qt::LeftButton) {
        // A double-click on the divider drops the chosen fraction altogether and reports nullopt
        // to the listener.
        if (isOnDivider(viewPoint(event->position()))) {
            setDraggingDivider(false);
            setResultsFraction(std::nullopt);
            if (onDividerMoved) onDividerMoved(std::nullopt);
            event->accept();
            return;
        }
        if (handleResultPress(event)) return;
    }
    QTextEdit::mouseDoubleClickEvent(event);
}

void NotebookTextView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF point = viewPoint(event->position());
    if (m_isDraggingDivider) {
        // The width is counted from the right edge: with a view 1000 wide, the pointer at x 710
        // and an offset of 10, the divider sits at 700 and the results get 300 before clamping.
        setResultsWidth(viewWidth() - (point.x() - m_dragOffset));
        viewport()->setCursor(Qt::SplitHCursor);
        event->accept();
        return;
    }
    // With no button held the editor's own handler only looks for a list marker under the pointer,
    // going through every line of the text to find none: it is left out then.
    if (event->buttons() != Qt::NoButton) {
        QTextEdit::mouseMoveEvent(event);
        return;
    }
    // Hover only follows the pointer in the active window.
    if (isActiveWindow() && !updateHover(point)) viewport()->setCursor(Qt::IBeamCursor);
}

// Moves only resize the column; the listener hears the final fraction once, here, when the drag
// ends.
void NotebookTextView::mouseReleaseEvent(QMouseEvent* event) {
    if (m_isDraggingDivider) {
        setDraggingDivider(false);
        m_swallowRelease = false;
        invalidateCursorRects();
        if (onDividerMoved) onDividerMoved(m_resultsFraction);
        event->accept();
        return;
    }
    if (m_swallowRelease) {
        m_swallowRelease = false;
        event->accept();
        return;
    }
    QTextEdit::mouseReleaseEvent(event);
}

// An error shows its own text renumbered for this line; a result gets the usage sentence, led by
// its full text when the column shows it cut. The line is zero-based, hence the plus one.
QString NotebookTextView::tooltip(const ResultItem& item, int line, bool shortened) {
    if (item.isError()) return item.textAt(line);
    // Where the desktop takes Alt+click, the right-click menu copies it.
    const QString sentence = modifierName(Qt::AltModifier) +
                             QStringLiteral(" + click or right-click to copy \u00B7 Click to insert line") +
                             QString::number(line + 1);
    return shortened ? item.text() + u'\n' + sentence : sentence;
}

// Only rows near the point are searched; a row without an item is skipped, and an empty string
// means no tooltip.
QString NotebookTextView::toolTipText(const QPointF& point) const {
    for (const LineMetric& metric : metricsAround(point.y() - kNearPoint, point.y() + kNearPoint)) {
        const auto item = m_items.find(metric.index);
        if (item == m_items.end()) continue;
        if (point.y() >= metric.rect.top() && point.y() < metric.rect.bottom())
            return tooltip(item->second, metric.index, isTruncated(metric.index));
    }
    return {};
}

// A result's hit area comes from resultHitRect; an error counts only when the text shown differs
// from its full text. The first area holding the point wins.
std::optional<QRectF> NotebookTextView::toolTipRect(const QPointF& point) const {
    for (const LineMetric& metric : metricsAround(point.y() - kNearPoint, point.y() + kNearPoint)) {
        const auto item = m_items.find(metric.index);
        if (item == m_items.end()) continue;
        const ResultLayout layout = resultLayout(item->second, metric);
        QRectF rect;
        if (!item->second.isError())
            rect = resultHitRect(layout.rect, metric.rect, m_fontSize);
        else if (layout.text != item->second.textAt(metric.index))
            rect = layout.rect; // an error only explains itself when it is cut short
        else
            continue;
        if (containsPoint(rect, point)) return rect;
    }
    return std::nullopt;
}

bool NotebookTextView::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        const QPointF point = viewPoint(help->pos());
        // The area is checked first, so the text is only looked up where the tooltip can actually
        // appear.
        const std::optional<QRectF> rect = toolTipRect(point);
        QString text = rect ? toolTipText(point) : QString();
        if (text.isEmpty()) {
            QToolTip::hideText();
        } else {
            // A result such as "< 5" must not be read as markup.
            if (Qt::mightBeRichText(text)) text = Qt::convertFromPlainText(text);
            const QPointF scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
            // The area, moved back into viewport coordinates, is given to Qt so the tooltip hides
            // once the pointer leaves it.
            QToolTip::showText(help->globalPos(), text, viewport(),
                               rect->translated(-scroll).toAlignedRect());
        }
        return true;
    }
    case QEvent::Leave:
        // Leaving clears the hover so no pill stays lit; the event still goes on to the editor.
        setHoveredLine(std::nullopt);
        break;
    default:
        break;
    }
    return QTextEdit::viewportEvent(event);
}

} // namespace VexilUI
