/*
 * Lays every line of a QTextDocument out on a fixed grid: each row is pitch high and a block's top
 * is the inset plus its first row number times the pitch, so positions and the document height
 * need only row counts, not layouts. Only lines that are asked for are laid out; each gets a
 * Tracker as its block's user data, listed in m_laidOut, which lets setGeometry, recolour,
 * documentChanged and giveBack reach just those lines. Colours come from the highlightsOf callback
 * as format ranges on the line's QTextLayout, fingerprinted so that unchanged ones are skipped. A
 * line whose text, colours or geometry change is marked invalid and laid out again by
 * ensureLaidOut when next drawn or measured, and a change in its row count updates the block's
 * line count and is reported through lineHeightChanged and documentSizeChanged.
 */
#include "ui/notebook/TextViewLayout.h"

#include "ui/common/Theme.h"

#include <QPainter>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace VexilUI {

// Marks a laid-out line: its block owns it, so it leaves the layout's list when the line goes.
class TextViewLayout::Tracker : public QTextBlockUserData {
public:
    // The block deletes its user data when it is removed or its user data is replaced, which ends
    // here in forget.
    Tracker(TextViewLayout* owner, const QTextBlock& block) : owner(owner), block(block) {}
    ~Tracker() override {
        // owner is null once the layout itself is destroyed, so a tracker deleted later does not
        // call back into it.
        if (owner) owner->forget(this);
    }
    TextViewLayout* owner;
    QTextBlock block;
    // Kept current by forget, which moves the last tracker into a removed one's slot.
    size_t index = 0;    // in the owner's list
    int print = -1;      // the colours it has, -1 for none
    bool valid = false;  // its rows are those of its text
    // Set when the line was coloured while m_highlightsBehind was true; recolour colours such
    // lines again.
    bool behind = false; // coloured from highlights older than the text
};

namespace {

const QTextCharFormat& plainFormat() {
    // Built once on first use; every line starts from this format across its whole length.
    static const QTextCharFormat format = [] {
        QTextCharFormat f;
        f.setForeground(Theme::plain());
        return f;
    }();
    return format;
}

const QTextCharFormat& roleFormat(VexilCore::Role role) {
    // One format per role value from 0 to 8; references are also underlined.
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
    // A role past the table falls back to the plain format.
    return index < formats.size() ? formats[index] : plainFormat();
}

// A line with more coloured runs than this is drawn as one plain run: laying out an unbreakable
// line of a hundred thousand runs takes Qt far longer than a frame, and such a line is not read by
// its colours.
constexpr qsizetype kMaxRunsPerLine = 4000;

bool hasLongWord(QStringView text) {
    // A text no longer than the limit cannot contain a longer word, so the scan is skipped.
    if (text.size() <= TextViewLayout::kLongestWord) return false;
    qsizetype run = 0;
    for (const QChar c : text) {
        // Counts the current run of non-space characters; any whitespace resets it.
        run = c.isSpace() ? 0 : run + 1;
        if (run > TextViewLayout::kLongestWord) return true;
    }
    return false;
}

int fingerprint(int length, const QList<QTextLayout::FormatRange>& ranges) {
    // FNV-1a over the bytes, low byte first, of the length and of each range's start, length and
    // foreground colour.
    quint32 hash = 2166136261u;
    const auto mix = [&hash](quint32 value) {
        for (int i = 0; i < 4; ++i) {
            hash ^= (value >> (8 * i)) & 0xFF;
            hash *= 16777619u;
        }
    };
    mix(quint32(length));
    for (const QTextLayout::FormatRange& r : ranges) {
        mix(quint32(r.start));
        mix(quint32(r.length));
        mix(quint32(r.format.foreground().color().rgba()));
    }
    // The top bit is cleared so the print is never negative and cannot equal -1, which marks a
    // line with no colours.
    return int(hash & 0x7FFFFFFF);
}

} // namespace

TextViewLayout::TextViewLayout(QTextDocument* document) : QAbstractTextDocumentLayout(document) {}

TextViewLayout::~TextViewLayout() {
    // The trackers belong to their blocks and outlive this layout; clearing their owner stops
    // their destructors from calling forget on a destroyed object.
    for (Tracker* tracker : m_laidOut)
        tracker->owner = nullptr;
}

void TextViewLayout::forget(Tracker* tracker) {
    // A tracker not found at its index is not in the list, and nothing is removed.
    if (tracker->index >= m_laidOut.size() || m_laidOut[tracker->index] != tracker) return;
    // Swap-remove: the last tracker takes the removed one's slot and learns its new index, so
    // removal takes constant time at the cost of list order.
    m_laidOut[tracker->index] = m_laidOut.back();
    m_laidOut[tracker->index]->index = tracker->index;
    m_laidOut.pop_back();
}

void TextViewLayout::setGeometry(const Geometry& geometry) {
    if (geometry == m_geometry) return;
    m_geometry = geometry;
    for (Tracker* tracker : m_laidOut) {
        // A new width, pitch or inset changes every row, so every laid-out line must be laid out
        // again.
        tracker->valid = false;
        tracker->block.clearLayout();
    }
    sizeChanged();
    emit update();
}

void TextViewLayout::setCursorWidth(int width) {
    m_cursorWidth = width;
}

void TextViewLayout::setHighlightsOf(HighlightsOf highlightsOf, bool colourLaidOut) {
    m_highlightsOf = std::move(highlightsOf);
    if (!colourLaidOut) return;
    // New highlights are current, so no line is behind any more.
    m_highlightsBehind = false;
    // Walks a copy of the list, so the loop is unaffected by any change to m_laidOut during
    // colouring.
    for (Tracker* tracker : std::vector<Tracker*>(m_laidOut))
        colour(tracker->block);
    emit update();
}

void TextViewLayout::recolour(const QList<int>& lines) {
    m_highlightsBehind = false;
    // Only lines laid out have colours to change: looked up by number, or the laid-out ones looked
    // for among the lines when those are more.
    std::vector<QTextBlock> todo;
    // Whichever list is shorter is walked: 3 changed lines with 200 laid out are found by number,
    // while 5000 changed lines with 40 laid out are found by binary search of each laid-out line's
    // number in the sorted list.
    if (size_t(lines.size()) <= m_laidOut.size()) {
        for (const int n : lines)
            if (const QTextBlock block = document()->findBlockByNumber(n);
                block.isValid() && block.userData())
                todo.push_back(block);
    } else {
        std::vector<int> sorted(lines.cbegin(), lines.cend());
        std::sort(sorted.begin(), sorted.end());
        for (const Tracker* tracker : m_laidOut)
            if (std::binary_search(sorted.begin(), sorted.end(), tracker->block.blockNumber()))
                todo.push_back(tracker->block);
    }
    // Lines coloured from older highlights are done too, even if they are not among the given
    // lines.
    for (const Tracker* tracker : m_laidOut)
        if (tracker->behind) todo.push_back(tracker->block);
    for (const QTextBlock& block : todo)
        colour(block);
    emit update();
}

QList<QTextLayout::FormatRange> TextViewLayout::formatsOf(const QTextBlock& block) const {
    // A line not laid out has no colours yet, and an empty list is returned.
    return block.userData() ? block.layout()->formats() : QList<QTextLayout::FormatRange>();
}

void TextViewLayout::colour(QTextBlock block) {
    auto* tracker = static_cast<Tracker*>(block.userData());
    if (!tracker) return;
    const int length = block.length();
    QList<QTextLayout::FormatRange> formats;
    // A plain run over the whole line comes first, so characters no highlight covers still get the
    // plain colour.
    formats.append({0, length, plainFormat()});
    if (const QList<VexilCore::Highlight>* highlights =
            m_highlightsOf ? m_highlightsOf(block.blockNumber()) : nullptr;
        highlights && highlights->size() <= kMaxRunsPerLine) {
        for (const VexilCore::Highlight& h : *highlights) {
            const auto start = int(h.range.location);
            // Block length counts the separator after the text. In "abc" (length 4), a highlight
            // at 1 of length 2 ends at 3 and is kept; one of length 3 ends at 4 and is skipped.
            if (start < 0 || h.range.length <= 0 || h.range.end() > length - 1) continue;
            formats.append({start, int(h.range.length), roleFormat(h.role)});
        }
    }
    tracker->behind = m_highlightsBehind;
    const int print = fingerprint(length, formats);
    // Same fingerprint as before: the colours did not change, and the line keeps its current
    // layout.
    if (print == tracker->print) return;
    tracker->print = print;
    setFormats(block, formats);
    // New colours lay the line out again when it is next asked for: in an edit, after the edit's own
    // change of the line, in one pass.
    tracker->valid = false;
}

bool TextViewLayout::isLaidOut(const QTextBlock& block) const {
    const auto* tracker = static_cast<const Tracker*>(block.userData());
    return tracker && tracker->valid;
}

QTextLayout* TextViewLayout::ensureLaidOut(const QTextBlock& block) const {
    // An invalid block gives null rather than a layout.
    if (!block.isValid()) return nullptr;
    // Laying out only changes cached state, so it is done from this const method through
    // const_cast.
    if (!isLaidOut(block)) const_cast<TextViewLayout*>(this)->layOut(block);
    return block.layout();
}

void TextViewLayout::layOut(QTextBlock block) {
    auto* tracker = static_cast<Tracker*>(block.userData());
    if (!tracker) {
        tracker = new Tracker(this, block);
        tracker->index = m_laidOut.size();
        m_laidOut.push_back(tracker);
        block.setUserData(tracker);
    }
    colour(block);
    QTextLayout* layout = block.layout();
    QTextOption option = document()->defaultTextOption();
    const Qt::LayoutDirection direction = block.textDirection();
    option.setTextDirection(direction);
    // Unless the alignment is absolute, left and right are swapped for a right-to-left line;
    // centred or justified alignment stays.
    if (direction == Qt::RightToLeft && !(option.alignment() & Qt::AlignAbsolute)) {
        // Leading is right in a line that reads right to left.
        const Qt::Alignment horizontal = option.alignment() & Qt::AlignHorizontal_Mask;
        Qt::Alignment align = option.alignment() & ~Qt::AlignHorizontal_Mask;
        if (horizontal & Qt::AlignLeft)
            align |= Qt::AlignRight;
        else if (horizontal & Qt::AlignRight)
            align |= Qt::AlignLeft;
        else
            align |= horizontal;
        option.setAlignment(align);
    }
    // A word longer than kLongestWord may break anywhere, so it wraps instead of overflowing the
    // row.
    if (option.wrapMode() != QTextOption::NoWrap && hasLongWord(block.text()))
        option.setWrapMode(QTextOption::WrapAnywhere);
    layout->setTextOption(option);
    // A width of at least 1 so that a zero width does not stop lines from being created.
    const qreal width = std::max(m_geometry.width, qreal(1));
    int rows = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine(), ++rows) {
        line.setLineWidth(width);
        // Every row's baseline sits at the same depth below its top, whatever fonts it holds.
        line.setPosition(QPointF(0, rows * m_geometry.pitch + m_geometry.ascent - line.ascent()));
    }
    layout->endLayout();
    tracker->valid = true;
    // A block counts as at least one row, so its height never drops to zero.
    rows = std::max(rows, 1);
    const int old = block.lineCount();
    if (rows == old) return;
    // Taken before the count changes, so the signal reports the top together with the old and new
    // heights.
    const qreal top = lineTop(block);
    block.setLineCount(rows);
    sizeChanged();
    emit lineHeightChanged(top, old * m_geometry.pitch, rows * m_geometry.pitch);
}

void TextViewLayout::clear(QTextBlock block) {
    if (!block.userData()) return;
    // Without runs the layout lets go of its shaped text too.
    setFormats(block, {});
    // Clearing the layout and the user data makes the line unlaid out, and the next ensureLaidOut
    // creates a new tracker.
    block.layout()->clearLayout();
    block.setUserData(nullptr); // deletes the tracker, which leaves the list
}

void TextViewLayout::setFormats(const QTextBlock& block, const QList<QTextLayout::FormatRange>& formats) {
    // The colours change no text. The document notes their range as changed and, out of an edit, would
    // report it with the next one, which would then seem to span every line coloured meanwhile: the
    // range is closed here, unreported.
    const bool wasColouring = std::exchange(m_colouring, true);
    block.layout()->setFormats(formats);
    document()->markContentsDirty(block.position(), block.length());
    m_colouring = wasColouring;
}

void TextViewLayout::giveBack(int first, int last, const QTextBlock& keep) {
    // Blocks are collected first because clear removes trackers from m_laidOut, which would
    // disturb this loop.
    std::vector<QTextBlock> far;
    for (Tracker* tracker : m_laidOut) {
        const int n = tracker->block.blockNumber();
        // keep is spared even when it lies outside the range.
        if ((n < first || n > last) && tracker->block != keep) far.push_back(tracker->block);
    }
    for (const QTextBlock& block : far)
        clear(block);
}

qreal TextViewLayout::lineTop(const QTextBlock& block) const {
    return m_geometry.inset + block.firstLineNumber() * m_geometry.pitch;
}

QTextBlock TextViewLayout::blockAt(qreal y) const {
    const QTextDocument* doc = document();
    const int rows = doc->lineCount();
    // With inset 8 and pitch 20, y 50 gives row floor(42 / 20) = 2; the row is clamped to the
    // document, so y above or below it gives the first or last block.
    const qreal row = std::floor((y - m_geometry.inset) / m_geometry.pitch);
    return doc->findBlockByLineNumber(int(std::clamp(row, qreal(0), qreal(std::max(rows - 1, 0)))));
}

QSizeF TextViewLayout::documentSize() const {
    // Width is the left margin plus the text width; height is the rows between two insets.
    return QSizeF(m_geometry.left + m_geometry.width,
                  2 * m_geometry.inset + document()->lineCount() * m_geometry.pitch);
}

QRectF TextViewLayout::frameBoundingRect(QTextFrame*) const {
    return QRectF(QPointF(0, 0), documentSize());
}

QRectF TextViewLayout::blockBoundingRect(const QTextBlock& block) const {
    if (!block.isValid()) return {};
    ensureLaidOut(block);
    return QRectF(m_geometry.left, lineTop(block), m_geometry.width, block.lineCount() * m_geometry.pitch);
}

void TextViewLayout::sizeChanged() {
    const QSizeF size = documentSize();
    // Only a change in height is reported; a change of width alone emits nothing here.
    if (size.height() == m_lastHeight) return;
    m_lastHeight = size.height();
    emit documentSizeChanged(size);
}

void TextViewLayout::documentChanged(int from, int, int charsAdded) {
    // A change caused by colouring touches no text and is skipped.
    if (m_colouring) return;
    if (!m_laidOut.empty()) {
        // The laid-out lines the change reaches are laid out again when next asked for: looked up
        // along the lines of the change, or among the laid-out ones when they are fewer.
        const int end = from + charsAdded;
        QTextBlock block = document()->findBlock(from);
        int position = block.position();
        size_t walked = 0;
        // Walks the blocks the change reaches, but no more than one beyond the number of laid-out
        // lines. A paste across 10000 lines with 30 laid out walks 31 blocks and then checks the
        // 30 trackers below.
        for (; block.isValid() && position <= end && walked <= m_laidOut.size(); ++walked) {
            if (auto* tracker = static_cast<Tracker*>(block.userData())) {
                tracker->valid = false;
                block.clearLayout();
            }
            position += block.length();
            block = block.next();
        }
        // The walk stopped before the end of the change; the remaining laid-out lines that overlap
        // it are found among the trackers.
        if (block.isValid() && position <= end) {
            for (Tracker* tracker : m_laidOut) {
                const int start = tracker->block.position();
                if (start <= end && start + tracker->block.length() > from) {
                    tracker->valid = false;
                    tracker->block.clearLayout();
                }
            }
        }
    }
    sizeChanged();
    emit update();
}

void TextViewLayout::draw(QPainter* painter, const PaintContext& context) {
    const QRectF clip = context.clip.isValid() ? context.clip : QRectF(QPointF(0, 0), documentSize());
    // Starts at the block of the clip's top row and stops at the first block starting below the
    // clip, so lines outside it are neither laid out nor drawn.
    for (QTextBlock block = blockAt(clip.top()); block.isValid(); block = block.next()) {
        QTextLayout* layout = ensureLaidOut(block);
        const qreal top = lineTop(block);
        if (top > clip.bottom()) break;
        if (top + block.lineCount() * m_geometry.pitch < clip.top()) continue;
        const int position = block.position();
        const int length = block.length();
        QList<QTextLayout::FormatRange> selections;
        for (const Selection& selection : context.selections) {
            // The selection in the line's own positions; a selection reaching into the line from
            // either side is clipped to it by the layout.
            const int start = selection.cursor.selectionStart() - position;
            const int end = selection.cursor.selectionEnd() - position;
            if (start < length && end > 0 && end > start) {
                selections.append({start, end - start, selection.format});
            } else if (!selection.cursor.hasSelection() &&
                       selection.format.hasProperty(QTextFormat::FullWidthSelection) &&
                       block.contains(selection.cursor.position())) {
                const QTextLine row = layout->lineForTextPosition(selection.cursor.position() - position);
                QTextLayout::FormatRange range{row.textStart(), row.textLength(), selection.format};
                // When the caret's row is the line's last, the range is extended over the
                // separator.
                if (range.start + range.length == length - 1) ++range.length;
                selections.append(range);
            }
        }
        const QPointF offset(m_geometry.left, top);
        painter->setPen(context.palette.color(QPalette::Text));
        layout->draw(painter, offset, selections, clip);
        const int cursor = context.cursorPosition;
        if ((cursor >= position && cursor < position + length) ||
            (cursor < -1 && !layout->preeditAreaText().isEmpty())) {
            // A cursor below -1 is a position within the preedit text: -3 draws the caret one
            // character past preeditAreaPosition.
            const int at = cursor < -1 ? layout->preeditAreaPosition() - (cursor + 2) : cursor - position;
            layout->drawCursor(painter, offset, at, m_cursorWidth);
        }
    }
}

int TextViewLayout::hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const {
    const QTextBlock block = blockAt(point.y());
    const QTextLayout* layout = ensureLaidOut(block);
    // With no layout or no rows, a hit that must be exact fails, and otherwise position 0 is
    // returned.
    if (!layout || layout->lineCount() == 0) return accuracy == Qt::ExactHit ? -1 : 0;
    const qreal y = point.y() - lineTop(block);
    // The row is clamped, so a point below the last row maps to the last row.
    const int row = std::clamp(int(std::floor(y / m_geometry.pitch)), 0, layout->lineCount() - 1);
    const QTextLine line = layout->lineAt(row);
    const qreal x = point.x() - m_geometry.left;
    // An exact hit must fall inside the line's rows and within its row's text horizontally.
    if (accuracy == Qt::ExactHit && (y < 0 || y >= block.lineCount() * m_geometry.pitch || x < line.x() ||
                                     x > line.x() + line.naturalTextWidth()))
        return -1;
    return block.position() + line.xToCursor(x);
}

} // namespace VexilUI
