// Line metrics, result layout and the queries built on them.
#include "ui/notebook/NotebookTextView.h"

#include "ui/notebook/TextViewGeometry.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextLine>

#include <algorithm>
#include <cmath>

namespace VexilUI {

using namespace TextGeometry;

qreal NotebookTextView::baselineOffset() const {
    // Every row is measured from the first character's baseline, as the editor font sets it.
    const QTextBlock first = document()->firstBlock();
    if (!isEmptyText() && first.isValid()) {
        document()->documentLayout()->blockBoundingRect(first); // lays the block out when it is not yet
        if (const QTextLayout* layout = first.layout(); layout && layout->lineCount() > 0)
            return layout->lineAt(0).ascent();
    }
    return QFontMetricsF(m_editorFont).ascent();
}

std::optional<NotebookTextView::LineMetric> NotebookTextView::metricFor(const QTextBlock& block, qreal offset,
                                                                        const LineMetric* previous) const {
    if (!block.isValid()) return std::nullopt;
    ++m_linesMeasured;
    const qreal spacing = lineSpacing(m_fontSize);
    const QRectF bounds = document()->documentLayout()->blockBoundingRect(block);
    LineMetric metric;
    metric.index = block.blockNumber();
    const QTextLayout* layout = block.layout();
    if (layout && layout->lineCount() > 0) {
        const QTextLine row = layout->lineAt(0);
        // The bounding rectangle starts at the first row and already holds the top inset.
        metric.rect = QRectF(m_gutterWidth, bounds.top(), row.width(), row.height() + spacing);
        metric.textMaxX = m_gutterWidth + row.naturalTextWidth();
    } else {
        // No row laid out: rows of the editor font's height. Asking for a line's place lays the text
        // out down to it, so only a text whose layout is held back has lines without rows, and then
        // none has one: the place follows from the line's number, without looking at the lines above.
        const qreal height = QFontMetricsF(m_editorFont).height() + spacing;
        const qreal top =
            previous ? previous->rect.bottom() : insetTop(m_fontSize) + block.blockNumber() * height;
        metric.rect = QRectF(m_gutterWidth, top, containerWidth(), height);
        metric.textMaxX = m_gutterWidth;
    }
    metric.baseline = metric.rect.top() + offset;
    return metric;
}

std::vector<NotebookTextView::LineMetric> NotebookTextView::lineMetrics() const {
    std::vector<LineMetric> metrics;
    metrics.reserve(size_t(document()->blockCount()));
    const qreal offset = baselineOffset();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        if (auto metric = metricFor(block, offset, metrics.empty() ? nullptr : &metrics.back()))
            metrics.push_back(*metric);
    return metrics;
}

std::optional<NotebookTextView::LineMetric> NotebookTextView::lineMetric(int line) const {
    if (line < 0) return std::nullopt;
    return metricFor(document()->findBlockByNumber(line), baselineOffset());
}

QSizeF NotebookTextView::measure(const QString& text, const QFont& font) const {
    // Results are only ever measured in the editor's two fonts: each has its cache, keyed by the text
    // alone, so a look-up builds nothing. Any other font is measured afresh.
    QHash<QString, QSizeF>* cache = &font == &m_editorFont  ? &m_sizeCaches[0]
                                    : &font == &m_smallFont ? &m_sizeCaches[1]
                                                            : nullptr;
    if (cache)
        if (auto found = cache->constFind(text); found != cache->constEnd()) return *found;
    const QFontMetricsF metrics(font);
    const QSizeF measured(metrics.horizontalAdvance(text), metrics.height());
    if (cache) {
        if (cache->size() >= 4001) cache->clear();
        cache->insert(text, measured);
    }
    return measured;
}

QString NotebookTextView::truncate(const QString& text, const QFont& font, qreal width) const {
    return TextGeometry::truncate(text, width, [&](const QString& s) { return measure(s, font).width(); });
}

NotebookTextView::ResultLayout NotebookTextView::resultLayout(const ResultItem& item,
                                                              const LineMetric& metric) const {
    const QFont& font = item.isError ? m_smallFont : m_editorFont;
    const qreal w = viewWidth();
    const qreal left = resultsLeft();
    const qreal available = std::max(w - resultRightInset(m_fontSize) - left, qreal(1));
    ResultLayout layout{truncate(item.text, font, available), {}, font};
    const QFontMetricsF metrics(font);
    layout.rect = resultTextRect(w, left, m_fontSize, measure(layout.text, font).width(), metric.baseline,
                                 metrics.ascent(), metrics.descent());
    return layout;
}

QRectF NotebookTextView::pillRect(const QRectF& textRect) const {
    return TextGeometry::pillRect(textRect, dividerX(), viewWidth(), m_fontSize);
}

std::optional<QRectF> NotebookTextView::resultRect(int line) const {
    const auto item = m_items.find(line);
    if (item == m_items.end() || item->second.isError) return std::nullopt;
    const auto metric = lineMetric(line);
    if (!metric) return std::nullopt;
    return resultLayout(item->second, *metric).rect;
}

bool NotebookTextView::isTruncated(int line) const {
    const auto item = m_items.find(line);
    if (item == m_items.end()) return false;
    const auto metric = lineMetric(line);
    if (!metric) return false;
    return resultLayout(item->second, *metric).text != item->second.text;
}

QTextBlock NotebookTextView::blockAt(qreal y) const {
    const QTextDocument* doc = document();
    // A text whose layout is held back has no rows yet: its lines are all of one height.
    if (const QTextLayout* first = doc->firstBlock().layout(); !first || first->lineCount() == 0) {
        const qreal height = QFontMetricsF(m_editorFont).height() + lineSpacing(m_fontSize);
        const qreal line = std::floor((y - insetTop(m_fontSize)) / height);
        return doc->findBlockByNumber(int(std::clamp(line, qreal(0), qreal(doc->blockCount() - 1))));
    }
    // The last line laid out that starts at or above y.
    return doc->findBlockByNumber(std::max(laidOutLinesAbove(y) - 1, 0));
}

std::vector<NotebookTextView::LineMetric> NotebookTextView::metricsAround(qreal top, qreal bottom) const {
    std::vector<LineMetric> metrics;
    // The line at the top and one more above it: a row reaches a little above its line's place,
    // never further.
    QTextBlock block = blockAt(top);
    if (block.previous().isValid()) block = block.previous();
    const qreal offset = baselineOffset();
    for (; block.isValid(); block = block.next()) {
        const auto metric = metricFor(block, offset, metrics.empty() ? nullptr : &metrics.back());
        if (!metric) continue;
        if (metric->rect.top() > bottom) break; // rows only go down from here
        metrics.push_back(*metric);
    }
    return metrics;
}

std::optional<int> NotebookTextView::resultLine(const QPointF& point) const {
    // Only the lines about the point can hold it: a result's hit rectangle lies within its line's row.
    for (const LineMetric& metric : metricsAround(point.y() - kNearPoint, point.y() + kNearPoint)) {
        const auto item = m_items.find(metric.index);
        if (item == m_items.end() || item->second.isError) continue;
        const QRectF hit = resultHitRect(resultLayout(item->second, metric).rect, metric.rect, m_fontSize);
        if (containsPoint(hit, point)) return metric.index;
    }
    return std::nullopt;
}

bool NotebookTextView::isOnDivider(const QPointF& point) const {
    return point.x() >= 0 && point.x() < viewWidth() && point.y() >= 0 &&
           std::abs(point.x() - dividerX()) <= 4;
}

} // namespace VexilUI
