#pragma once

#include "core/parser/Highlight.h"
#include "core/values/TextRange.h"
#include "ui/notebook/LineMap.h"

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
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QPainter;

namespace VexilUI {

class NotebookTextView;
class Pasteboard;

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
    struct ResultItem {
        QString text; // the formatted result or the error message
        bool isError = false;
        bool operator==(const ResultItem&) const = default;
    };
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
    // Replaces the whole text without reporting an edit; line spacing and margins are put back.
    void setSheetText(const QString& text);
    // Holds the document's layout back while a new text is set up (spacing, margins, colours), so that
    // a long text is laid out once, lazily from its top, when the last hold ends.
    class LayoutHold {
    public:
        explicit LayoutHold(NotebookTextView* view);
        ~LayoutHold();
        LayoutHold(const LayoutHold&) = delete;
        LayoutHold& operator=(const LayoutHold&) = delete;

    private:
        NotebookTextView* m_view;
    };
    // Qt measures a word to its end for every row it breaks it into, which grows with the square of
    // its length: while the text has a word longer than this (in UTF-16 units), rows break anywhere.
    static constexpr qsizetype kLongestWord = 2000;
    // --- How tall a text may be -------------------------------------------------------------------
    // Qt places laid-out text in fixed point of 1/64 pixel in an int: past 2^25 pixels a place wraps
    // round and the layout never ends. A text is kept below this height, every line counted as
    // wrapped in the narrowest column the window allows, so that no width or edit can reach the end.
    static constexpr qreal kMaxTextHeight = 32'000'000;
    // How many of the text's lines, from the first, fit in that height at the present text size.
    qsizetype linesThatFit(QStringView text) const;
    // Asked between slices of the layout that the caret waits for, and before colouring lines between
    // events: when it answers true (a quit is on its way) the caret keeps waiting, what waited for it
    // (a key, a paste) is not done, and the colouring waits.
    std::function<bool()> stopWaiting;

    // Puts the caret at the end of the text once the layout has reached it. Placing the caret, and
    // showing or focusing the editor with it, lays the whole text out down to it: a long text just
    // set up shows its top at once instead, and the caret goes to the end (and the view with it) when
    // the layout, which goes on between events, gets there, or at the first key typed before. A caret
    // put elsewhere meanwhile (a click) stays there.
    void placeCaretAtEnd();
    // The caret still waits for the layout to reach the end.
    bool isCaretMovePending() const { return m_caretToEnd; }
    // Counts the changes of the text, so that a reader can tell its copy is current.
    quint64 editCount() const { return m_editCount; }
    // The text with "\n" between lines (the editor's own separators mapped back), kept by every
    // change of the text rather than read out of the editor.
    const QString& canonicalText() const { return m_text; }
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
    // text is skipped. Only lines whose colours change are touched.
    void setHighlights(const std::vector<VexilCore::Highlight>& highlights);
    // The highlights of one line (ranges from the line's start), or none for a line without.
    using HighlightsOf = std::function<const QList<VexilCore::Highlight>*(int line)>;
    // Colours again the given lines and every line edited since the last colouring, the others keep
    // theirs: what setHighlights would give when only those lines' highlights changed.
    void recolourLines(const QList<int>& lines, const HighlightsOf& highlightsOf);
    // Colours a text just set: the lines at its top and at its end (where the view and the caret go)
    // at once, the others between events, a slice at a time, each laid out as it is coloured. Until
    // then edits colour their lines as usual; at the end every line has the colours setHighlights
    // would give. highlightsOf is asked when a slice runs, so it must answer for the text of then.
    void colourNewText(const HighlightsOf& highlightsOf);
    // Lines of a text just set still wait for their colours.
    bool hasColoursPending() const { return m_pendingColours.has_value(); }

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
    // then gives each listed line its item or takes it away.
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
    // A user's edit is in the text but not yet laid out; textDidChange follows. Colours set now
    // are laid out with the edit, in one pass.
    void textWillLayout();
    // The caret or selection moved, outside setSheetText() and replaceCharacters().
    void selectionDidChange();
    // Undo and redo belong to the controller's own stack.
    void undoRequested();
    // Before and after a paste or drop: what it inserts is an undo step of its own.
    void undoStepBoundary();
    // A paste or drop was left out: with it the text would be taller than the layout can take.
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
    void configure();
    void updateGutter();
    // Drops a hover the items no longer have and draws them again.
    void itemsDidChange();
    // The span of text edited since it was last taken, in today's positions; from < 0 when none.
    struct EditSpan {
        int from = -1;
        int to = -1;
        void note(int position, int removed, int added);
        void clear() { from = to = -1; }
        // The first and last line (block number) of the span, clamped to the text.
        std::pair<int, int> lines(const QTextDocument* doc) const;
    };
    // Keeps the text and the span of text edited since the last colouring; a change of formats
    // alone is no edit.
    void noteEdit(int position, int removed, int added);
    // Takes a change of the document into the kept text; answers whether the text changed.
    bool followText(int position, int removed, int added);
    // Lines lay out left to right unless their first strong character reads right to left: every
    // line says so in its own format, so that Qt need not work it out from the text again each time
    // it moves the line. Looks at the lines edited since the last call, or at all of them (of a new
    // text, every line set left to right already).
    void followDirections(bool all);
    // Lines wrap at word boundaries, or anywhere while the text has a word longer than
    // kLongestWord. Given text about to be inserted (whole false) it only turns that on; given the
    // whole text it also turns it off.
    void followLongWords(QStringView text, bool whole);
    void applyFrameFormat();
    // Every line carries the line spacing.
    QTextBlockFormat spacingFormat() const;
    // Qt breaks the text into pages of this height. Without one it takes pages of 2^23 pixels and a
    // line laid out past the first of them, with no next page to move to, keeps it looping for good.
    static constexpr qreal kPageHeight = 8'000'000;
    // A text of fewer characters than this is never as tall as a page, whatever the width: each row
    // holds one at least.
    static constexpr qsizetype kPagedFrom = 200'000;
    void followPageHeight(qsizetype inserted = 0);
    // The height of one row of the editor font with the line spacing, never less than Qt makes it.
    qreal rowHeight() const;
    // The rows a line takes at most in the narrowest column the window allows.
    struct RowBound {
        qreal column = 0; // that column's width
        qreal one = 0;    // the editor font's advance
        qreal room = 0;   // a row's width less the widest character
        qint64 most = 0;  // the rows that fit the text's height
        qint64 rows(QStringView line) const;
    };
    RowBound rowBound() const;
    qint64 rowsAtMost(QStringView text) const;
    // The lines from the first whose rows add up to no more than most (all when most < 0), and their rows.
    static std::pair<qsizetype, qint64> rowsOfLines(const RowBound& bound, QStringView text, qint64 most);
    qint64 m_rowsAtMost = 0; // of the text, and of what was inserted since (taken out or not)
    // Counts text about to be inserted.
    void noteInserted(QStringView text);
    // A user's insert of the text goes ahead when the text still fits with it; else insertRefused.
    bool acceptInsert(QStringView text);
    void applyBlockSpacing();
    // Return: exactly one new line, spaced like the others.
    void insertLineFeed();
    // Sets the cursor and hover for a point; answers whether the point is on the divider or a result.
    bool updateHover(const QPointF& point);
    void invalidateCursorRects();
    bool handleResultPress(QMouseEvent* event);
    // A click (Inserted) or Alt-click (Copied) on a line's result: the pill flashes, the controller acts.
    void activateResult(int line, PillFeedback kind);
    QString selectedText() const;
    qreal baselineOffset() const;
    std::optional<LineMetric> metricFor(const QTextBlock& block, qreal baselineOffset,
                                        const LineMetric* previous = nullptr) const;
    std::optional<LineMetric> lineMetric(int line) const;
    // The metrics of the lines whose first rows reach from top to bottom (view coordinates), with
    // one line more above: what the pointer at a place can touch, found without walking the text.
    std::vector<LineMetric> metricsAround(qreal top, qreal bottom) const;
    // The last line that starts at or above y (the first line when y is above the text).
    QTextBlock blockAt(qreal y) const;
    // How far above and below a point its result or tooltip may start.
    static constexpr qreal kNearPoint = 2;
    // The rectangle that shows a tooltip at a point, in view coordinates.
    std::optional<QRectF> toolTipRect(const QPointF& point) const;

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
    bool m_colouring = false;
    bool m_insideEdit = false; // while the document reports a user's edit it has not laid out yet
    // Changed lines far from an edit, coloured once it is laid out.
    struct ColourLater {
        QList<int> lines;
        HighlightsOf highlightsOf;
    };
    std::optional<ColourLater> m_colourLater;
    static constexpr int kNearEdit = 32;
    // The lines of a new text not coloured yet: from the line of the first cursor to the line
    // before the second's. The cursors follow the edits made meanwhile.
    struct PendingColours {
        QTextCursor from, to;
        HighlightsOf highlightsOf;
    };
    std::optional<PendingColours> m_pendingColours;
    QTimer* m_colourTimer = nullptr;
    void colourPendingSlice();
    void dropPendingColours();
    static constexpr int kColourAtOnce = 300; // lines at either end of a new text
    static constexpr int kColourSlice = 3000; // lines per event afterwards
    int m_layoutHolds = 0;
    bool m_cursorRectsStale = false; // the cursor waits for a held layout
    bool m_caretToEnd = false;       // the caret goes to the end once the text is laid out there
    bool m_movingCaret = false;
    void moveCaretToEndIfLaidOut();
    // Lays the text out to its end and puts the caret there; false when a stop came first.
    bool moveCaretToEnd();
    // The lines from the top that are laid out and start at or above y: with an infinite y, the lines
    // laid out so far.
    int laidOutLinesAbove(qreal y) const;
    static constexpr int kLayoutSlice = 20000; // lines laid out between two looks at stopWaiting
    QSizeF m_heldPageSize;                     // the page size a hold put aside
    quint64 m_editCount = 0;
    QString m_text; // the document's text, "\n" between lines
    // The text edited since the last colouring, and since directions were last followed.
    EditSpan m_uncoloured;
    EditSpan m_undirected;
};

} // namespace VexilUI
