// The notebook's commands: moving lines, references, the copy commands, font size, rates, About, Help,
// the find bar, menu validation and the editor's context menu.
#include "ui/notebook/NotebookController.h"

#include "core/document/Document.h"
#include "core/document/ReferenceInsertion.h"
#include "ui/common/Controls.h"
#include "ui/common/Theme.h"
#include "ui/notebook/HelpPopover.h"
#include "ui/notebook/NotebookScrollView.h"
#include "ui/notebook/NotebookTextView.h"
#include "ui/notebook/Pasteboard.h"
#include "ui/notebook/RootView.h"
#include "ui/storage/Preferences.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QUndoStack>

namespace VexilUI {

using VexilCore::TextRange;

namespace {

qsizetype lineStart(const QString& text, qsizetype pos) {
    if (pos <= 0) return 0;
    return text.lastIndexOf(u'\n', pos - 1) + 1;
}

// The end of the line holding pos, before its line feed.
qsizetype lineEnd(const QString& text, qsizetype pos) {
    const qsizetype feed = text.indexOf(u'\n', pos);
    return feed < 0 ? text.size() : feed;
}

QString trimSpacesAndTabs(const QString& s) {
    qsizetype start = 0;
    qsizetype end = s.size();
    while (start < end && (s[start] == u' ' || s[start] == u'\t'))
        ++start;
    while (end > start && (s[end - 1] == u' ' || s[end - 1] == u'\t'))
        --end;
    return s.mid(start, end - start);
}

} // namespace

// Answers false, changing nothing, when the view refuses the change. The name and both selections
// are set only while didChangeText runs and are cleared right after, so later typing does not
// inherit them. The selection is set last, after the edit has been reported.
bool NotebookController::performEdit(TextRange range, const QString& replacement, TextRange selectionAfter,
                                     const QString& name) {
    if (!m_textView->shouldChangeText()) return false;
    m_pendingActionName = name;
    // Undo gives back the selection the command found, redo the one it leaves.
    m_pendingSelections = EditSelections{m_textView->selectedRange(), selectionAfter};
    m_textView->replaceCharacters(range, replacement);
    m_textView->didChangeText(); // reaches textDidChange: recorded, re-evaluated, saved
    m_pendingActionName.clear();
    m_pendingSelections.reset();
    m_textView->setSelectedRange(selectionAfter);
    return true;
}

// applyLongEdit takes edits that put back most of a long sheet, and reports the change itself. Any
// other edit is replaced and reported here. Either way the selection is restored and the caret
// scrolled into view.
void NotebookController::applyUndoEdit(TextRange range, const QString& text, TextRange selectionAfter) {
    if (!applyLongEdit(range, text, selectionAfter)) {
        m_textView->replaceCharacters(range, text);
        m_textView->didChangeText();
    }
    m_textView->setSelectedRange(selectionAfter);
    m_textView->ensureCursorVisible();
}

// Swaps the block of lines the selection touches with the line above or below, keeping the
// selection on the moved text. Example: in "a\nbb\nc" with the caret at 3, moving up gives block
// "bb" (2 to 4) and previous "a". It replaces {0,4} with "bb\na" and moves the caret by 2, to 1.
void NotebookController::moveLines(bool up) {
    const QString text = m_textView->canonicalText();
    const TextRange sel = m_textView->selectedRange();
    // The lines the selection touches; a selection ending right after a line feed stops at that line.
    const qsizetype start = lineStart(text, sel.location);
    // An empty selection uses the caret's own position, so text.at is reached only for a non-empty
    // selection.
    const qsizetype lastChar = sel.length > 0 ? sel.end() - 1 : sel.location;
    const qsizetype end = sel.length > 0 && text.at(lastChar) == u'\n' ? lastChar : lineEnd(text, lastChar);
    const QString block = text.mid(start, end - start);
    if (up) {
        // The first line has nothing above it to swap with.
        if (start == 0) return;
        const qsizetype prevStart = lineStart(text, start - 1);
        const QString previous = text.mid(prevStart, start - 1 - prevStart);
        const qsizetype shift = previous.size() + 1;
        performEdit({prevStart, end - prevStart}, block + u'\n' + previous,
                    {sel.location - shift, sel.length}, QStringLiteral("Move Line Up"));
    } else {
        // end at the text's size means the block holds the last line.
        if (end >= text.size()) return;
        const qsizetype nextStart = end + 1;
        const qsizetype nextEnd = lineEnd(text, nextStart);
        const QString next = text.mid(nextStart, nextEnd - nextStart);
        const qsizetype shift = next.size() + 1;
        performEdit({start, nextEnd - start}, next + u'\n' + block, {sel.location + shift, sel.length},
                    QStringLiteral("Move Line Down"));
    }
}

// Replaces the selection with "line" and puts the caret after it. A space is put first unless the
// character before is a line feed, a space or "(": after "3+" it inserts " line".
void NotebookController::insertLineReference() {
    const QString text = m_textView->canonicalText();
    const TextRange sel = m_textView->selectedRange();
    QString word = QStringLiteral("line");
    if (sel.location > 0 && sel.location <= text.size()) {
        const QChar before = text.at(sel.location - 1);
        if (before != u'\n' && before != u' ' && before != u'(') word.prepend(u' ');
    }
    performEdit(sel, word, {sel.location + word.size(), 0}, QStringLiteral("Insert Line Reference"));
}

// Only a line whose outcome is a value can be referred to. ReferenceInsertion works out the range,
// text and selection from the view's text. The editor gets the focus back and the inserted text is
// scrolled into view.
void NotebookController::insertReference(int line) {
    if (line < 0 || line >= m_evaluator.lineCount() ||
        m_evaluator.at(line).kind != VexilCore::LineOutcome::Kind::Value)
        return;
    const VexilCore::ReferenceInsertion::Edit edit =
        VexilCore::ReferenceInsertion::edit(m_textView->canonicalText(), m_textView->selectedRange(), line);
    if (!performEdit(edit.range, edit.replacement, edit.selectionAfter, QStringLiteral("Insert Reference")))
        return;
    m_textView->setFocus(Qt::OtherFocusReason);
    scrollRangeToVisible({edit.range.location, edit.replacement.size()});
}

void NotebookController::scrollRangeToVisible(TextRange range) {
    QTextCursor cursor(m_textView->document());
    // characterCount includes the document's final paragraph separator, so the last valid position
    // is one less.
    const int length = m_textView->document()->characterCount() - 1;
    cursor.setPosition(std::clamp(int(range.location), 0, length));
    QRect area = m_textView->cursorRect(cursor);
    cursor.setPosition(std::clamp(int(range.end()), 0, length));
    area = area.united(m_textView->cursorRect(cursor));
    // Cursor rectangles are in viewport coordinates, so they already account for the scroll position.
    QScrollBar* bar = m_textView->verticalScrollBar();
    const int visible = m_textView->viewport()->height();
    // Above the viewport, it scrolls up by the overshoot. Below, it scrolls down by the overshoot
    // but never past the range's top, so a tall range keeps its start visible. Example: with 500
    // visible and the area from 100 to 900, it scrolls by min(400, 100) = 100.
    if (area.top() < 0)
        bar->setValue(bar->value() + area.top());
    else if (area.bottom() > visible)
        bar->setValue(bar->value() + std::min(area.bottom() - visible, area.top()));
}

// The value gets its own length as the part elision keeps whole.
void NotebookController::showFeedback(const QString& words, const QString& value) {
    m_saveLabel->setText(words + value);
    m_saveLabel->announce(words + value);
    // Cut short by the status row, the words lose their middle and the value copied stays whole.
    m_saveLabel->setElision(Qt::ElideMiddle, value.size());
    m_saveLabel->setTextColor(Theme::muted());
    m_rootView->layoutNow();
    // Whatever happens meanwhile, the save state comes back afterwards.
    QTimer::singleShot(feedbackDuration, this, [this] {
        m_saveLabel->setElision(Qt::ElideRight);
        updateSaveLabel();
    });
}

void NotebookController::copyText(const QString& text, const QString& words, const QString& value) {
    // "Copied" only once the pasteboard holds the text: a desktop may refuse it after the fact.
    pasteboard->put(text, [self = QPointer(this), words, value](bool held) {
        if (!self) return;
        if (held)
            self->showFeedback(words, value);
        else
            self->showTrouble(QStringLiteral("Not copied: the desktop did not take the clipboard"));
    });
}

// Reads the items the view shows rather than the evaluator, so a line counts only once its result
// is on screen. Lines with no item or with an error give none.
std::optional<QString> NotebookController::shownValue(int line) const {
    const NotebookTextView::Items& items = m_textView->items();
    const auto it = items.find(line);
    if (it == items.end() || it->second.isError()) return std::nullopt;
    return it->second.text();
}

void NotebookController::copyResult(int line) {
    const std::optional<QString> shown = shownValue(line);
    if (!shown) return;
    const QString value = *shown;
    copyText(value, QStringLiteral("Copied "), value);
}

// Builds one entry per evaluated line: "expression = result" for a value line whose result is
// shown, and other non-empty lines as they stand. Empty lines are dropped at the start and end and
// shrink to one elsewhere. Example: "2+3", "", "", "hi" gives "2+3 = 5\n\nhi". Gives none when no
// line has a shown value.
std::optional<QString> NotebookController::allResultsText() const {
    const QString text = m_textView->canonicalText();
    QStringList entries;
    bool found = false;
    for (int i = 0; i < m_evaluator.lineCount(); ++i) {
        const VexilCore::LineOutcome& outcome = m_evaluator.at(i);
        const TextRange range{m_evaluator.lineStart(i) + outcome.range.location, outcome.range.length};
        // An outcome whose range lies outside the view's current text is skipped.
        if (range.location < 0 || range.end() > text.size()) continue;
        const QString line = trimSpacesAndTabs(text.mid(range.location, range.length));
        const std::optional<QString> shown = shownValue(i);
        if (outcome.kind == VexilCore::LineOutcome::Kind::Value && shown) {
            entries << line + QStringLiteral(" = ") + *shown;
            found = true;
        } else if (!line.isEmpty()) {
            entries << line;
        } else if (!entries.isEmpty() && !entries.last().isEmpty()) {
            entries << QString(); // runs of empty lines shrink to one
        }
    }
    if (!found) return std::nullopt;
    while (!entries.isEmpty() && entries.last().isEmpty())
        entries.removeLast();
    return entries.join(u'\n');
}

void NotebookController::copyAllResults() {
    const std::optional<QString> all = allResultsText();
    if (!all) return;
    copyText(*all, QStringLiteral("Copied All Results"));
}

std::optional<QString> NotebookController::copyableTotal() const {
    // The total's text must start with "Total " (6 characters), which mid(6) strips. "Total 12 km"
    // copies "12 km"; a text mentioning "mixed" is refused.
    if (!m_totalText.startsWith(QLatin1String("Total ")) || m_totalText.contains(QLatin1String("mixed")))
        return std::nullopt;
    return m_totalText.mid(6);
}

void NotebookController::copyTotal() {
    const std::optional<QString> value = copyableTotal();
    if (!value) return;
    copyText(*value, QStringLiteral("Copied "), *value);
}

// Copies the selected text line by line. A summary row selected whole, ignoring surrounding
// whitespace, is replaced by its shown value; everything else is copied as it stands. Answers
// false, copying nothing, when no row was replaced.
bool NotebookController::copySummaryValue(TextRange range) {
    const QString text = m_textView->canonicalText();
    if (range.length < 1 || range.location < 0 || range.end() > text.size()) return false;
    // The first selected line's index is the number of line feeds before the range.
    int line = int(text.left(range.location).count(u'\n'));
    QString copied;
    std::optional<QString> value;
    qsizetype pos = range.location;
    while (pos < range.end()) {
        const qsizetype start = lineStart(text, pos);
        const qsizetype end = lineEnd(text, pos);
        // Each part runs to its line feed, included, but never past the range's end.
        const qsizetype partEnd = std::min(range.end(), end < text.size() ? end + 1 : end);
        const QString part = text.mid(pos, partEnd - pos);
        const QString whole = text.mid(start, end - start);
        const std::optional<QString> shown = shownValue(line);
        if (VexilCore::DocumentEvaluator::isSummaryRow(whole) && part.trimmed() == whole.trimmed() && shown) {
            copied += *shown;
            if (part.endsWith(u'\n')) copied += u'\n';
            value = *shown;
        } else {
            copied += part;
        }
        // The next part starts on the following line; the loop ends once pos passes the range's
        // end.
        pos = end + 1;
        ++line;
    }
    if (!value) return false;
    // The message names the last summary value copied. A copy spanning lines is worded as the text
    // copied with that value in it.
    copyText(copied,
             copied.contains(u'\n') ? QStringLiteral("Copied with Total as ") : QStringLiteral("Copied "),
             *value);
    return true;
}

void NotebookController::biggerFont() {
    // Each step changes the stored preference by one; nothing is applied to the view here.
    m_prefs->setFontSize(m_prefs->fontSize() + 1);
}

void NotebookController::smallerFont() {
    m_prefs->setFontSize(m_prefs->fontSize() - 1);
}

void NotebookController::resetFont() {
    m_prefs->setFontSize(Preferences::defaultFontSize);
}

void NotebookController::refreshRates() {
    m_rates->refresh();
}

void NotebookController::showAbout() {
    // Does nothing while onAbout is unset.
    if (onAbout) onAbout();
}

bool NotebookController::isHelpShown() const {
    return m_helpPopover && m_helpPopover->isShown();
}

// Answers whether a shown popover was closed.
bool NotebookController::closeHelpIfShown() {
    if (!isHelpShown()) return false;
    m_helpPopover->hide();
    return true;
}

void NotebookController::showHelp(HelpPopover::Opening opening) {
    // Help toggles: while shown, the command closes it. Otherwise any earlier popover is deleted
    // and a new one is made on the window, typing into the editor and placed below the Help
    // button.
    if (closeHelpIfShown()) return;
    delete m_helpPopover.data();
    m_helpPopover = new HelpPopover(m_rootView->window());
    m_helpPopover->setTypingTarget(m_textView);
    m_helpPopover->showBelow(m_helpButton, opening);
}

bool NotebookController::isFindBarVisible() const {
    return m_scrollView->isFindBarVisible();
}

void NotebookController::setFindBarVisible(bool visible) {
    m_scrollView->setFindBarVisible(visible);
}

void NotebookController::perform(Command command) {
    // A disabled menu item also silences its shortcut, so each command checks for itself.
    switch (command) {
    case Command::MoveLineUp:
        return moveLineUp();
    case Command::MoveLineDown:
        return moveLineDown();
    case Command::InsertLineReference:
        return insertLineReference();
    case Command::CopyAllResults:
        return copyAllResults();
    case Command::CopyTotal:
        return copyTotal();
    case Command::BiggerFont:
        return biggerFont();
    case Command::SmallerFont:
        return smallerFont();
    case Command::ResetFont:
        return resetFont();
    case Command::RefreshRates:
        return refreshRates();
    case Command::ShowAbout:
        return showAbout();
    case Command::ShowHelp:
        return showHelp();
    case Command::ToggleDrawer:
        // Without an installed sidebar the drawer command does nothing.
        if (m_sidebarView) toggleDrawer();
        return;
    }
}

// The drawer item is disabled without a sidebar and titled by its open state. The copy items are
// enabled only while their text exists. Every other command stays enabled with its title
// unchanged.
NotebookController::MenuState NotebookController::validateMenuItem(Command command) const {
    switch (command) {
    case Command::ToggleDrawer:
        return {m_sidebarView != nullptr, drawerTitle(m_isDrawerOpen)};
    case Command::CopyAllResults:
        return {allResultsText().has_value(), std::nullopt};
    case Command::CopyTotal:
        return {copyableTotal().has_value(), std::nullopt};
    default:
        return {true, std::nullopt};
    }
}

// The object name keeps the item from being added twice to the same menu. Its enabled state is
// decided once, when it is added.
void NotebookController::addContextMenuItems(QMenu& menu) {
    const QString name = QStringLiteral("copy-all-results");
    if (!menu.findChild<QAction*>(name)) {
        auto* item = new QAction(QStringLiteral("Copy All Results"), &menu);
        item->setObjectName(name);
        item->setEnabled(validateMenuItem(Command::CopyAllResults).enabled);
        connect(item, &QAction::triggered, this, &NotebookController::copyAllResults);
        const QList<QAction*> actions = menu.actions();
        QAction* before = nullptr;
        // The item goes before the action after "edit-copy"; with no copy item, or the copy item
        // last, it is appended.
        for (qsizetype i = 0; i < actions.size(); ++i) {
            if (actions[i]->objectName() == QLatin1String("edit-copy")) {
                if (i + 1 < actions.size())
                    before = actions[i + 1];
                else
                    before = nullptr;
                break;
            }
        }
        if (before)
            menu.insertAction(before, item);
        else
            menu.addAction(item);
    }
    // The editor keeps no history of its own: the items follow the notebook's stack.
    if (auto* undoItem = menu.findChild<QAction*>(QStringLiteral("edit-undo")))
        undoItem->setEnabled(m_undo->canUndo() && m_textView->shouldChangeText());
    if (auto* redoItem = menu.findChild<QAction*>(QStringLiteral("edit-redo")))
        redoItem->setEnabled(m_undo->canRedo() && m_textView->shouldChangeText());
    // Replaces the action's connections, the default one included, so the view's command runs
    // once. The pending name is set around it so its undo step is named "Paste" or "Cut".
    const auto named = [this, &menu](const char* objectName, const QString& stepName,
                                     void (NotebookTextView::*command)()) {
        if (auto* item = menu.findChild<QAction*>(QLatin1String(objectName))) {
            disconnect(item, &QAction::triggered, nullptr, nullptr);
            connect(item, &QAction::triggered, this, [this, stepName, command] {
                m_pendingActionName = stepName;
                (m_textView->*command)();
                m_pendingActionName.clear();
            });
        }
    };
    named("edit-paste", QStringLiteral("Paste"), &NotebookTextView::paste);
    named("edit-cut", QStringLiteral("Cut"), &NotebookTextView::cut);
}

} // namespace VexilUI
