// Loading and switching sheets, the save label, preference changes and the window closing.
#include "ui/notebook/NotebookController.h"

#include "ui/common/Controls.h"
#include "ui/common/Theme.h"
#include "ui/notebook/NotebookTextView.h"
#include "ui/notebook/RootView.h"
#include "ui/storage/NoteStore.h"
#include "ui/storage/Preferences.h"

#include <QTimer>
#include <QUndoStack>

#include <atomic>
#include <future>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace VexilUI {

namespace {

// Opening a long sheet frees much of what it took on the way (the file as read, the starts of its lines
// found apart, what the thread that evaluated it used): the allocator keeps such room for later unless
// asked, and the program would hold it while it sits idle.
void giveBackFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

constexpr qsizetype kLongSheetChars = 1'000'000;

} // namespace

void NotebookController::replaceSheetText(const QString& text) {
    m_textView->setSheetText(text);
    // Steps recorded against the old text would corrupt the new one.
    m_undo->clear();
    m_recorder->reset();
    m_setAside.reset();
    m_textView->takeEditSpan(TextReader::Undo);
    m_recordedEdits = m_textView->editCount();
}

bool NotebookController::loadNotes(const std::function<bool()>& stopRequested) {
    const bool loaded = loadSheet(stopRequested);
    updateSaveLabel();
    return loaded;
}

bool NotebookController::loadSheet(const std::function<bool()>& stopRequested) {
    // A long load gives way between its steps, so that a quit asked meanwhile is answered in time.
    // What is left undone is only shown, never saved: the sheet's file keeps its text.
    const auto stop = [&stopRequested] { return stopRequested && stopRequested(); };
    if (stop()) return false;
    QString text = m_notes->load();
    // A line too long for the layout is shown up to where it fits, read-only, and the lines after it
    // not at all: the sheet's file keeps them all.
    m_tooTall.clear();
    if (const std::optional<qsizetype> line = m_textView->firstTooLongLine(text)) {
        m_tooTall =
            QStringLiteral("Line %1 is too long to edit: read-only, showing its start").arg(*line + 1);
        qsizetype start = 0;
        for (qsizetype n = 0; n < *line; ++n)
            start = text.indexOf(u'\n', start) + 1;
        text.truncate(start + m_textView->longestLine());
    }
    // The engine evaluates the new text and formats its results while the view takes it in: on a long
    // sheet these are the longest steps, and they share nothing. The evaluator made apart takes the
    // old one's place.
    struct Made {
        VexilCore::IncrementalEvaluator evaluator;
        NotebookTextView::Items items;
    };
    const VexilCore::ResultFormatter fmt = formatter();
    // A stop asked while the view took the text in abandons the evaluation too (the future waits for
    // the thread before this goes).
    std::atomic<bool> abandon = false;
    std::future<Made> making = std::async(std::launch::async, [context = context(), fmt, text, &abandon] {
        Made made;
        try {
            made.evaluator.evaluate(context, text, std::nullopt, &abandon);
        } catch (const VexilCore::IncrementalEvaluator::Abandoned&) {
            return made;
        }
        // The caret is on the first line of a new text until it is placed.
        made.items = resultItems(made.evaluator, fmt, 0, true);
        return made;
    });
    replaceSheetText(text);
    if (stop()) {
        abandon = true;
        return false;
    }
    Made made = making.get();
    m_textView->layoutContainer();
    m_resultsPending = false;
    m_resultsStale = true;
    const std::optional<VexilCore::EditSpan> span = m_textView->takeEditSpan(TextReader::Evaluator);
    // The view may read line breaks the file does not have (a paragraph separator starts a line).
    const bool sameText = m_textView->canonicalText() == text;
    if (sameText)
        m_evaluator = std::move(made.evaluator);
    else
        m_evaluator.evaluate(context(), m_textView->canonicalText(), span);
    if (stop()) return false;
    // A new text has no colours yet; each line takes its own when laid out.
    if (m_textView->hasMarkedText()) {
        m_coloursStale = true;
    } else {
        m_coloursStale = false;
        m_textView->colourNewText(outcomeHighlights());
    }
    if (stop()) return false;
    // Every result is new: made in one pass, not patched line by line.
    m_resultsStale = false;
    if (sameText && caretLine() == 0)
        showItems(std::move(made.items), 0, fmt);
    else
        refreshResults();
    updateTotal(m_evaluator.grandTotals());
    m_evaluator.forgetChangedLines();
    // The caret goes to the end of a sheet that can be typed into.
    if (m_tooTall.isEmpty()) m_textView->placeCaretAtEnd();
    // Once the window has drawn the sheet.
    if (text.size() >= kLongSheetChars) QTimer::singleShot(0, this, &giveBackFreedMemory);
    return true;
}

void NotebookController::switchTo(const std::shared_ptr<NoteStore>& store) {
    if (!store || store == m_notes) return;
    m_notes->keepPending();
    // Written on the save thread: the store stays in the library, which shows its state.
    m_notes->saveInBackground();
    m_notes->onStatus = nullptr;
    m_notes = store;
    watchStore();
    m_undo->clear();
    loadNotes();
    if (m_rootView && m_rootView->parentWidget()) m_textView->setFocus(Qt::OtherFocusReason);
}

void NotebookController::setText(const QString& text) {
    replaceSheetText(text);
    m_textView->layoutContainer();
    recalc();
}

void NotebookController::updateSaveLabel() {
    const NoteStore::Status& status = m_notes->status();
    const bool ownTrouble =
        status.kind == NoteStore::Status::Failed || status.kind == NoteStore::Status::ReadOnly;
    // The sheet shown may be safe while another, or the list of sheets, is not: that is said wherever
    // the user is, so "Saved" never hides unsaved work.
    const std::optional<QString> elsewhere =
        ownTrouble || !unsavedElsewhere ? std::nullopt : unsavedElsewhere();
    QString text;
    if (!m_trouble.isEmpty())
        text = m_trouble;
    else if (ownTrouble)
        text = status.message;
    else if (!m_tooTall.isEmpty())
        text = m_tooTall;
    else if (elsewhere)
        text = *elsewhere;
    else
        text = status.kind == NoteStore::Status::Edited ? QStringLiteral("Edited") : QStringLiteral("Saved");
    const bool trouble = !m_trouble.isEmpty() || ownTrouble || !m_tooTall.isEmpty() || elsewhere;
    m_saveLabel->setText(text);
    if (!trouble) {
        // The save that recovers is heard as the failure was, so "Not saved" is not the last word.
        if (status.kind == NoteStore::Status::Saved && !std::exchange(m_announcedTrouble, {}).isEmpty())
            m_saveLabel->announce(text);
    } else if (text != m_announcedTrouble) {
        m_announcedTrouble = text;
        m_saveLabel->announce(text);
    }
    m_saveLabel->setTextColor(trouble ? Theme::error() : Theme::muted());
    // The label may be cut short; its tip always holds the whole reason.
    m_saveLabel->setToolTip(trouble ? text : QString());
    // A sheet that cannot be saved cannot be typed into: nothing typed is then silently dropped, and
    // no hint invites typing. Nor can one shown in part.
    const bool readOnly = status.kind == NoteStore::Status::ReadOnly || !m_tooTall.isEmpty();
    m_textView->setReadOnly(readOnly);
    static const QStringList noHint;
    const QStringList& hint = readOnly ? noHint : hintLines();
    if (m_textView->hint() != hint) m_textView->setHint(hint);
    m_rootView->layoutNow();
}

void NotebookController::showTrouble(const QString& text) {
    m_trouble = text;
    const quint64 shown = ++m_troubleShown;
    updateSaveLabel();
    QTimer::singleShot(noticeDuration, this, [this, shown] {
        if (shown != m_troubleShown) return;
        m_trouble.clear();
        updateSaveLabel();
    });
}

void NotebookController::applyPreferences() {
    const int size = m_prefs->fontSize();
    if (qreal(size) != m_textView->fontSize()) {
        const VexilCore::TextRange selection = m_textView->selectedRange();
        m_textView->setFontSize(size);
        // Rows of another height: a line shown in part may fit now, one shown whole may not.
        if (!m_tooTall.isEmpty() || m_textView->firstTooLongLine(m_textView->canonicalText()))
            loadNotes();
        else
            m_textView->setSelectedRange(selection);
    }
    // Compared exactly: none and a value differ, two values only when equal.
    const std::optional<double> fraction = m_prefs->resultsFraction();
    if (!m_textView->isDraggingDivider() && m_textView->resultsFraction() != fraction)
        m_textView->setResultsFraction(fraction);
    recalc();
}

void NotebookController::windowWillClose() {
    m_notes->saveInBackground();
    closeHelpIfShown();
}

} // namespace VexilUI
