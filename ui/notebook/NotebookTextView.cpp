#include "ui/notebook/NotebookTextView.h"

#include "ui/common/KeyNames.h"
#include "ui/common/MenuPlacement.h"
#include "ui/common/Theme.h"
#include "ui/notebook/Pasteboard.h"
#include "ui/notebook/TextViewGeometry.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>

namespace VexilUI {

using namespace TextGeometry;

// Marks changes the view makes itself: the editor reports them like typing, but they are not edits.
class NotebookTextView::Programmatic {
public:
    explicit Programmatic(NotebookTextView* view) : m_view(view) { ++m_view->m_programmatic; }
    ~Programmatic() { --m_view->m_programmatic; }
    Programmatic(const Programmatic&) = delete;
    Programmatic& operator=(const Programmatic&) = delete;

private:
    NotebookTextView* m_view;
};

void OverlayView::setNeedsDisplay() {
    ++m_requests;
    if (owner) owner->viewport()->update();
}

int NotebookTextView::feedbackDuration(PillFeedback kind) {
    switch (kind) {
    case PillFeedback::Inserted:
        return 250;
    case PillFeedback::Copied:
        return 700;
    }
    return 300;
}

NotebookTextView::NotebookTextView(qreal fontSize, QWidget* parent)
    : QTextEdit(parent), m_overlay(this), m_editorFont(Theme::editorFont(18)),
      m_smallFont(Theme::smallFont(18)) {
    configure();
    m_colourTimer = new QTimer(this);
    m_colourTimer->setInterval(0);
    connect(m_colourTimer, &QTimer::timeout, this, &NotebookTextView::colourPendingSlice);
    resize(600, 400);
    setFontSize(fontSize);
}

NotebookTextView::~NotebookTextView() = default;

NotebookTextView* NotebookTextView::make(qreal fontSize, QWidget* parent) {
    return new NotebookTextView(fontSize, parent);
}

void NotebookTextView::configure() {
    Programmatic guard(this);
    setAcceptRichText(false);
    setUndoRedoEnabled(false); // the controller keeps its own undo stack
    setTabChangesFocus(false);
    setFrameShape(QFrame::NoFrame);
    // A width that shrinks with the content would re-wrap and can oscillate; the window shows its own
    // thin scroll bar.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    setLineWrapColumnOrWidth(400);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDocumentMargin(0);

    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, Theme::text()); // the caret; the text itself is coloured per line
    pal.setColor(QPalette::Highlight, Theme::selection());
    pal.setBrush(QPalette::HighlightedText, QBrush(Qt::NoBrush)); // keep role colours inside a selection
    setPalette(pal);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    setAccessibleName(QStringLiteral("Sheet"));

    connect(this, &QTextEdit::textChanged, this, [this] {
        if (!m_programmatic) didChangeText();
    });
    connect(document(), &QTextDocument::contentsChange, this, &NotebookTextView::noteEdit);
    // The layout reports its progress between events; at the end a waiting caret moves there.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &NotebookTextView::moveCaretToEndIfLaidOut);
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
        if (!m_movingCaret) m_caretToEnd = false; // a caret placed since stays where it was put
        if (!m_programmatic) emit selectionDidChange();
    });
    connect(this, &QTextEdit::selectionChanged, this, [this] {
        if (!m_programmatic) emit selectionDidChange();
    });
}

// --- Text ---------------------------------------------------------------------------------------------

void NotebookTextView::setSheetText(const QString& text) {
    dropPendingColours();
    // Setting up a text lays it out once, lazily, when done: the spacing given to every line below
    // would lay a laid-out text out again at once, in one piece.
    const LayoutHold hold(this);
    followLongWords(text, true);
    m_rowsAtMost = rowsAtMost(text);
    {
        Programmatic guard(this);
        // The editor's own setPlainText gives every line the default format and then sets the
        // characters' format over the whole text again: the text goes in here through one cursor whose
        // line carries the spacing and left to right, so every line it makes has them. Loading resets
        // the frame margins; the few lines that read right to left follow.
        QTextDocument* doc = document();
        const QTextCharFormat characters = currentCharFormat();
        doc->clear();
        QTextBlockFormat format = spacingFormat();
        format.setLayoutDirection(Qt::LeftToRight);
        QTextCursor cursor(doc);
        cursor.beginEditBlock();
        cursor.setBlockFormat(format);
        cursor.setBlockCharFormat(characters);
        cursor.insertText(text, characters);
        cursor.endEditBlock();
        // The caret starts at the top, as after any new text.
        setTextCursor(QTextCursor(doc));
        const QScopedValueRollback<bool> formatting(m_colouring, true);
        followDirections(true);
    }
    layoutContainer();
    m_overlay.setNeedsDisplay();
}

// A document whose page has no size is not laid out; setting the page again lays it out lazily.
NotebookTextView::LayoutHold::LayoutHold(NotebookTextView* view) : m_view(view) {
    if (m_view->m_layoutHolds++ > 0) return;
    m_view->m_heldPageSize = m_view->document()->pageSize();
    m_view->document()->setPageSize(QSizeF(0, 0));
}

NotebookTextView::LayoutHold::~LayoutHold() {
    if (--m_view->m_layoutHolds > 0) return;
    m_view->document()->setPageSize(m_view->m_heldPageSize);
    if (m_view->m_cursorRectsStale) m_view->invalidateCursorRects();
    // A short text is laid out at once.
    m_view->moveCaretToEndIfLaidOut();
}

void NotebookTextView::placeCaretAtEnd() {
    m_caretToEnd = true;
    moveCaretToEndIfLaidOut();
}

void NotebookTextView::moveCaretToEndIfLaidOut() {
    if (!m_caretToEnd || m_layoutHolds > 0) return;
    const QTextLayout* last = document()->lastBlock().layout();
    if (last && last->lineCount() > 0) moveCaretToEnd();
}

bool NotebookTextView::moveCaretToEnd() {
    // Placing the caret lays the text out down to it: a long text is laid out a slice of lines at a
    // time first, so that a quit asked meanwhile is answered instead of waiting for the whole text.
    QTextDocument* doc = document();
    const int count = doc->blockCount();
    for (int line = laidOutLinesAbove(std::numeric_limits<qreal>::infinity()); line < count;
         line += kLayoutSlice) {
        if (stopWaiting && stopWaiting()) return false;
        doc->documentLayout()->blockBoundingRect(
            doc->findBlockByNumber(std::min(line + kLayoutSlice, count - 1)));
    }
    m_caretToEnd = false;
    const QScopedValueRollback<bool> moving(m_movingCaret, true);
    moveCursor(QTextCursor::End);
    return true;
}

int NotebookTextView::laidOutLinesAbove(qreal y) const {
    // The layout goes on from the top: the lines laid out come first, in order, those not yet laid out
    // below them all. Found by halving, looking at a few lines whatever the length of the text, and
    // laying none out.
    const QTextDocument* doc = document();
    int low = 0, high = doc->blockCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const QTextLayout* layout = doc->findBlockByNumber(middle).layout();
        if (layout && layout->lineCount() > 0 && layout->position().y() <= y)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

bool NotebookTextView::isEmptyText() const {
    return document()->characterCount() <= 1;
}

void NotebookTextView::replaceCharacters(VexilCore::TextRange range, const QString& text) {
    followLongWords(text, false);
    noteInserted(text);
    const qsizetype length = document()->characterCount() - 1;
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
    const qsizetype end = std::clamp<qsizetype>(range.end(), start, length);
    Programmatic guard(this);
    QTextCursor cursor(document());
    cursor.setPosition(int(start));
    cursor.setPosition(int(end), QTextCursor::KeepAnchor);
    cursor.beginEditBlock();
    if (text.isEmpty())
        cursor.removeSelectedText();
    else
        cursor.insertText(text);
    cursor.endEditBlock();
}

void NotebookTextView::didChangeText() {
    if (m_colourLater) {
        const ColourLater later = std::move(*m_colourLater);
        m_colourLater.reset();
        recolourLines(later.lines, later.highlightsOf);
    }
    followDirections(false);
    // Typing makes a word longer only in the caret's line; a whole look reads the text kept.
    if (wordWrapMode() == QTextOption::WrapAnywhere)
        followLongWords(m_text, true);
    else
        followLongWords(textCursor().block().text(), false);
    layoutContainer();
    m_overlay.setNeedsDisplay();
    emit textDidChange();
}

VexilCore::TextRange NotebookTextView::selectedRange() const {
    const QTextCursor cursor = textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

void NotebookTextView::setSelectedRange(VexilCore::TextRange range) {
    const qsizetype length = document()->characterCount() - 1;
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
    const qsizetype end = std::clamp<qsizetype>(range.end(), start, length);
    QTextCursor cursor(document());
    cursor.setPosition(int(start));
    cursor.setPosition(int(end), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

QString NotebookTextView::selectedText() const {
    QString text = textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

namespace {

const QTextCharFormat& plainFormat() {
    static const QTextCharFormat format = [] {
        QTextCharFormat f;
        f.setForeground(Theme::plain());
        return f;
    }();
    return format;
}

const QTextCharFormat& roleFormat(VexilCore::Role role) {
    static const std::array<QTextCharFormat, 9> formats = [] {
        std::array<QTextCharFormat, 9> all;
        for (int i = 0; i < 9; ++i) {
            const auto r = VexilCore::Role(i);
            all[size_t(i)].setForeground(Theme::color(r));
            if (r == VexilCore::Role::Ref) {
                all[size_t(i)].setUnderlineStyle(QTextCharFormat::SingleUnderline);
                all[size_t(i)].setUnderlineColor(Theme::rgb(0x87B3F5, 0.6));
            }
        }
        return all;
    }();
    const auto index = size_t(role);
    return index < formats.size() ? formats[index] : plainFormat();
}

} // namespace

namespace {

// A line with more coloured runs than this is drawn as one plain run: laying out an unbreakable
// line of a hundred thousand runs takes Qt far longer than a frame, and such a line is not read by
// its colours.
constexpr size_t kMaxRunsPerLine = 4000;

struct BlockRange {
    int start = 0;
    int count = 0;
    VexilCore::Role role = VexilCore::Role::Text;
};

// A fingerprint of one line's colouring, kept in the block's user state: a line whose length and
// ranges are unchanged keeps its formats (they survive edits inside the line) and costs nothing.
int fingerprint(int blockLength, const std::vector<BlockRange>& ranges) {
    quint32 hash = 2166136261u;
    const auto mix = [&hash](quint32 value) {
        for (int i = 0; i < 4; ++i) {
            hash ^= (value >> (8 * i)) & 0xFF;
            hash *= 16777619u;
        }
    };
    mix(quint32(blockLength));
    for (const BlockRange& r : ranges) {
        mix(quint32(r.start));
        mix(quint32(r.count));
        mix(quint32(r.role));
    }
    return int(hash & 0x7FFFFFFF); // never -1, the state of a line never coloured
}

// Gives one line its colours unless it has them already; answers whether it changed.
bool colourBlock(QTextBlock block, std::vector<BlockRange>& ranges) {
    const int blockLength = block.length();
    if (ranges.size() > kMaxRunsPerLine) ranges.clear();
    const int print = fingerprint(blockLength, ranges);
    QTextLayout* layout = block.layout();
    if (!layout || block.userState() == print) return false;
    QList<QTextLayout::FormatRange> formats;
    formats.reserve(qsizetype(1 + ranges.size()));
    formats.append({0, blockLength, plainFormat()});
    for (const BlockRange& r : ranges)
        formats.append({r.start, r.count, roleFormat(r.role)});
    // Colours change no text: they go straight into the line's layout, which reports no edit.
    layout->setFormats(formats);
    block.setUserState(print);
    return true;
}

// Changed lines close together are marked dirty as one range: each mark moves every later line.
class DirtyLines {
public:
    explicit DirtyLines(QTextDocument* doc) : m_doc(doc) {}
    ~DirtyLines() { flush(); }
    DirtyLines(const DirtyLines&) = delete;
    DirtyLines& operator=(const DirtyLines&) = delete;

    void add(int index, int position, int length) {
        if (m_from >= 0 && index - m_lastIndex > 32) flush();
        if (m_from < 0) m_from = position;
        m_to = position + length;
        m_lastIndex = index;
    }

private:
    void flush() {
        if (m_from >= 0) m_doc->markContentsDirty(m_from, m_to - m_from);
        m_from = m_to = -1;
    }
    QTextDocument* m_doc;
    int m_from = -1, m_to = -1, m_lastIndex = -1;
};

// One line's highlights, made relative to the line and clipped to it.
void appendRange(std::vector<BlockRange>& ranges, const VexilCore::Highlight& h, int blockStart,
                 int blockLength) {
    const int start = int(h.range.location) - blockStart;
    if (start < 0 || h.range.length <= 0) return;
    const int count = int(std::min<qsizetype>(h.range.length, blockLength - 1 - start));
    if (count > 0) ranges.push_back({start, count, h.role});
}

// Gives line n, which starts at blockStart, the colours of its highlights (those inside a text of the
// length given), and marks it dirty when they changed. ranges is scratch space.
void colourLine(const QTextBlock& block, int n, int blockStart, qsizetype length,
                const NotebookTextView::HighlightsOf& highlightsOf, std::vector<BlockRange>& ranges,
                DirtyLines& dirty) {
    ranges.clear();
    if (const QList<VexilCore::Highlight>* highlights = highlightsOf(n))
        for (const VexilCore::Highlight& h : *highlights)
            if (blockStart + h.range.end() <= length) appendRange(ranges, h, 0, block.length());
    if (colourBlock(block, ranges)) dirty.add(n, blockStart, block.length());
}

} // namespace

void NotebookTextView::setHighlights(const std::vector<VexilCore::Highlight>& highlights) {
    QTextDocument* doc = document();
    const qsizetype length = doc->characterCount() - 1;
    std::vector<std::vector<BlockRange>> perBlock(size_t(doc->blockCount()));

    // Highlights come in text order: walk the lines alongside them, counting positions as we go
    // (asking a line for its position or number is not free).
    QTextBlock block = doc->begin();
    int blockStart = 0, blockIndex = 0;
    for (const VexilCore::Highlight& h : highlights) {
        if (h.range.location < 0 || h.range.length <= 0 || h.range.end() > length) continue;
        if (h.range.location < blockStart) {
            block = doc->findBlock(int(h.range.location));
            blockStart = block.position();
            blockIndex = block.blockNumber();
        }
        while (block.isValid() && h.range.location >= blockStart + block.length()) {
            blockStart += block.length();
            block = block.next();
            ++blockIndex;
        }
        if (!block.isValid() || size_t(blockIndex) >= perBlock.size()) break;
        appendRange(perBlock[size_t(blockIndex)], h, blockStart, block.length());
    }

    dropPendingColours();
    const QScopedValueRollback<bool> colouring(m_colouring, true);
    m_uncoloured.clear();
    DirtyLines dirty(doc);
    int position = 0, index = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next(), ++index) {
        const int blockLength = b.length();
        if (colourBlock(b, perBlock[size_t(index)])) dirty.add(index, position, blockLength);
        position += blockLength;
    }
}

void NotebookTextView::recolourLines(const QList<int>& lines, const HighlightsOf& highlightsOf) {
    QTextDocument* doc = document();
    std::vector<int> todo(lines.cbegin(), lines.cend());
    std::pair<int, int> edited{-1, -1};
    if (m_uncoloured.from >= 0) {
        edited = m_uncoloured.lines(doc);
        for (int n = edited.first; n <= edited.second; ++n)
            todo.push_back(n);
    }
    std::sort(todo.begin(), todo.end());
    todo.erase(std::unique(todo.begin(), todo.end()), todo.end());
    if (m_insideEdit) {
        // A line marked dirty inside an edit widens the edit, and Qt lays every line between out in
        // full: lines far from it wait until the edit is laid out, where each costs a move instead.
        std::vector<int> later;
        const auto far = [&edited](int n) {
            return n < edited.first - kNearEdit || n > edited.second + kNearEdit;
        };
        std::copy_if(todo.begin(), todo.end(), std::back_inserter(later), far);
        if (!later.empty()) {
            todo.erase(std::remove_if(todo.begin(), todo.end(), far), todo.end());
            m_colourLater = {QList<int>(later.begin(), later.end()), highlightsOf};
        }
    }

    const QScopedValueRollback<bool> colouring(m_colouring, true);
    m_uncoloured.clear();
    DirtyLines dirty(doc);
    const qsizetype length = doc->characterCount() - 1;
    QTextBlock block;
    int blockStart = 0;
    std::vector<BlockRange> ranges;
    for (const int n : todo) {
        // The next line follows from the last one; any other is looked up.
        if (block.isValid() && block.blockNumber() + 1 == n) {
            blockStart += block.length();
            block = block.next();
        } else {
            block = doc->findBlockByNumber(n);
            blockStart = block.isValid() ? block.position() : 0;
        }
        if (!block.isValid()) break;
        colourLine(block, n, blockStart, length, highlightsOf, ranges, dirty);
    }
}

void NotebookTextView::colourNewText(const HighlightsOf& highlightsOf) {
    dropPendingColours();
    QTextDocument* doc = document();
    const int count = doc->blockCount();
    QList<int> now;
    if (count <= 2 * kColourAtOnce + kColourSlice) {
        now.resize(count);
        std::iota(now.begin(), now.end(), 0);
    } else {
        for (int n = 0; n < kColourAtOnce; ++n)
            now.append(n);
        for (int n = count - kColourAtOnce; n < count; ++n)
            now.append(n);
        // The text was set as one edit: its middle lines are the pending ones now.
        m_uncoloured.clear();
        QTextCursor from(doc), to(doc);
        from.setPosition(doc->findBlockByNumber(kColourAtOnce).position());
        to.setPosition(doc->findBlockByNumber(count - kColourAtOnce).position());
        m_pendingColours = PendingColours{from, to, highlightsOf};
        m_colourTimer->start(0);
    }
    recolourLines(now, highlightsOf);
}

void NotebookTextView::dropPendingColours() {
    m_pendingColours.reset();
    m_colourTimer->stop();
}

void NotebookTextView::colourPendingSlice() {
    if (!m_pendingColours) {
        m_colourTimer->stop();
        return;
    }
    // Colouring during an input method's composition would disturb it, and a quit on its way goes
    // first: later.
    if (m_composing || (stopWaiting && stopWaiting())) {
        m_colourTimer->start(100);
        return;
    }
    m_colourTimer->setInterval(0);
    QTextDocument* doc = document();
    const int end = m_pendingColours->to.position();
    const qsizetype length = doc->characterCount() - 1;
    QTextBlock block = doc->findBlock(m_pendingColours->from.position());
    int n = block.blockNumber();
    int blockStart = block.position();
    {
        const QScopedValueRollback<bool> colouring(m_colouring, true);
        // The slice is marked dirty in one piece: the lines the layout had not reached yet are laid
        // out now, with their colours, and no mark is left for a later edit to widen.
        DirtyLines dirty(doc);
        std::vector<BlockRange> ranges;
        for (int k = 0; k < kColourSlice && block.isValid() && blockStart < end; ++k) {
            colourLine(block, n, blockStart, length, m_pendingColours->highlightsOf, ranges, dirty);
            blockStart += block.length();
            block = block.next();
            ++n;
        }
    }
    if (!block.isValid() || blockStart >= end)
        dropPendingColours();
    else
        m_pendingColours->from.setPosition(blockStart);
}

void NotebookTextView::EditSpan::note(int position, int removed, int added) {
    if (from < 0) {
        from = position;
        to = position + added;
        return;
    }
    // One range holding every edit so far, in today's positions.
    const int end = to > position + removed ? to + added - removed : position + added;
    from = std::min(from, position);
    to = std::max(end, position + added);
}

std::pair<int, int> NotebookTextView::EditSpan::lines(const QTextDocument* doc) const {
    const int last = doc->characterCount() - 1;
    return {doc->findBlock(std::clamp(from, 0, last)).blockNumber(),
            doc->findBlock(std::clamp(to, 0, last)).blockNumber()};
}

bool NotebookTextView::followText(int position, int removed, int added) {
    const QTextDocument* doc = document();
    const qsizetype length = doc->characterCount() - 1; // without the document's own last separator
    const qsizetype from = std::clamp<qsizetype>(position, 0, m_text.size());
    const qsizetype gone = std::clamp<qsizetype>(removed, 0, m_text.size() - from);
    QString now;
    if (const qsizetype end = std::clamp<qsizetype>(position + added, from, length);
        from == 0 && end == length) {
        // A whole new text (a sheet loaded, all of it replaced): one copy of the buffer, where a
        // cursor's selection would gather it piece by piece.
        now = doc->toRawText();
        now.replace(QChar::ParagraphSeparator, u'\n');
    } else if (end > from) {
        QTextCursor cursor(document());
        cursor.setPosition(int(from));
        cursor.setPosition(int(end), QTextCursor::KeepAnchor);
        now = cursor.selectedText();
        now.replace(QChar::ParagraphSeparator, u'\n');
    }
    if (QStringView(m_text).mid(from, gone) == now) return false;
    m_text.replace(from, gone, now);
    // A change reported otherwise than it was made: the whole text, once.
    if (m_text.size() != length) {
        m_text = doc->toRawText();
        m_text.replace(QChar::ParagraphSeparator, u'\n');
    }
    return true;
}

void NotebookTextView::noteEdit(int position, int removed, int added) {
    // Colouring, spacing, directions and margins change formats only.
    if (m_colouring || !followText(position, removed, added)) return;
    ++m_editCount;
    m_uncoloured.note(position, removed, added);
    m_undirected.note(position, removed, added);
    if (!m_programmatic) {
        const QScopedValueRollback<bool> inside(m_insideEdit, true);
        emit textWillLayout();
    }
}

namespace {

// What Qt would read from the text of a line whose direction is left to it.
Qt::LayoutDirection directionOf(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        switch (QChar::direction(c)) {
        case QChar::DirL:
            return Qt::LeftToRight;
        case QChar::DirR:
        case QChar::DirAL:
            return Qt::RightToLeft;
        default:
            break;
        }
    }
    return Qt::LeftToRight;
}

bool readsRightToLeftAnywhere(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x0590) continue; // no right to left script below Hebrew
        char32_t c = u;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        const QChar::Direction d = QChar::direction(c);
        if (d == QChar::DirR || d == QChar::DirAL) return true;
    }
    return false;
}

} // namespace

void NotebookTextView::followDirections(bool all) {
    QTextDocument* doc = document();
    if (!all && m_undirected.from < 0) return;
    const auto [from, to] = all ? std::pair(0, doc->blockCount() - 1) : m_undirected.lines(doc);
    Programmatic guard(this);
    // A line's format is no edit of the text.
    const QScopedValueRollback<bool> formatting(m_colouring, true);
    // Every line of a new text reads left to right already: only a text with a letter of a right to
    // left script has lines to look at.
    if (all && !readsRightToLeftAnywhere(m_text)) {
        m_undirected.clear();
        return;
    }
    QTextBlock block = doc->findBlockByNumber(from);
    for (int n = from; n <= to && block.isValid(); ++n, block = block.next()) {
        const Qt::LayoutDirection direction = directionOf(block.text());
        if (block.blockFormat().layoutDirection() == direction) continue;
        QTextBlockFormat format;
        format.setLayoutDirection(direction);
        QTextCursor(block).mergeBlockFormat(format);
    }
    m_undirected.clear();
}

namespace {

// The longest run of characters without a blank or a line break.
qsizetype longestWord(QStringView text) {
    qsizetype longest = 0, run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

} // namespace

void NotebookTextView::followLongWords(QStringView text, bool whole) {
    const bool longWords = longestWord(text) > kLongestWord;
    if (longWords == (wordWrapMode() == QTextOption::WrapAnywhere) || (!longWords && !whole)) return;
    setWordWrapMode(longWords ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
}

// --- Fonts and container ------------------------------------------------------------------------------

qreal NotebookTextView::advance(const QString& text, const QFont& font) {
    const QFontMetricsF metrics(font);
    bool found = !text.isEmpty();
    for (const char32_t ch : text.toUcs4())
        if (!metrics.inFontUcs4(ch)) found = false;
    if (found) {
        const qreal width = metrics.horizontalAdvance(text.left(text.at(0).isHighSurrogate() ? 2 : 1));
        if (width > 0) return width;
    }
    return metrics.maxWidth();
}

void NotebookTextView::setFontSize(qreal size) {
    m_fontSize = size;
    m_editorFont = Theme::editorFont(size);
    m_smallFont = Theme::smallFont(size);
    m_digitAdvance = advance(QStringLiteral("8"), m_smallFont);
    m_rowsAtMost = rowsAtMost(m_text);
    for (auto& cache : m_sizeCaches)
        cache.clear();
    for (auto& cache : m_staticTexts)
        cache.clear();
    {
        // The text is laid out again once, lazily, as after a new text: the new spacing of every line
        // would otherwise lay the whole text out at once.
        const LayoutHold hold(this);
        Programmatic guard(this);
        setFont(m_editorFont);
        document()->setDefaultFont(m_editorFont);
        applyBlockSpacing();
        layoutContainer();
    }
    m_overlay.setNeedsDisplay();
}

QTextBlockFormat NotebookTextView::spacingFormat() const {
    QTextBlockFormat format;
    format.setLineHeight(lineSpacing(m_fontSize), QTextBlockFormat::LineDistanceHeight);
    return format;
}

void NotebookTextView::applyBlockSpacing() {
    Programmatic guard(this);
    const QScopedValueRollback<bool> formatting(m_colouring, true);
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(spacingFormat());
}

void NotebookTextView::insertLineFeed() {
    // The editor's own Return resets the format of an empty line instead of splitting it the first
    // time, and starts a line without the spacing: one new line, always spaced, is inserted here.
    QTextCursor cursor = textCursor();
    QTextBlockFormat format = cursor.blockFormat();
    format.merge(spacingFormat());
    cursor.insertBlock(format, cursor.charFormat());
    setTextCursor(cursor);
    ensureCursorVisible();
}

void NotebookTextView::updateGutter() {
    // Every line, the empty last one included, is one block.
    m_lineCount = document()->blockCount();
    m_gutterWidth = TextGeometry::gutterWidth(m_lineCount, m_digitAdvance, m_fontSize);
}

void NotebookTextView::applyFrameFormat() {
    QTextFrame* root = document()->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    const qreal inset = insetTop(m_fontSize);
    if (format.leftMargin() == m_gutterWidth && format.topMargin() == inset &&
        format.bottomMargin() == inset && format.rightMargin() == 0)
        return;
    format.setMargin(0);
    format.setLeftMargin(m_gutterWidth);
    format.setRightMargin(0);
    format.setTopMargin(inset);
    format.setBottomMargin(inset);
    Programmatic guard(this);
    const QScopedValueRollback<bool> formatting(m_colouring, true);
    root->setFrameFormat(format);
    // A frame change leaves an empty document's only line unlaid; mark it so the layout runs again.
    document()->markContentsDirty(0, document()->characterCount());
}

void NotebookTextView::layoutContainer() {
    updateGutter();
    applyFrameFormat();
    const qreal width = containerWidth();
    // The wrap width counts from the view's left edge; the gutter is the frame's left margin.
    const int wrap = int(std::round(m_gutterWidth + width));
    if (std::abs(lineWrapColumnOrWidth() - wrap) > 0.5) {
        Programmatic guard(this);
        setLineWrapColumnOrWidth(wrap);
        // The new width sets the page again: keep holding the layout back under a hold.
        if (m_layoutHolds > 0) {
            m_heldPageSize = document()->pageSize();
            document()->setPageSize(QSizeF(0, 0));
        }
    }
    followPageHeight();
}

void NotebookTextView::followPageHeight(qsizetype inserted) {
    if (document()->characterCount() + inserted < kPagedFrom) return;
    QSizeF page = m_layoutHolds > 0 ? m_heldPageSize : document()->pageSize();
    if (page.height() == kPageHeight) return;
    page.setHeight(kPageHeight);
    if (m_layoutHolds > 0) {
        m_heldPageSize = page;
        return;
    }
    Programmatic guard(this);
    document()->setPageSize(page);
}

qreal NotebookTextView::rowHeight() const {
    const QFontMetricsF metrics(m_editorFont);
    return std::ceil(metrics.ascent() + metrics.descent() + std::max(metrics.leading(), qreal(0))) + 1 +
           lineSpacing(m_fontSize);
}

namespace {

// The narrowest view the window leaves the editor, with the drawer open, at its smallest.
constexpr qreal kNarrowestView = 360;

} // namespace

NotebookTextView::RowBound NotebookTextView::rowBound() const {
    // The column the window can make narrowest: the gutter of the most lines a sheet can have beside
    // the widest results column.
    const qreal gutter = TextGeometry::gutterWidth(99'999'999, m_digitAdvance, m_fontSize);
    RowBound bound;
    bound.column = TextGeometry::containerWidth(
        kNarrowestView, gutter, clampResultsWidth(kNarrowestView, gutter, kNarrowestView), m_fontSize);
    // Every character at its widest: the editor font's own are all alike, one from another font (a
    // wide script, a picture) may take three of them, a tab eight.
    bound.one = advance(QStringLiteral("M"), m_editorFont);
    bound.room = std::max(bound.column - 3 * bound.one, bound.one);
    bound.most = qint64((kMaxTextHeight - 2 * insetTop(m_fontSize)) / rowHeight());
    return bound;
}

qint64 NotebookTextView::RowBound::rows(QStringView line) const {
    qreal width = 0;
    for (const QChar c : line)
        width += c.unicode() < 0x80 ? (c == u'\t' ? 8 * one : one) : 3 * one;
    // One row when the line fits; otherwise two rows together always hold more than a row's width (a
    // row ends where the next word would not fit, and a word longer than a row is broken anywhere),
    // so no more than twice its width over the room of a row.
    return width <= column ? 1 : 2 + qint64(2 * width / room);
}

qint64 NotebookTextView::rowsAtMost(QStringView text) const {
    return rowsOfLines(rowBound(), text, -1).second;
}

std::pair<qsizetype, qint64> NotebookTextView::rowsOfLines(const RowBound& bound, QStringView text,
                                                           qint64 most) {
    qsizetype lines = 0;
    qint64 rows = 0;
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) end = text.size();
        const qint64 line = bound.rows(text.mid(start, end - start));
        if (most >= 0 && rows + line > most) break;
        rows += line;
        ++lines;
        start = end + 1;
    }
    return {lines, rows};
}

qsizetype NotebookTextView::linesThatFit(QStringView text) const {
    const RowBound bound = rowBound();
    return rowsOfLines(bound, text, bound.most).first;
}

void NotebookTextView::noteInserted(QStringView text) {
    m_rowsAtMost += rowsAtMost(text);
    followPageHeight(text.size());
}

bool NotebookTextView::acceptInsert(QStringView text) {
    // The inserted text is measured once, against one bound.
    const RowBound bound = rowBound();
    const qint64 added = rowsOfLines(bound, text, -1).second;
    // The count only ever grew with what was inserted: the text of now may have room still.
    if (m_rowsAtMost + added > bound.most) m_rowsAtMost = rowsOfLines(bound, m_text, -1).second;
    if (m_rowsAtMost + added > bound.most) {
        emit insertRefused();
        return false;
    }
    m_rowsAtMost += added;
    followPageHeight(text.size());
    return true;
}

qreal NotebookTextView::viewWidth() const {
    return viewport()->width();
}

qreal NotebookTextView::resultsWidth() const {
    return TextGeometry::resultsWidth(viewWidth(), m_gutterWidth, m_resultsFraction);
}

qreal NotebookTextView::dividerX() const {
    return viewWidth() - resultsWidth();
}

qreal NotebookTextView::resultsLeft() const {
    return TextGeometry::resultsLeft(dividerX(), m_fontSize);
}

qreal NotebookTextView::containerWidth() const {
    return TextGeometry::containerWidth(viewWidth(), m_gutterWidth, resultsWidth(), m_fontSize);
}

void NotebookTextView::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    layoutContainer();
    m_overlay.setNeedsDisplay();
}

// --- Clipboard and keys -------------------------------------------------------------------------------

void NotebookTextView::copy() {
    if (onCopySelection && onCopySelection(selectedRange())) return;
    if (m_testClipboard) {
        m_testClipboard->clear();
        m_testClipboard->setString(selectedText());
        return;
    }
    QTextEdit::copy();
}

void NotebookTextView::cut() {
    if (!m_testClipboard) {
        QTextEdit::cut();
        return;
    }
    copy();
    if (!shouldChangeText()) return;
    QTextCursor cursor = textCursor();
    cursor.removeSelectedText();
    setTextCursor(cursor);
}

void NotebookTextView::paste() {
    if (m_caretToEnd && !moveCaretToEnd()) return;
    if (!m_testClipboard) {
        QTextEdit::paste();
        return;
    }
    const std::optional<QString> text = m_testClipboard->string();
    if (!text || !shouldChangeText() || !acceptInsert(*text)) return;
    followLongWords(*text, false);
    emit undoStepBoundary();
    QTextCursor cursor = textCursor();
    cursor.insertText(*text);
    setTextCursor(cursor);
    emit undoStepBoundary();
}

bool NotebookTextView::canPaste() const {
    if (m_testClipboard) return m_testClipboard->string().has_value();
    return QTextEdit::canPaste();
}

bool NotebookTextView::canInsertFromMimeData(const QMimeData* source) const {
    return source && source->hasText();
}

void NotebookTextView::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText() || !shouldChangeText()) return;
    const QString text = source->text();
    if (!acceptInsert(text)) return;
    followLongWords(text, false);
    // Through the cursor, so new lines keep the line spacing and no formatting comes along.
    emit undoStepBoundary();
    QTextCursor cursor = textCursor();
    cursor.insertText(text);
    setTextCursor(cursor);
    emit undoStepBoundary();
    ensureCursorVisible();
}

QMimeData* NotebookTextView::createMimeDataFromSelection() const {
    auto* data = new QMimeData;
    data->setText(selectedText());
    return data;
}

void NotebookTextView::keyPressEvent(QKeyEvent* event) {
    // What is typed goes where the caret belongs, however far the layout has got.
    if (m_caretToEnd && !moveCaretToEnd()) {
        event->accept();
        return;
    }
    const bool lineKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (lineKey && !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) && !isReadOnly()) {
        insertLineFeed();
    } else if (event == QKeySequence::Copy) {
        copy();
    } else if (event == QKeySequence::Cut) {
        cut();
    } else if (event == QKeySequence::Paste) {
        paste();
    } else if (event == QKeySequence::Undo) {
        emit undoRequested();
    } else if (event == QKeySequence::Redo) {
        emit redoRequested();
    } else if (isMenuShortcut(event)) {
        showCaretMenu();
    } else {
        QTextEdit::keyPressEvent(event);
        return;
    }
    event->accept();
}

bool NotebookTextView::event(QEvent* event) {
    // Shift+F10 opens the editor's menu even where the window holds a shortcut on it.
    return claimMenuShortcut(event) || QTextEdit::event(event);
}

void NotebookTextView::inputMethodEvent(QInputMethodEvent* event) {
    if (m_caretToEnd && !moveCaretToEnd()) {
        event->accept();
        return;
    }
    // Known before the base call, so an edit it reports already sees the composition's state.
    m_composing = !event->preeditString().isEmpty();
    QTextEdit::inputMethodEvent(event);
}

void NotebookTextView::contextMenuEvent(QContextMenuEvent* event) {
    // The Menu key's event comes in the editor's own coordinates; it opens the caret's menu.
    if (event->reason() == QContextMenuEvent::Keyboard) return showCaretMenu();
    if (const std::unique_ptr<QMenu> menu = makeContextMenu(event->pos()))
        execMenu(*menu, event->globalPos(), false);
}

std::unique_ptr<QMenu> NotebookTextView::makeContextMenu(const QPoint& viewportPos) {
    return makeContextMenu(viewportPos, resultLine(viewPoint(viewportPos)));
}

std::unique_ptr<QMenu> NotebookTextView::makeCaretMenu() {
    const int line = textCursor().blockNumber();
    const auto item = m_items.find(line);
    const bool hasResult = item != m_items.end() && !item->second.isError;
    return makeContextMenu(cursorRect().center(), hasResult ? std::optional<int>(line) : std::nullopt);
}

void NotebookTextView::showCaretMenu() {
    if (m_caretToEnd) moveCaretToEnd();
    ensureCursorVisible();
    if (const std::unique_ptr<QMenu> menu = makeCaretMenu())
        execMenu(*menu, viewport()->mapToGlobal(cursorRect().bottomLeft()), true);
}

std::unique_ptr<QMenu> NotebookTextView::makeContextMenu(const QPoint& viewportPos,
                                                         std::optional<int> resultLine) {
    std::unique_ptr<QMenu> menu(createStandardContextMenu(viewportPos));
    if (!menu) return nullptr;
    // The standard entries call the editor's internals directly; send them through this view instead.
    const auto rewire = [this, &menu](const char* name, auto handler) {
        if (auto* action = menu->findChild<QAction*>(QLatin1String(name))) {
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this, handler);
        }
    };
    rewire("edit-copy", [this] { copy(); });
    rewire("edit-cut", [this] { cut(); });
    rewire("edit-paste", [this] { paste(); });
    rewire("edit-undo", [this] { emit undoRequested(); });
    rewire("edit-redo", [this] { emit redoRequested(); });
    if (auto* action = menu->findChild<QAction*>(QStringLiteral("edit-paste")))
        action->setEnabled(!isReadOnly() && canPaste());
    if (onContextMenu) onContextMenu(*menu);
    // On a result, its two commands come first: the way in where the desktop keeps Alt+click.
    if (const std::optional<int> line = resultLine) {
        QAction* first = menu->actions().value(0);
        auto* copyItem = new QAction(QStringLiteral("Copy Result"), menu.get());
        copyItem->setObjectName(QStringLiteral("copy-result"));
        connect(copyItem, &QAction::triggered, this,
                [this, l = *line] { activateResult(l, PillFeedback::Copied); });
        auto* insertItem =
            new QAction(QStringLiteral("Insert Reference to line") + QString::number(*line + 1), menu.get());
        insertItem->setObjectName(QStringLiteral("insert-reference"));
        connect(insertItem, &QAction::triggered, this,
                [this, l = *line] { activateResult(l, PillFeedback::Inserted); });
        menu->insertActions(first, {copyItem, insertItem});
        if (first) menu->insertSeparator(first);
    }
    return menu;
}

} // namespace VexilUI
