#include "ui/notebook/FindBar.h"

#include "ui/common/Controls.h"
#include "ui/common/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>

namespace VexilUI {

namespace {

// More marks than this in sight are not drawn; the count still tells the truth.
constexpr int markLimit = 1000;

} // namespace

FindBar::FindBar(QTextEdit* editor, QWidget* parent) : QWidget(parent), m_editor(editor) {
    setAutoFillBackground(false);
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QStringLiteral("Find"));
    m_field->setClearButtonEnabled(true);
    m_field->setAccessibleName(QStringLiteral("Find"));
    nameClearButton(m_field);
    m_field->installEventFilter(this);
    m_status = new NoticeLabel(QString(), this);
    QPalette pal = m_status->palette();
    pal.setColor(QPalette::WindowText, Theme::muted());
    m_status->setPalette(pal);
    m_previous = new QToolButton(this);
    m_previous->setText(QStringLiteral("\u2039"));
    m_previous->setAccessibleName(QStringLiteral("Previous"));
    m_previous->setAutoRaise(true);
    m_next = new QToolButton(this);
    m_next->setText(QStringLiteral("\u203A"));
    m_next->setAccessibleName(QStringLiteral("Next"));
    m_next->setAutoRaise(true);
    m_done = new QToolButton(this);
    m_done->setText(QStringLiteral("Done"));
    m_done->setAutoRaise(true);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);
    row->addWidget(m_field, 1);
    row->addWidget(m_status);
    row->addWidget(m_previous);
    row->addWidget(m_next);
    row->addWidget(m_done);

    connect(m_field, &QLineEdit::textChanged, this, [this] { searchChanged(); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { findNext(false); });
    connect(m_previous, &QToolButton::clicked, this, [this] { findNext(true); });
    connect(m_next, &QToolButton::clicked, this, [this] { findNext(false); });
    connect(m_done, &QToolButton::clicked, this, [this] { close(); });
    if (m_editor) {
        connect(m_editor->document(), &QTextDocument::contentsChange, this,
                [this](int position, int removed, int added) {
                    if (isVisible()) followEdit(position, removed, added);
                });
        connect(m_editor, &QTextEdit::textChanged, this, [this] {
            if (!isVisible()) return;
            markVisible();
            showCount();
        });
        connect(m_editor->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
            if (isVisible()) markVisible();
        });
        m_editor->viewport()->installEventFilter(this);
    }
    hide();
}

void FindBar::open() {
    show();
    if (m_editor && m_editor->textCursor().hasSelection()) {
        const QString selected = m_editor->textCursor().selectedText();
        if (!selected.contains(QChar::ParagraphSeparator)) {
            const QSignalBlocker block(m_field);
            m_field->setText(selected);
        }
    }
    rescan();
    markVisible();
    showCount();
    m_field->selectAll();
    m_field->setFocus(Qt::ShortcutFocusReason);
}

void FindBar::close() {
    hide();
    m_starts.clear();
    m_query.clear();
    if (m_editor) {
        m_editor->setExtraSelections({});
        m_editor->setFocus(Qt::OtherFocusReason);
    }
}

void FindBar::searchChanged() {
    rescan();
    markVisible();
    showCount();
    if (m_editor) {
        // Typing searches from the start of the current selection, so the match grows in place.
        QTextCursor cursor = m_editor->textCursor();
        cursor.setPosition(cursor.selectionStart());
        m_editor->setTextCursor(cursor);
    }
    findNext();
}

bool FindBar::findNext(bool backward) {
    if (!m_editor || m_field->text().isEmpty()) return false;
    // Hidden, the bar does not follow edits.
    if (!isVisible() || m_query != m_field->text()) rescan();
    if (m_starts.empty()) return false;
    const QTextCursor from = m_editor->textCursor();
    auto next = std::lower_bound(m_starts.begin(), m_starts.end(),
                                 backward ? from.selectionStart() : from.selectionEnd());
    if (backward)
        next = next == m_starts.begin() ? m_starts.end() - 1 : next - 1;
    else if (next == m_starts.end())
        next = m_starts.begin(); // wraps around to the other end
    QTextCursor found(m_editor->document());
    found.setPosition(*next);
    found.setPosition(*next + int(m_query.size()), QTextCursor::KeepAnchor);
    m_editor->setTextCursor(found);
    m_editor->ensureCursorVisible();
    return true;
}

QString FindBar::statusText() const {
    return m_status->text();
}

namespace {

// The text a search can find: within one line at a time, a no-break space read as a space, as the text
// document's own search reads it.
bool searchable(const QString& query) {
    return !query.isEmpty() && !query.contains(QChar::ParagraphSeparator) && !query.contains(QChar::Nbsp) &&
           !query.contains(u'\n');
}

// Appends where each match of the query starts in the text, from its start, none overlapping.
void collect(QString text, int base, const QString& query, std::vector<int>& starts) {
    text.replace(QChar::Nbsp, u' ');
    for (qsizetype at = 0; (at = text.indexOf(query, at, Qt::CaseInsensitive)) >= 0; at += query.size())
        starts.push_back(base + int(at));
}

} // namespace

void FindBar::rescan() {
    m_starts.clear();
    m_query = m_field->text();
    if (!m_editor) return;
    QTextDocument* doc = m_editor->document();
    m_length = doc->characterCount();
    // One copy of the buffer: no match spans a line break, so the whole text reads as its lines do.
    if (searchable(m_query)) collect(doc->toRawText(), 0, m_query, m_starts);
}

void FindBar::followEdit(int position, int removed, int added) {
    if (!m_editor || m_query.isEmpty()) return;
    QTextDocument* doc = m_editor->document();
    const int delta = added - removed;
    // A change reported otherwise than it was made: all of it, once. So too an edit of most of the sheet
    // (a sheet put in, an undo of all of it), where one copy of the text beats reading it line by line.
    if (doc->characterCount() != m_length + delta || position < 0 ||
        qint64(added) + removed > doc->characterCount() / 2) {
        rescan();
        return;
    }
    m_length = doc->characterCount();
    if (!searchable(m_query)) return;
    QTextBlock first = doc->findBlock(position);
    if (!first.isValid()) first = doc->lastBlock();
    QTextBlock last = doc->findBlock(position + added);
    if (!last.isValid() || last.blockNumber() < first.blockNumber()) last = doc->lastBlock();
    // Matches lie within a line: only the lines the edit touched can gain or lose one.
    std::vector<int> fresh;
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        collect(block.text(), block.position(), m_query, fresh);
        if (block == last) break;
    }
    const int after = last.position() + last.length(); // the first place after the touched lines, now
    const auto from = std::lower_bound(m_starts.begin(), m_starts.end(), first.position());
    const auto to = std::lower_bound(from, m_starts.end(), after - delta);
    for (auto it = to; it != m_starts.end(); ++it)
        *it += delta;
    const auto at = m_starts.erase(from, to);
    m_starts.insert(at, fresh.begin(), fresh.end());
}

void FindBar::markVisible() {
    if (!m_editor) return;
    QList<QTextEdit::ExtraSelection> marks;
    if (!m_starts.empty()) {
        QTextDocument* doc = m_editor->document();
        const QRect area = m_editor->viewport()->rect();
        const QTextBlock top = doc->findBlock(m_editor->cursorForPosition(area.topLeft()).position());
        const QTextBlock bottom = doc->findBlock(m_editor->cursorForPosition(area.bottomRight()).position());
        const int from = top.isValid() ? top.position() : 0;
        const int to = bottom.isValid() ? bottom.position() + bottom.length() : doc->characterCount();
        QTextCharFormat format;
        format.setBackground(Theme::rgb(0xDFFF57, 0.25));
        for (auto it = std::lower_bound(m_starts.begin(), m_starts.end(), from);
             it != m_starts.end() && *it < to && marks.size() < markLimit; ++it) {
            QTextCursor cursor(doc);
            cursor.setPosition(*it);
            cursor.setPosition(*it + int(m_query.size()), QTextCursor::KeepAnchor);
            marks.append({cursor, format});
        }
    }
    // The marks set before have moved with the text: where they already cover the matches in sight,
    // setting them again would only repaint.
    const QList<QTextEdit::ExtraSelection> shown = m_editor->extraSelections();
    const bool same = std::equal(marks.begin(), marks.end(), shown.begin(), shown.end(),
                                 [](const QTextEdit::ExtraSelection& a, const QTextEdit::ExtraSelection& b) {
                                     return a.cursor.selectionStart() == b.cursor.selectionStart() &&
                                            a.cursor.selectionEnd() == b.cursor.selectionEnd();
                                 });
    if (!same) m_editor->setExtraSelections(marks);
}

void FindBar::showCount() {
    const qsizetype matches = m_starts.size();
    if (m_field->text().isEmpty())
        m_status->clear();
    else if (matches == 0) {
        // Heard once as the search stops finding, not at every further key.
        const bool already = m_status->text() == QLatin1String("Not found");
        m_status->setText(QStringLiteral("Not found"));
        if (!already) m_status->announce();
    } else
        m_status->setText(matches == 1 ? QStringLiteral("1 match")
                                       : QString::number(matches) + QStringLiteral(" matches"));
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (m_editor && watched == m_editor->viewport() && event->type() == QEvent::Resize && isVisible())
        markVisible();
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            close();
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & Qt::ShiftModifier)) {
            findNext(true);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FindBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::rgb(0xFFFFFF, 0.04));
    painter.fillRect(QRect(0, height() - 1, width(), 1), Theme::divider());
}

} // namespace VexilUI
