// An undo or redo that puts a long text back: evaluated beside the view taking it in.
#include "ui/notebook/NotebookController.h"

#include "ui/notebook/NotebookTextView.h"

#include <algorithm>
#include <future>

namespace VexilUI {

bool NotebookController::applyLongEdit(VexilCore::TextRange range, const QString& text,
                                       VexilCore::TextRange selectionAfter) {
    // Below kLongEdit the edit's own evaluation, of its lines alone, costs less than evaluating afresh.
    const QString& before = m_textView->canonicalText();
    if (text.size() < kLongEdit || m_textView->hasMarkedText() ||
        before.size() != m_textView->document()->characterCount() - 1)
        return false;
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, before.size());
    const qsizetype end = std::clamp<qsizetype>(range.end(), start, before.size());
    // Only where the text put in is most of the sheet: a fresh evaluation costs the whole sheet.
    if (text.size() < before.size() - (end - start)) return false;
    const qsizetype caret = selectionAfter.end();

    // As when a sheet is opened: the view and the engine share nothing while the view takes the text
    // in, the longest step, and the evaluator made apart takes the old one's place.
    struct Made {
        QString text;
        VexilCore::IncrementalEvaluator evaluator;
        NotebookTextView::Items items;
        int caretLine = 0;
    };
    const VexilCore::ResultFormatter fmt = formatter();
    // The evaluation an edit set aside when it removed most of the sheet (this text, often) goes on
    // from there: only what differs from the text it knew is evaluated.
    std::future<Made> making = std::async(std::launch::async, [context = context(), fmt, before, start, end,
                                                               text, caret, aside = std::move(m_setAside)] {
        Made made;
        if (aside) made.evaluator = std::move(*aside);
        made.text.reserve(before.size() - (end - start) + text.size());
        made.text.append(QStringView(before).left(start)).append(text).append(QStringView(before).mid(end));
        made.evaluator.evaluate(context, made.text, std::nullopt);
        made.caretLine =
            int(QStringView(made.text).left(std::clamp<qsizetype>(caret, 0, made.text.size())).count(u'\n'));
        made.items = resultItems(made.evaluator, fmt, made.caretLine, true);
        return made;
    });
    m_textView->replaceCharacters(range, text);
    Made made = making.get();
    // The view may read the text otherwise than it was given (a paragraph separator starts a line):
    // then the edit is evaluated as any other.
    if (m_textView->canonicalText() != made.text) {
        m_textView->didChangeText();
        return true;
    }
    m_textView->takeEditSpan(TextReader::Evaluator);
    m_evaluator = std::move(made.evaluator);
    m_coloursStale = false;
    m_textView->colourNewText(outcomeHighlights());
    m_resultsStale = false;
    showItems(std::move(made.items), made.caretLine, fmt);
    updateTotal(m_evaluator.grandTotals());
    m_evaluator.forgetChangedLines();
    // What the view reports next is this edit, evaluated and shown: it is recorded and saved.
    m_resultsPending = true;
    m_resultsShown = true;
    m_evaluatedEdit = m_textView->editCount();
    m_textView->didChangeText();
    return true;
}

} // namespace VexilUI
