#pragma once

#include "core/parser/Highlight.h"
#include "core/values/TextRange.h"
#include "ui/notebook/LineMap.h"
#include "ui/notebook/ResultItem.h"

#include <QFont>
#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QStaticText>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include <array>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QMenu;
class QPainter;

namespace VexilUI {

// Who follows the view's text by its edits rather than by comparing it.
enum class TextReader : int { Evaluator, Undo, Count };

class NotebookTextView;
class Pasteboard;
class TextViewLayout;

// Draws everything the editor shows besides its text (gutter numbers, divider, results, pills, hint).
// It is not a widget of its own: the text view paints it over its text in the same coordinates, so the
// overlay never takes a click.
class OverlayView {
public:
    explicit OverlayView(NotebookTextView* owner) : owner(owner) {}
    QPointer<NotebookTextView> owner;

    // Asks for the whole overlay to be drawn again.
    void setNeedsDisplay();
    int displayRequests() const { return m_requests; }

private:
    int m_requests = 0;
};

// The sheet editor: a plain-text editor with a line-number gutter on its left and a results column on
// its right, each line's result level with the line's first row. One coordinate space ("view
// coordinates": the viewport's content coordinates, y growing downwards) holds gutter, text and results.
class NotebookTextView : public QTextEdit {
    Q_OBJECT

public:
    using ResultItem = VexilUI::ResultItem;
    using Items = LineMap<ResultItem>; // by 0-based line

    struct LineMetric {
        int index = 0; // 0-based line
        QRectF rect;   // the line's first row, x = gutter width
        qreal baseline = 0;
        qreal textMaxX = 0; // right end of the text on that row
    };

    enum class PillFeedback { Inserted, Copied };
    struct PillState {
        int line = 0;
        PillFeedback kind = PillFeedback::Inserted;
        bool operator==(const PillState&) const = default;
    };

    struct ResultLayout {
        QString text; // possibly ending in an ellipsis
        QRectF rect;
        QFont font;
    };

    static constexpr qreal defaultResultsFraction = 0.372;
    static constexpr qreal minColumnWidth = 140;
    // Milliseconds a pill flash lasts.
    static int feedbackDuration(PillFeedback kind);

    explicit NotebookTextView(qreal fontSize = 18, QWidget* parent = nullptr);
    ~NotebookTextView() override;
    // A configured 600 by 400 view at the given font size.
    static NotebookTextView* make(qreal fontSize, QWidget* parent = nullptr);

    // --- Text ---------------------------------------------------------------------------------------
    // Replaces the whole text without reporting an edit.
    void setSheetText(const QString& text);
    // The longest line (in UTF-16 units) that can be laid out: the rows of one line stay within Qt's
    // fixed point of 1/64 pixel in an int.
    qsizetype longestLine() const;
    // The first line of the text longer than that, if any.
    std::optional<qsizetype> firstTooLongLine(QStringView text) const;
    // Puts the caret at the end of the text and the view there.
    void placeCaretAtEnd();
    // Counts the changes of the text, so that a reader can tell its copy is current.
    quint64 editCount() const { return m_editCount; }
    // The text with "\n" between lines (the editor's own separators mapped back), kept by every
    // change of the text rather than read out of the editor.
    const QString& canonicalText() const { return m_text; }
    // The one span covering the edits since the reader last asked, or none when the text was
    // replaced otherwise (a sheet loaded) or the reader never asked. The undo history, which keeps no
    // text of its own, learns the characters the span took away from the text it last knew, in
    // removed; its span is none only before it first asked.
    std::optional<VexilCore::EditSpan> takeEditSpan(TextReader reader, QString* removed = nullptr);
    bool isEmptyText() const;
    int lineCount() const { return m_lineCount; }
    // Replaces a range without reporting an edit; the caller then runs didChangeText().
    void replaceCharacters(VexilCore::TextRange range, const QString& text);
    // Lays the text out again, redraws the overlay and reports the edit (textDidChange).
    void didChangeText();
    // Edits are allowed unless the view is read-only.
    bool shouldChangeText() const { return !isReadOnly(); }
    VexilCore::TextRange selectedRange() const;
    void setSelectedRange(VexilCore::TextRange range);
    // An input method composition is in progress.
    bool hasMarkedText() const { return m_composing; }
    // Colours the text: every line plain, then each highlight by its role; a highlight reaching past the
    // text is skipped. Lines take their colours when laid out.
    void setHighlights(const std::vector<VexilCore::Highlight>& highlights);
    // The highlights of one line (ranges from the line's start), or none for a line without.
    using HighlightsOf = std::function<const QList<VexilCore::Highlight>*(int line)>;
    // Colours again the given lines, and those laid out while the text was ahead of the highlights:
    // what setHighlights would give when only those lines' highlights changed. highlightsOf is asked
    // whenever a line is laid out later, so it must answer for the text of then.
    void recolourLines(const QList<int>& lines, const HighlightsOf& highlightsOf);
    // Colours a text just set, each line when it is laid out.
    void colourNewText(const HighlightsOf& highlightsOf);
    // The sheet's own layout of the document.
    TextViewLayout* textLayout() const { return m_layout; }

    // --- Fonts and geometry -------------------------------------------------------------------------
    void setFontSize(qreal size);
    qreal fontSize() const { return m_fontSize; }
    const QFont& editorFont() const { return m_editorFont; }
    const QFont& smallFont() const { return m_smallFont; }
    qreal digitAdvance() const { return m_digitAdvance; }
    qreal gutterWidth() const { return m_gutterWidth; }
    // The advance of the string's first character in the font, or the font's widest advance when the
    // font lacks a character.
    static qreal advance(const QString& text, const QFont& font);

    void layoutContainer();
    qreal viewWidth() const;
    qreal resultsWidth() const;
    qreal dividerX() const;
    qreal resultsLeft() const;
    qreal containerWidth() const;
    std::vector<LineMetric> lineMetrics() const;
    // The lines whose first rows show in the viewport, and the one above them.
    std::vector<LineMetric> visibleLineMetrics() const;
    // Counts the lines whose place has been taken, so that a reader can tell how far a query looked.
    quint64 linesMeasured() const { return m_linesMeasured; }
    // One row of text with the spacing after it.
    qreal pitch() const;
    ResultLayout resultLayout(const ResultItem& item, const LineMetric& metric) const;
    QString truncate(const QString& text, const QFont& font, qreal width) const;
    QSizeF measure(const QString& text, const QFont& font) const;
    QRectF pillRect(const QRectF& textRect) const;
    std::optional<QRectF> resultRect(int line) const;
    bool isTruncated(int line) const;
    std::optional<int> resultLine(const QPointF& point) const;
    bool isOnDivider(const QPointF& point) const;
    // An event position in the viewport, in view coordinates.
    QPointF viewPoint(const QPointF& viewportPos) const;

    // --- Results column -----------------------------------------------------------------------------
    const Items& items() const { return m_items; }
    void setItems(Items items);
    // Follows an edit that replaced removed lines from first on with inserted ones (later lines move),
    // then gives each listed line (in increasing order) its item or takes it away.
    void patchItems(int first, int removed, int inserted,
                    const std::vector<std::pair<int, std::optional<ResultItem>>>& lines);
    const QStringList& hint() const { return m_hint; }
    void setHint(const QStringList& lines);
    std::optional<qreal> resultsFraction() const { return m_resultsFraction; }
    void setResultsFraction(std::optional<qreal> fraction);
    // Clamps a wanted column width like resultsWidth and keeps it as a fraction of the width.
    void setResultsWidth(qreal width);
    std::optional<int> hoveredLine() const { return m_hoveredLine; }
    void setHoveredLine(std::optional<int> line);
    bool isDraggingDivider() const { return m_isDraggingDivider; }
    void setDraggingDivider(bool dragging);
    std::optional<PillState> pillFeedback() const { return m_pillFeedback; }
    void showPillFeedback(PillFeedback kind, int line);
    // The pill colour of a line, if it has one.
    std::optional<QColor> pillColor(int line) const;
    // The tooltip of the result at a point in view coordinates; empty when there is none.
    QString toolTipText(const QPointF& point) const;
    static QString tooltip(const ResultItem& item, int line, bool shortened);
    // Draws the overlay for a dirty rectangle in view coordinates.
    void drawOverlay(QPainter& painter, const QRectF& dirtyRect) const;
    OverlayView& overlay() { return m_overlay; }

    // --- Clipboard ----------------------------------------------------------------------------------
    // When set, copy, cut and paste use it instead of the system clipboard. Not owned.
    void setTestClipboard(Pasteboard* clipboard) { m_testClipboard = clipboard; }
    Pasteboard* testClipboard() const { return m_testClipboard; }
    // These replace the editor's own, so the controller is asked first and the test clipboard is honoured.
    void copy();
    void cut();
    void paste();
    bool canPaste() const;
    // Plain text only, in and out; pasted lines keep the line spacing.
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;

    // --- Callbacks ----------------------------------------------------------------------------------
    std::function<void(int)> onResultClick;                    // a plain click on a line's result
    std::function<void(int)> onResultCopy;                     // an Alt-click on a line's result
    std::function<bool(VexilCore::TextRange)> onCopySelection; // true when the copy was handled
    std::function<void(std::optional<qreal>)> onDividerMoved; // the fraction after a drag, none after a reset
    std::function<void(QMenu&)> onContextMenu;                // may add items to the editor's context menu

    // The context menu for a point in the viewport: the editor's items, the controller's, and on a
    // result its copy and reference commands at the top.
    std::unique_ptr<QMenu> makeContextMenu(const QPoint& viewportPos);
    // The menu the keyboard opens (the Menu key, Shift+F10): the caret line's result commands on top
    // when that line has a result.
    std::unique_ptr<QMenu> makeCaretMenu();

signals:
    // The text changed by the user or through didChangeText(); never for setSheetText().
    void textDidChange();
    // The text is about to be replaced without an edit (setSheetText), or the view goes: the text
    // can still be read.
    void textWillBeReplaced();
    // A user's edit is in the text but not yet laid out; textDidChange follows. Colours set now
    // are laid out with the edit, in one pass.
    void textWillLayout();
    // The caret or selection moved, outside setSheetText() and replaceCharacters().
    void selectionDidChange();
    // Undo and redo belong to the controller's own stack.
    void undoRequested();
    // Before and after a paste or drop: what it inserts is an undo step of its own.
    void undoStepBoundary();
    // A paste or drop was left out: with it a line would be longer than the layout can take.
    void insertRefused();
    void redoRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::unique_ptr<QMenu> makeContextMenu(const QPoint& viewportPos, std::optional<int> resultLine);
    // Opens the caret's menu just below the caret.
    void showCaretMenu();
    class Programmatic;
    class PuttingIn;
    void configure();
    void updateGutter();
    // Drops a hover the items no longer have and draws them again.
    void itemsDidChange();
    // Keeps the text; a change of colours alone is no edit.
    void noteEdit(int position, int removed, int added);
    // Takes a change of the document into the kept text; answers whether the text changed.
    bool followText(int position, int removed, int added);
    // A user's insert of the text goes ahead when no line gets too long with it; else insertRefused.
    bool acceptInsert(QStringView text);
    // Lays out the lines on screen before they are drawn, keeping the line at the top where it is
    // (or the view at the end, when it was there) as their heights become known.
    void layOutScreen();
    // Gives back the layouts of lines far from the screen once there are many.
    void giveBackFarLines();
    // A line laid out took another height: when it starts above the screen the view follows it, so
    // that what is shown stays where it is.
    void lineHeightChanged(qreal top, qreal oldHeight, qreal newHeight);
    // Return: exactly one new line.
    void insertLineFeed();
    // Sets the cursor and hover for a point; answers whether the point is on the divider or a result.
    bool updateHover(const QPointF& point);
    void invalidateCursorRects();
    bool handleResultPress(QMouseEvent* event);
    // A click (Inserted) or Alt-click (Copied) on a line's result: the pill flashes, the controller acts.
    void activateResult(int line, PillFeedback kind);
    QString selectedText() const;
    std::optional<LineMetric> metricFor(const QTextBlock& block) const;
    std::optional<LineMetric> lineMetric(int line) const;
    // The metrics of the lines whose first rows reach from top to bottom (view coordinates), with
    // one line more above: what the pointer at a place can touch, found without walking the text.
    std::vector<LineMetric> metricsAround(qreal top, qreal bottom) const;
    // How far above and below a point its result or tooltip may start.
    static constexpr qreal kNearPoint = 2;
    // The rectangle that shows a tooltip at a point, in view coordinates.
    std::optional<QRectF> toolTipRect(const QPointF& point) const;

    TextViewLayout* m_layout = nullptr;
    qreal m_rowHeight = 0; // a row of the editor font, as Qt lays it out
    qreal m_rowAscent = 0;
    // Highlights given for the whole text at once, by line.
    std::vector<QList<VexilCore::Highlight>> m_allHighlights;
    Items m_items;
    QStringList m_hint;
    std::optional<int> m_hoveredLine;
    std::optional<PillState> m_pillFeedback;
    int m_feedbackToken = 0;
    OverlayView m_overlay;
    qreal m_fontSize = 18;
    QFont m_editorFont;
    QFont m_smallFont;
    qreal m_digitAdvance = 10;
    qreal m_gutterWidth = 40;
    int m_lineCount = 1;
    mutable quint64 m_linesMeasured = 0;
    mutable std::array<QHash<QString, QSizeF>, 2> m_sizeCaches;       // in the editor's font, the small one
    mutable std::array<QHash<QString, QStaticText>, 2> m_staticTexts; // in the editor's font, the small one
    const QStaticText& staticText(const QString& text, bool small) const;
    std::optional<qreal> m_resultsFraction;
    bool m_isDraggingDivider = false;
    qreal m_dragOffset = 0;
    Pasteboard* m_testClipboard = nullptr;
    int m_programmatic = 0;
    bool m_composing = false;
    bool m_swallowRelease = false;
    quint64 m_editCount = 0;
    QString m_text; // the document's text, "\n" between lines
    // A long sheet's former results, being let go on another thread.
    std::future<void> m_formerItems;
    // The text a change of the view's own is putting in at m_putInAt, as the document keeps it.
    const QString* m_putIn = nullptr;
    qsizetype m_putInAt = -1;
    // By reader: the edits since it last asked, unknown when the text was replaced whole.
    std::array<std::optional<VexilCore::EditSpan>, size_t(TextReader::Count)> m_editSpans;
    std::array<bool, size_t(TextReader::Count)> m_editSpansKnown{};
    // What the undo history's span took away, as the text stood when it last asked.
    QString m_undoRemoved;
    // m_undoRemoved once the edit at span, which takes away gone, is made to the text as it is now.
    QString undoRemovedAfter(const VexilCore::EditSpan& span, const QString& gone) const;
};

} // namespace VexilUI
