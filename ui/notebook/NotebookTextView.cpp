#include "ui/notebook/NotebookTextView.h"

#include "ui/common/KeyNames.h"
#include "ui/common/MenuPlacement.h"
#include "ui/common/Theme.h"
#include "ui/notebook/Pasteboard.h"
#include "ui/notebook/TextViewGeometry.h"
#include "ui/notebook/TextViewLayout.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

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

// Tells followText what a change of the view's own puts in at a place, until the change is reported,
// when the document keeps that text as given.
class NotebookTextView::PuttingIn {
public:
    PuttingIn(NotebookTextView* view, const QString& text, qsizetype at) : m_view(view) {
        // The document turns these into its own line breaks (a carriage return and a line feed into
        // one); every other character it keeps, a line feed as its paragraph separator.
        const bool asGiven = std::none_of(text.cbegin(), text.cend(), [](QChar c) {
            return c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1);
        });
        if (!asGiven) return;
        m_view->m_putIn = &text;
        m_view->m_putInAt = at;
    }
    ~PuttingIn() {
        m_view->m_putIn = nullptr;
        m_view->m_putInAt = -1;
    }
    PuttingIn(const PuttingIn&) = delete;
    PuttingIn& operator=(const PuttingIn&) = delete;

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
    resize(600, 400);
    setFontSize(fontSize);
}

NotebookTextView::~NotebookTextView() {
    emit textWillBeReplaced();
}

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
    // The editor leaves a layout of its own kind alone at a new width: the sheet's layout wraps lines
    // at the text column.
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout = new TextViewLayout(document());
    m_layout->setPaintDevice(viewport());
    document()->setDocumentLayout(m_layout);
    connect(m_layout, &TextViewLayout::lineHeightChanged, this, &NotebookTextView::lineHeightChanged);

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
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
        if (!m_programmatic) emit selectionDidChange();
    });
    connect(this, &QTextEdit::selectionChanged, this, [this] {
        if (!m_programmatic) emit selectionDidChange();
    });
}

// --- Text ---------------------------------------------------------------------------------------------

void NotebookTextView::setSheetText(const QString& text) {
    emit textWillBeReplaced();
    {
        Programmatic guard(this);
        // The text goes in once through one cursor: no line is laid out or coloured until it is shown
        // or asked for.
        QTextDocument* doc = document();
        const QTextCharFormat characters = currentCharFormat();
        doc->clear();
        QTextCursor cursor(doc);
        cursor.beginEditBlock();
        const PuttingIn putting(this, text, 0);
        cursor.setBlockCharFormat(characters);
        cursor.insertText(text, characters);
        cursor.endEditBlock();
        // The caret starts at the top, as after any new text.
        setTextCursor(QTextCursor(doc));
    }
    layoutContainer();
    m_overlay.setNeedsDisplay();
}

void NotebookTextView::placeCaretAtEnd() {
    // Only the last line is laid out to place the caret, and the view goes there with it.
    moveCursor(QTextCursor::End);
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

bool NotebookTextView::isEmptyText() const {
    return document()->characterCount() <= 1;
}

void NotebookTextView::replaceCharacters(VexilCore::TextRange range, const QString& text) {
    const qsizetype length = document()->characterCount() - 1;
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
    const qsizetype end = std::clamp<qsizetype>(range.end(), start, length);
    Programmatic guard(this);
    QTextCursor cursor(document());
    cursor.setPosition(int(start));
    cursor.setPosition(int(end), QTextCursor::KeepAnchor);
    const PuttingIn putting(this, text, start);
    cursor.beginEditBlock();
    if (text.isEmpty())
        cursor.removeSelectedText();
    else
        cursor.insertText(text);
    cursor.endEditBlock();
}

void NotebookTextView::didChangeText() {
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
    const QTextCursor cursor = textCursor();
    // Read out of the kept text in one copy (none for all of it), where the cursor would gather it piece
    // by piece: on X11 a selection is offered as the primary selection as soon as it is made, so select
    // all on a long sheet would otherwise cost seconds.
    if (m_text.size() == document()->characterCount() - 1)
        return m_text.mid(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart());
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

void NotebookTextView::setHighlights(const std::vector<VexilCore::Highlight>& highlights) {
    // Kept by line, ranges from the line's start, for the lines laid out now and later.
    QTextDocument* doc = document();
    m_allHighlights.assign(size_t(doc->blockCount()), {});
    const qsizetype length = doc->characterCount() - 1;
    QTextBlock block = doc->begin();
    int blockStart = 0, blockIndex = 0;
    for (VexilCore::Highlight h : highlights) {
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
        if (!block.isValid()) break;
        h.range.location -= blockStart;
        m_allHighlights[size_t(blockIndex)].append(h);
    }
    m_layout->setHighlightsOf([this](int line) -> const QList<VexilCore::Highlight>* {
        return size_t(line) < m_allHighlights.size() ? &m_allHighlights[size_t(line)] : nullptr;
    });
}

void NotebookTextView::recolourLines(const QList<int>& lines, const HighlightsOf& highlightsOf) {
    m_allHighlights.clear();
    m_layout->setHighlightsOf(highlightsOf, false);
    m_layout->recolour(lines);
}

void NotebookTextView::colourNewText(const HighlightsOf& highlightsOf) {
    m_allHighlights.clear();
    m_layout->setHighlightsOf(highlightsOf);
}

bool NotebookTextView::followText(int position, int removed, int added) {
    const QTextDocument* doc = document();
    const qsizetype length = doc->characterCount() - 1; // without the document's own last separator
    const qsizetype from = std::clamp<qsizetype>(position, 0, m_text.size());
    const qsizetype gone = std::clamp<qsizetype>(removed, 0, m_text.size() - from);
    QString now;
    if (const qsizetype end = std::clamp<qsizetype>(position + added, from, length);
        m_putIn && from == m_putInAt && end - from == m_putIn->size()) {
        // What the view put in itself, shared rather than read back line by line.
        now = *m_putIn;
    } else if (from == 0 && end == length) {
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
    const bool whole = from == 0 && gone == m_text.size();
    const qsizetype taken = now.size();
    const VexilCore::EditSpan span{from, gone, taken};
    const size_t undo = size_t(TextReader::Undo);
    const bool undoKnown = m_editSpansKnown[undo];
    std::optional<VexilCore::EditSpan>& undoSpan = m_editSpans[undo];
    const QString goneText = whole ? QString() : m_text.mid(from, gone);
    QString undoRemoved = undoKnown && !whole ? undoRemovedAfter(span, goneText) : QString();
    QString before; // the whole text before the change, where the undo history needs it
    // A whole new text is taken as read rather than copied once more.
    if (whole) {
        before = std::move(m_text);
        m_text = std::move(now);
    } else {
        m_text.replace(from, gone, now);
    }
    // A change reported otherwise than it was made: the whole text, once.
    const bool reread = m_text.size() != length;
    if (reread) {
        if (!whole) {
            before = m_text;
            before.replace(from, taken, goneText);
        }
        m_text = doc->toRawText();
        m_text.replace(QChar::ParagraphSeparator, u'\n');
    }
    for (size_t k = 0; k < m_editSpans.size(); ++k) {
        if (k == undo) continue;
        if (whole || reread) m_editSpansKnown[k] = false;
        if (!m_editSpansKnown[k]) continue;
        m_editSpans[k] = m_editSpans[k] ? m_editSpans[k]->then(span) : span;
    }
    if (undoKnown && (whole || reread)) {
        // The whole text the undo history last knew gives way to the whole text now.
        if (undoSpan) before.replace(undoSpan->position, undoSpan->added, m_undoRemoved);
        m_undoRemoved = std::move(before);
        undoSpan = VexilCore::EditSpan{0, m_undoRemoved.size(), m_text.size()};
    } else if (undoKnown) {
        m_undoRemoved = std::move(undoRemoved);
        undoSpan = undoSpan ? undoSpan->then(span) : span;
    }
    return true;
}

QString NotebookTextView::undoRemovedAfter(const VexilCore::EditSpan& span, const QString& gone) const {
    const std::optional<VexilCore::EditSpan>& known = m_editSpans[size_t(TextReader::Undo)];
    if (!known) return gone;
    // Outside what the edits so far put in, the text is still the one the undo history knew: the span
    // grown to take in this edit took away those characters too.
    const qsizetype from = std::min(known->position, span.position);
    const qsizetype to = std::max(known->position + known->added, span.position + span.removed);
    const qsizetype putEnd = known->position + known->added;
    QString removed;
    removed.reserve(known->position - from + m_undoRemoved.size() + to - putEnd);
    removed.append(QStringView(m_text).mid(from, known->position - from))
        .append(m_undoRemoved)
        .append(QStringView(m_text).mid(putEnd, to - putEnd));
    return removed;
}

std::optional<VexilCore::EditSpan> NotebookTextView::takeEditSpan(TextReader reader, QString* removed) {
    const auto k = size_t(reader);
    std::optional<VexilCore::EditSpan> span;
    if (m_editSpansKnown[k]) span = m_editSpans[k].value_or(VexilCore::EditSpan{});
    m_editSpans[k].reset();
    m_editSpansKnown[k] = true;
    if (reader == TextReader::Undo) {
        if (removed) *removed = std::move(m_undoRemoved);
        m_undoRemoved = QString();
    }
    return span;
}

void NotebookTextView::noteEdit(int position, int removed, int added) {
    // A change of colours alone is no edit.
    if (!followText(position, removed, added)) return;
    ++m_editCount;
    // Highlights given for the whole text know it as it was; those of a programmatic change follow
    // once the caller has the text evaluated.
    if (m_programmatic || !m_allHighlights.empty()) m_layout->setHighlightsBehind();
    if (!m_programmatic) emit textWillLayout();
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
    for (auto& cache : m_sizeCaches)
        cache.clear();
    for (auto& cache : m_staticTexts)
        cache.clear();
    {
        Programmatic guard(this);
        setFont(m_editorFont);
        document()->setDefaultFont(m_editorFont);
    }
    // A row is as tall as Qt lays out one of the editor font, with the spacing after it.
    QTextLayout sample(QStringLiteral("8"), m_editorFont);
    sample.beginLayout();
    const QTextLine row = sample.createLine();
    sample.endLayout();
    m_rowHeight = row.height();
    m_rowAscent = row.ascent();
    layoutContainer();
    m_overlay.setNeedsDisplay();
}

qreal NotebookTextView::pitch() const {
    return m_rowHeight + lineSpacing(m_fontSize);
}

void NotebookTextView::insertLineFeed() {
    // The editor's own Return resets the format of an empty line instead of splitting it the first
    // time: one new line is inserted here.
    QTextCursor cursor = textCursor();
    cursor.insertBlock(cursor.blockFormat(), cursor.charFormat());
    setTextCursor(cursor);
    ensureCursorVisible();
}

void NotebookTextView::updateGutter() {
    // Every line, the empty last one included, is one block.
    m_lineCount = document()->blockCount();
    m_gutterWidth = TextGeometry::gutterWidth(m_lineCount, m_digitAdvance, m_fontSize);
}

void NotebookTextView::layoutContainer() {
    updateGutter();
    TextViewLayout::Geometry geometry;
    geometry.left = m_gutterWidth;
    geometry.inset = insetTop(m_fontSize);
    geometry.width = std::round(containerWidth());
    geometry.pitch = pitch();
    geometry.ascent = m_rowAscent;
    m_layout->setGeometry(geometry);
}

qsizetype NotebookTextView::longestLine() const {
    // Qt places a line's rows in fixed point of 1/64 pixel in an int: a line stays below 2^25 pixels.
    // Every row holds one character at least.
    return qsizetype(std::floor(qreal(1 << 25) / pitch())) - 2;
}

std::optional<qsizetype> NotebookTextView::firstTooLongLine(QStringView text) const {
    const qsizetype most = longestLine();
    qsizetype line = 0;
    for (qsizetype start = 0; start <= text.size(); ++line) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) end = text.size();
        if (end - start > most) return line;
        start = end + 1;
    }
    return std::nullopt;
}

bool NotebookTextView::acceptInsert(QStringView text) {
    // The line the insert lands in takes the first and the last of its lines.
    const QTextCursor cursor = textCursor();
    const qsizetype around = cursor.block().length() - 1 - (cursor.selectionEnd() - cursor.selectionStart());
    const qsizetype first = text.indexOf(u'\n');
    const qsizetype last = text.lastIndexOf(u'\n');
    const qsizetype joined =
        first < 0 ? text.size() + around : std::max(first, text.size() - last - 1) + around;
    if (joined <= longestLine() && !firstTooLongLine(text)) return true;
    emit insertRefused();
    return false;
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
    if (!m_testClipboard) {
        QTextEdit::paste();
        return;
    }
    const std::optional<QString> text = m_testClipboard->string();
    if (!text || !shouldChangeText() || !acceptInsert(*text)) return;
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
    const bool hasResult = item != m_items.end() && !item->second.isError();
    return makeContextMenu(cursorRect().center(), hasResult ? std::optional<int>(line) : std::nullopt);
}

void NotebookTextView::showCaretMenu() {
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
        runBeforeItsMenuCloses(copyItem);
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

std::vector<NotebookTextView::LineMetric> NotebookTextView::visibleLineMetrics() const {
    const qreal top = viewPoint(QPointF(0, 0)).y();
    return metricsAround(top, top + viewport()->height());
}

} // namespace VexilUI
