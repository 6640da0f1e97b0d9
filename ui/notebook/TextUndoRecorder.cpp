/*
 * Turns edits of the editor into commands on a QUndoStack and plays them back. record narrows each
 * reported change with diffTexts and pushes a TextEditCommand; QUndoStack::push calls redo at
 * once, which the command skips because the editor already holds the change, and then tries to
 * merge it into the previous command, where typing joins the step before it. Undo and redo go back
 * through apply, which sets m_applying so that the editor changes and selection reports they cause
 * are ignored, and then closes the open step.
 */
#include "ui/notebook/TextUndoRecorder.h"

#include "core/document/CommonText.h"

#include <QElapsedTimer>
#include <QUndoStack>

#include <algorithm>

namespace VexilUI {

// Before "cat" and after "cart": prefix is 2 ("ca"), suffix is limited to 3 - 2 = 1 ("t"), so the
// result is pos 2, removed "", inserted "r".
TextEdit diffTexts(const QString& before, const QString& after) {
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = VexilCore::commonPrefixLength(before, after);
    // Never split a surrogate pair.
    if (prefix > 0 && prefix < shorter && before[prefix - 1].isHighSurrogate()) --prefix;
    // The limit keeps prefix and suffix from overlapping inside the shorter text, as in "aa"
    // turned into "aaa".
    qsizetype suffix = VexilCore::commonSuffixLength(before, after, shorter - prefix);
    // before[before.size() - suffix] is the first character of the suffix; if it is a low
    // surrogate, its high half lies outside the suffix, so the suffix gives it up.
    if (suffix > 0 && before[before.size() - suffix].isLowSurrogate()) --suffix;
    return {prefix, before.mid(prefix, before.size() - prefix - suffix),
            after.mid(prefix, after.size() - prefix - suffix)};
}

TextEditCommand::TextEditCommand(TextUndoRecorder* recorder, TextEdit edit, const QString& name,
                                 bool startsStep, std::optional<EditSelections> selections)
    : QUndoCommand(name), m_recorder(recorder), m_edit(std::move(edit)), m_startsStep(startsStep),
      m_selections(selections) {}

bool TextEditCommand::mergeWith(const QUndoCommand* other) {
    // Only two "Typing" commands merge; named commands such as pastes always stay steps of their
    // own.
    if (other->id() != id() || text() != QLatin1String("Typing") || other->text() != QLatin1String("Typing"))
        return false;
    const auto* command = static_cast<const TextEditCommand*>(other);
    if (command->m_startsStep) return false;
    const TextEdit& next = command->m_edit;
    // Where this step's inserted text ends, which is where the caret was left after it.
    const qsizetype end = m_edit.pos + m_edit.inserted.size();
    // A step at pos 10 that inserted "ab" followed by "c" inserted at 12 becomes one step
    // inserting "abc".
    if (next.removed.isEmpty() && next.pos == end) { // typing on
        m_edit.inserted += next.inserted;
        return true;
    }
    if (!next.inserted.isEmpty()) return false;
    if (next.pos == end) { // deleting forwards
        m_edit.removed += next.removed;
        return true;
    }
    // A step at pos 10 that inserted "ab", followed by a backspace at pos 9 that removed "xab":
    // typed is 2, so inserted becomes empty, and before is 1, so removed becomes "x" and pos
    // becomes 9.
    if (next.pos + next.removed.size() == end) {
        // Deleting backwards: first what was typed, then the text before it.
        const qsizetype typed = std::min(next.removed.size(), m_edit.inserted.size());
        m_edit.inserted.chop(typed);
        const qsizetype before = next.removed.size() - typed;
        if (before > 0) {
            m_edit.removed = next.removed.left(before) + m_edit.removed;
            m_edit.pos -= before;
        }
        return true;
    }
    return false;
}

void TextEditCommand::undo() {
    // Puts the removed text back over what was inserted; without selections, the restored text is
    // selected.
    const VexilCore::TextRange range{m_edit.pos, m_edit.inserted.size()};
    m_recorder->apply(range, m_edit.removed,
                      m_selections ? m_selections->before
                                   : VexilCore::TextRange{m_edit.pos, m_edit.removed.size()});
}

void TextEditCommand::redo() {
    // The first redo is QUndoStack::push applying a change the editor already made.
    if (m_applied) {
        m_applied = false;
        return;
    }
    const VexilCore::TextRange range{m_edit.pos, m_edit.removed.size()};
    m_recorder->apply(range, m_edit.inserted,
                      m_selections ? m_selections->after
                                   : VexilCore::TextRange{m_edit.pos + m_edit.inserted.size(), 0});
}

namespace {

qint64 monotonicMs() {
    // Started on first use and never restarted, so every reading counts from the same moment.
    static const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}

} // namespace

TextUndoRecorder::TextUndoRecorder(QUndoStack* stack, Apply apply, Clock clock)
    : m_stack(stack), m_apply(std::move(apply)), m_clock(clock ? std::move(clock) : Clock(&monotonicMs)) {}

void TextUndoRecorder::setClock(Clock clock) {
    m_clock = clock ? std::move(clock) : Clock(&monotonicMs);
}

void TextUndoRecorder::reset() {
    m_stepOpen = false;
    m_caretAfter = -1;
}

void TextUndoRecorder::selectionChanged(VexilCore::TextRange selection) {
    if (m_applying) return;
    // Only a bare caret exactly where the last change left it keeps the step open; any selection
    // or caret elsewhere ends it.
    if (selection.length != 0 || selection.location != m_caretAfter) m_stepOpen = false;
}

void TextUndoRecorder::record(const QString& text, const QString& name,
                              std::optional<EditSelections> selections,
                              std::optional<VexilCore::EditSpan> span, const QString& removed) {
    if (m_applying) return;
    // The span must describe exactly the removed characters and fit within the current text, or
    // the change cannot be turned into a command.
    if (!span || span->removed != removed.size() || span->position + span->added > text.size()) {
        // Steps recorded against a text that is no longer known would corrupt this one.
        m_stack->clear();
        reset();
        return;
    }
    // Only the spanned part is compared, trimmed as a comparison of the whole would.
    TextEdit edit = diffTexts(removed, text.mid(span->position, span->added));
    edit.pos += span->position;
    // A change that restores what it replaced, for example a character typed over by itself,
    // records nothing.
    if (edit.removed.isEmpty() && edit.inserted.isEmpty()) return;
    const QString stepName = name.isEmpty() ? QStringLiteral("Typing") : name;
    const bool typing = stepName == QLatin1String("Typing");
    const bool lineFeed = edit.inserted.contains(u'\n') || edit.removed.contains(u'\n');
    const qint64 now = m_clock();
    // Joins only if a typing step is still open, no line feed is involved and fewer than pauseMs
    // milliseconds passed since the last recorded change.
    const bool joins = typing && m_stepOpen && !lineFeed && now - m_lastChange < pauseMs;
    m_caretAfter = edit.pos + edit.inserted.size();
    m_lastChange = now;
    // A line feed closes the step it is in, so the next keystroke starts a new one.
    m_stepOpen = typing && !lineFeed;
    m_stack->push(new TextEditCommand(this, std::move(edit), stepName, !joins, selections));
}

void TextUndoRecorder::apply(VexilCore::TextRange range, const QString& text,
                             VexilCore::TextRange selectionAfter) {
    m_applying = true;
    m_apply(range, text, selectionAfter);
    // m_applying is cleared here, so changes reported after apply returns are recorded again.
    m_applying = false;
    // Typing after an undo or redo never joins a step on the other side of it.
    m_stepOpen = false;
}

} // namespace VexilUI
