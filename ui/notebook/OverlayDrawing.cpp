// The overlay: gutter numbers, divider, results, pills and the empty sheet's hint.
#include "ui/notebook/NotebookTextView.h"

#include "ui/common/Controls.h"
#include "ui/common/Theme.h"
#include "ui/notebook/LineMap.h"
#include "ui/notebook/TextViewGeometry.h"
#include "ui/notebook/TextViewLayout.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>

namespace VexilUI {

using namespace TextGeometry;

void NotebookTextView::setItems(Items items) {
    if (items == m_items) return;
    Items former = std::exchange(m_items, std::move(items));
    // Taking a long sheet's results apart costs the window a fraction of a second: it is done on
    // another thread, after any earlier such work.
    constexpr size_t kLetGoApart = 100000;
    if (former.size() >= kLetGoApart)
        m_formerItems = std::async(std::launch::async, [gone = std::move(former)]() mutable {
            const Items taken = std::move(gone);
        });
    itemsDidChange();
}

void NotebookTextView::patchItems(int first, int removed, int inserted,
                                  const std::vector<std::pair<int, std::optional<ResultItem>>>& lines) {
    // The lines the edit replaced one for one keep their entries when each is patched below: taking
    // them out and putting them back would move every entry after them twice.
    int kept = std::min(removed, inserted);
    for (int line = first, next = 0; line < first + kept; ++line) {
        while (next < int(lines.size()) && lines[size_t(next)].first < line)
            ++next;
        if (next == int(lines.size()) || lines[size_t(next)].first != line) {
            kept = 0;
            break;
        }
    }
    bool changed = m_items.splice(first + kept, removed - kept, inserted - kept);
    changed = m_items.patch(lines) || changed;
    if (changed) itemsDidChange();
}

void NotebookTextView::itemsDidChange() {
    if (m_hoveredLine) {
        const auto found = m_items.find(*m_hoveredLine);
        if (found == m_items.end() || found->second.isError()) m_hoveredLine.reset();
    }
    m_overlay.setNeedsDisplay();
    invalidateCursorRects();
}

void NotebookTextView::setHint(const QStringList& lines) {
    m_hint = lines;
    m_overlay.setNeedsDisplay();
}

void NotebookTextView::setResultsFraction(std::optional<qreal> fraction) {
    if (fraction == m_resultsFraction) return;
    m_resultsFraction = fraction;
    layoutContainer();
    m_overlay.setNeedsDisplay();
    invalidateCursorRects();
}

void NotebookTextView::setHoveredLine(std::optional<int> line) {
    if (line == m_hoveredLine) return;
    m_hoveredLine = line;
    m_overlay.setNeedsDisplay();
}

void NotebookTextView::setDraggingDivider(bool dragging) {
    if (dragging == m_isDraggingDivider) return;
    m_isDraggingDivider = dragging;
    m_overlay.setNeedsDisplay();
}

void NotebookTextView::showPillFeedback(PillFeedback kind, int line) {
    m_pillFeedback = PillState{line, kind};
    m_overlay.setNeedsDisplay();
    const int token = ++m_feedbackToken;
    // A newer flash moves the token on, so this older clearing does nothing.
    QTimer::singleShot(feedbackDuration(kind), this, [this, token] {
        if (m_feedbackToken != token) return;
        m_pillFeedback.reset();
        m_overlay.setNeedsDisplay();
    });
}

std::optional<QColor> NotebookTextView::pillColor(int line) const {
    const auto item = m_items.find(line);
    if (item == m_items.end() || item->second.isError()) return std::nullopt;
    if (m_pillFeedback && m_pillFeedback->line == line) {
        switch (m_pillFeedback->kind) {
        case PillFeedback::Inserted:
            return Theme::rgb(0xDFFF57, 0.45);
        case PillFeedback::Copied:
            return Theme::copied();
        }
    }
    if (m_hoveredLine == line) return Theme::lime();
    return std::nullopt;
}

// Line numbers and results are laid out once: shaping them again on every paint costs more than
// drawing them.
const QStaticText& NotebookTextView::staticText(const QString& text, bool small) const {
    QHash<QString, QStaticText>& cache = m_staticTexts[small ? 1 : 0];
    if (cache.size() > 4000) cache.clear();
    auto found = cache.find(text);
    if (found == cache.end()) {
        QStaticText laidOut(text);
        laidOut.setTextFormat(Qt::PlainText);
        laidOut.prepare(QTransform(), small ? m_smallFont : m_editorFont);
        found = cache.insert(text, laidOut);
    }
    return *found;
}

void NotebookTextView::paintEvent(QPaintEvent* event) {
    const int scrolled = verticalScrollBar()->value();
    layOutScreen();
    // The view moved to keep its line in place: what was asked for is drawn again, whole.
    if (verticalScrollBar()->value() != scrolled) viewport()->update();
    QTextEdit::paintEvent(event);
    QPainter painter(viewport());
    const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    painter.translate(-scroll);
    drawOverlay(painter, QRectF(event->rect().translated(scroll)));
    giveBackFarLines();
}

void NotebookTextView::layOutScreen() {
    QScrollBar* bar = verticalScrollBar();
    // A few rounds at most: each only lays out lines not laid out before.
    for (int round = 0; round < 8; ++round) {
        const bool atEnd = bar->value() > 0 && bar->value() >= bar->maximum();
        const qreal top = bar->value();
        const qreal bottom = top + viewport()->height();
        bool laidOut = false;
        for (QTextBlock block = m_layout->blockAt(top); block.isValid(); block = block.next()) {
            if (m_layout->lineTop(block) > bottom) break;
            if (m_layout->isLaidOut(block)) continue;
            m_layout->ensureLaidOut(block);
            laidOut = true;
        }
        if (atEnd && bar->value() < bar->maximum()) {
            bar->setValue(bar->maximum());
            continue;
        }
        if (!laidOut) break;
    }
}

void NotebookTextView::lineHeightChanged(qreal top, qreal oldHeight, qreal newHeight) {
    // The first line that starts on screen is the one that stays.
    QScrollBar* bar = verticalScrollBar();
    if (top < bar->value()) bar->setValue(bar->value() + int(std::lround(newHeight - oldHeight)));
}

void NotebookTextView::giveBackFarLines() {
    // Lines stay laid out within a screen above and below the one shown.
    const int shown = int(viewport()->height() / pitch()) + 1;
    if (m_layout->laidOutCount() <= 8 * shown + 64) return;
    const int first = m_layout->blockAt(verticalScrollBar()->value()).blockNumber();
    m_layout->giveBack(first - 2 * shown, first + 3 * shown, textCursor().block());
}

void NotebookTextView::drawOverlay(QPainter& painter, const QRectF& dirtyRect) const {
    fillInBands(painter, QRectF(nearest(dividerX()), dirtyRect.top(), 1, dirtyRect.height()),
                m_isDraggingDivider ? Theme::muted() : Theme::divider());

    const QFontMetricsF smallMetrics(m_smallFont);
    const QFontMetricsF editorMetrics(m_editorFont);
    const qreal numberRight = m_gutterWidth - nearest(m_fontSize * 0.9);
    // Metrics are taken line by line from the line just above the dirty rectangle.
    std::optional<LineMetric> first;
    QTextBlock start = m_layout->blockAt(dirtyRect.top() - 40);
    if (start.isValid() && start.previous().isValid()) start = start.previous();
    for (QTextBlock block = start; block.isValid(); block = block.next()) {
        const auto current = metricFor(block);
        if (!current) continue;
        if (!first) first = current;
        const LineMetric& metric = *current;
        if (metric.rect.bottom() < dirtyRect.top() - 40) continue;
        if (metric.rect.top() > dirtyRect.bottom() + 40) break; // rows only go down from here

        // Right-aligned by counting digits, so numbers do not wobble with proportional digit widths.
        const QString number = QString::number(metric.index + 1);
        painter.setFont(m_smallFont);
        painter.setPen(Theme::muted());
        painter.drawStaticText(
            QPointF(numberRight - number.size() * m_digitAdvance, metric.baseline - smallMetrics.ascent()),
            staticText(number, true));

        const auto item = m_items.find(metric.index);
        if (item == m_items.end()) continue;
        const ResultLayout layout = resultLayout(item->second, metric);
        QColor textColor = item->second.isError() ? Theme::error() : Theme::result();
        if (const auto pill = pillColor(metric.index)) {
            const QRectF r = pillRect(layout.rect);
            QPainterPath capsule;
            capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(capsule, *pill);
            painter.restore();
            textColor = Theme::ink();
        }
        painter.setFont(layout.font);
        painter.setPen(textColor);
        painter.drawStaticText(layout.rect.topLeft(), staticText(layout.text, item->second.isError()));
    }

    if (isEmptyText() && first && !m_hint.isEmpty()) {
        painter.setFont(m_editorFont);
        painter.setPen(Theme::rgb(0x878B93, 0.55));
        for (qsizetype i = 0; i < m_hint.size(); ++i) {
            const qreal top = first->baseline - editorMetrics.ascent() + qreal(i) * first->rect.height();
            painter.drawText(QPointF(first->rect.left() + 2, top + editorMetrics.ascent()), m_hint.at(i));
        }
    }
}

} // namespace VexilUI
