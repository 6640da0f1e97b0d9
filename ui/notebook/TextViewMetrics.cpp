// Line metrics, result layout and the queries built on them.
#include "ui/notebook/NotebookTextView.h"

#include "ui/notebook/TextViewGeometry.h"
#include "ui/notebook/TextViewLayout.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextLine>

#include <algorithm>
#include <cmath>
#include <limits>

namespace VexilUI {

using namespace TextGeometry;

// Builds one line's metric. The top comes from the layout's sums of row counts and the baseline
// adds m_rowAscent to it, so neither needs the line laid out. The width and the text's right end
// come from the first row alone. An invalid block gives nothing, and each call adds one to
// m_linesMeasured. When the layout has no rows, the width stays containerWidth() and textMaxX
// stays at the gutter's edge.
std::optional<NotebookTextView::LineMetric> NotebookTextView::metricFor(const QTextBlock& block) const {
    if (!block.isValid()) return std::nullopt;
    ++m_linesMeasured;
    // A line's place needs no layout; its first row's text does.
    const QTextLayout* layout = m_layout->ensureLaidOut(block);
    LineMetric metric;
    metric.index = block.blockNumber();
    // The rectangle is one pitch tall even for a wrapped line; only its top follows the rows of
    // the lines above.
    metric.rect = QRectF(m_gutterWidth, m_layout->lineTop(block), containerWidth(), pitch());
    metric.baseline = metric.rect.top() + m_rowAscent;
    metric.textMaxX = m_gutterWidth;
    if (layout && layout->lineCount() > 0) {
        const QTextLine row = layout->lineAt(0);
        metric.rect.setWidth(row.width());
        metric.textMaxX = m_gutterWidth + row.naturalTextWidth();
    }
    return metric;
}

// Every block goes through ensureLaidOut, so this lays out the whole sheet. metricsAround keeps to
// a band of it instead.
std::vector<NotebookTextView::LineMetric> NotebookTextView::lineMetrics() const {
    std::vector<LineMetric> metrics;
    metrics.reserve(size_t(document()->blockCount()));
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        if (auto metric = metricFor(block)) metrics.push_back(*metric);
    return metrics;
}

// A negative number gives nothing here. A number past the last line finds an invalid block, which
// metricFor also turns into nothing.
std::optional<NotebookTextView::LineMetric> NotebookTextView::lineMetric(int line) const {
    if (line < 0) return std::nullopt;
    return metricFor(document()->findBlockByNumber(line));
}

// Fonts are matched by address, not by value, so an equal copy of the editor font misses both
// caches. Each miss costs a QFontMetricsF and a horizontalAdvance call.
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
        // The cache is emptied whole rather than trimmed, so it never holds more than 4001 sizes.
        if (cache->size() >= 4001) cache->clear();
        cache->insert(text, measured);
    }
    return measured;
}

// Every trial width the shortening asks for goes through measure, so repeated results in the
// editor's fonts hit the caches.
QString NotebookTextView::truncate(const QString& text, const QFont& font, qreal width) const {
    return TextGeometry::truncate(text, width, [&](const QString& s) { return measure(s, font).width(); });
}

// Error results are set in the small font and the others in the editor font. The width left for
// the text runs from resultsLeft() to the right inset and is never less than 1. For example, a
// view 800 wide with results at 500 and an inset of 20 leaves 280. The rectangle is then placed on
// the line's baseline, using the shortened text's measured width and the font's ascent and
// descent.
NotebookTextView::ResultLayout NotebookTextView::resultLayout(const ResultItem& item,
                                                              const LineMetric& metric) const {
    const QFont& font = item.isError() ? m_smallFont : m_editorFont;
    const qreal w = viewWidth();
    const qreal left = resultsLeft();
    const qreal available = std::max(w - resultRightInset(m_fontSize) - left, qreal(1));
    ResultLayout layout{truncate(item.textAt(metric.index), font, available), {}, font};
    const QFontMetricsF metrics(font);
    layout.rect = resultTextRect(w, left, m_fontSize, measure(layout.text, font).width(), metric.baseline,
                                 metrics.ascent(), metrics.descent());
    return layout;
}

QRectF NotebookTextView::pillRect(const QRectF& textRect) const {
    return TextGeometry::pillRect(textRect, dividerX(), viewWidth(), m_fontSize);
}

// Nothing for a line without an item, for an error result, or for a line past the sheet's end.
std::optional<QRectF> NotebookTextView::resultRect(int line) const {
    const auto item = m_items.find(line);
    if (item == m_items.end() || item->second.isError()) return std::nullopt;
    const auto metric = lineMetric(line);
    if (!metric) return std::nullopt;
    return resultLayout(item->second, *metric).rect;
}

// Unlike resultRect, this counts error results too. A result is truncated when its shortened text
// differs from its full text.
bool NotebookTextView::isTruncated(int line) const {
    const auto item = m_items.find(line);
    if (item == m_items.end()) return false;
    const auto metric = lineMetric(line);
    if (!metric) return false;
    return resultLayout(item->second, *metric).text != item->second.textAt(line);
}

// Only the band's lines and one above are measured and laid out, so the cost follows the band's
// height and not the sheet's length.
std::vector<NotebookTextView::LineMetric> NotebookTextView::metricsAround(qreal top, qreal bottom) const {
    std::vector<LineMetric> metrics;
    // The line at the top and one more above it: a row reaches a little above its line's place,
    // never further.
    QTextBlock block = m_layout->blockAt(top);
    if (block.previous().isValid()) block = block.previous();
    for (; block.isValid(); block = block.next()) {
        const auto metric = metricFor(block);
        if (!metric) continue;
        if (metric->rect.top() > bottom) break; // rows only go down from here
        metrics.push_back(*metric);
    }
    return metrics;
}

// The band reaches kNearPoint above and below the point, and error results are skipped. Lines are
// tried top to bottom, and the first hit rectangle that holds the point gives its line.
std::optional<int> NotebookTextView::resultLine(const QPointF& point) const {
    // Only the lines about the point can hold it: a result's hit rectangle lies within its line's row.
    for (const LineMetric& metric : metricsAround(point.y() - kNearPoint, point.y() + kNearPoint)) {
        const auto item = m_items.find(metric.index);
        if (item == m_items.end() || item->second.isError()) continue;
        const QRectF hit = resultHitRect(resultLayout(item->second, metric).rect, metric.rect, m_fontSize);
        if (containsPoint(hit, point)) return metric.index;
    }
    return std::nullopt;
}

// The divider's grab zone reaches 4 units either side of dividerX(). It must also lie inside the
// view's width and at or below its top; no bottom limit applies.
bool NotebookTextView::isOnDivider(const QPointF& point) const {
    return point.x() >= 0 && point.x() < viewWidth() && point.y() >= 0 &&
           std::abs(point.x() - dividerX()) <= 4;
}

} // namespace VexilUI
