#pragma once

#include "core/parser/Highlight.h"

#include <QAbstractTextDocumentLayout>
#include <QList>
#include <QTextBlock>

#include <functional>
#include <vector>

namespace VexilUI {

// The sheet editor's document layout: one block per line, every row of one pitch, the rows of a line
// wrapped at the text column's width. A line's height lives in its block's line count (in rows), which
// the document keeps in a tree of sums: a line's top and the line at a height are found in logarithmic
// time, and an edit moves the lines below it without touching them. A line never laid out counts one
// row. Lines are laid out, and coloured, only when drawn or asked for; each sits at its own (0, 0), so
// no place in a line's layout grows with the sheet.
class TextViewLayout : public QAbstractTextDocumentLayout {
    Q_OBJECT
    Q_PROPERTY(int cursorWidth READ cursorWidth WRITE setCursorWidth)

public:
    explicit TextViewLayout(QTextDocument* document);
    // Qt measures a word to its end for every row it breaks it into, which grows with the square of
    // its length: a line with a word longer than this (in UTF-16 units) breaks its rows anywhere.
    static constexpr qsizetype kLongestWord = 2000;
    ~TextViewLayout() override;

    struct Geometry {
        qreal left = 0;   // the text's left edge (the gutter's width)
        qreal inset = 0;  // above the first line and below the last
        qreal width = 0;  // the text column
        qreal pitch = 1;  // one row, its spacing included
        qreal ascent = 0; // from a row's top to its baseline
        bool operator==(const Geometry&) const = default;
    };
    const Geometry& geometry() const { return m_geometry; }
    // Every line is laid out again when next asked for.
    void setGeometry(const Geometry& geometry);

    // A line's highlights, ranges from the line's start; none for a line without.
    using HighlightsOf = std::function<const QList<VexilCore::Highlight>*(int line)>;
    // Where lines take their colours from when laid out; the lines laid out now take them at once
    // unless only some of them changed (then recolour says which).
    void setHighlightsOf(HighlightsOf highlightsOf, bool colourLaidOut = true);
    // Colours the given lines again, and those laid out while the text was ahead of the highlights.
    void recolour(const QList<int>& lines);
    // The text changed where the highlights do not know it yet: lines laid out meanwhile are coloured
    // again at the next recolour.
    void setHighlightsBehind() { m_highlightsBehind = true; }
    // The colour runs a line has (for tests and the few lines laid out).
    QList<QTextLayout::FormatRange> formatsOf(const QTextBlock& block) const;

    // Without laying anything out.
    qreal lineTop(const QTextBlock& block) const;
    QTextBlock blockAt(qreal y) const;
    // Lays a line out unless it is; answers its layout.
    QTextLayout* ensureLaidOut(const QTextBlock& block) const;
    bool isLaidOut(const QTextBlock& block) const;
    // Gives back the layouts and colours of lines outside [first, last], keeping keep's.
    void giveBack(int first, int last, const QTextBlock& keep);
    int laidOutCount() const { return int(m_laidOut.size()); }

    int cursorWidth() const { return m_cursorWidth; }
    void setCursorWidth(int width);

    void draw(QPainter* painter, const PaintContext& context) override;
    int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame* frame) const override;
    QRectF blockBoundingRect(const QTextBlock& block) const override;

signals:
    // A line laid out took another number of rows; its top was at top.
    void lineHeightChanged(qreal top, qreal oldHeight, qreal newHeight);

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    class Tracker;
    friend class Tracker;
    void layOut(QTextBlock block);
    void colour(QTextBlock block);
    void forget(Tracker* tracker);
    void clear(QTextBlock block);
    void setFormats(const QTextBlock& block, const QList<QTextLayout::FormatRange>& formats);
    void clearAll();
    void sizeChanged();

    Geometry m_geometry;
    HighlightsOf m_highlightsOf;
    int m_cursorWidth = 1;
    bool m_colouring = false;
    bool m_highlightsBehind = false;
    qreal m_lastHeight = -1;
    // The lines laid out, each by its block's user data, which leaves this list when its block goes.
    std::vector<Tracker*> m_laidOut;
};

} // namespace VexilUI
