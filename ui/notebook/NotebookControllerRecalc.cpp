// Re-evaluation of the sheet and what the notebook shows of it: colours, results, total and rates state.
#include "ui/notebook/NotebookController.h"

#include "core/document/Document.h"
#include "ui/common/Controls.h"
#include "ui/common/Theme.h"
#include "ui/notebook/CaretLine.h"
#include "ui/notebook/NotebookTextView.h"
#include "ui/notebook/ResultsAccessibility.h"
#include "ui/notebook/RootView.h"
#include "ui/storage/NoteStore.h"
#include "ui/storage/Preferences.h"

#include <QApplication>
#include <QRandomGenerator>
#include <algorithm>
#include <array>
#include <future>

namespace VexilUI {

namespace {

const QString& totalTooltip() {
    static const QString text = QStringLiteral("Total of every answer in this sheet. Click to copy.");
    return text;
}

QColor failedColor() {
    QColor color = Theme::error();
    color.setAlphaF(0.85f);
    return color;
}

} // namespace

VexilCore::EvalContext NotebookController::context() const {
    VexilCore::EvalContext ctx = VexilCore::EvalContext::make(
        calendar, now ? now() : VexilCore::RatesService::systemNow(), m_rates->table(), m_rates->crypto(),
        double(m_prefs->emBasePixels()), VexilCore::EvalContext::localeIsMonthFirst(locale));
    ctx.calendar.locale = locale;
    // Random phrases draw afresh on every evaluation, as a person re-running the sheet expects.
    ctx.randomSeed = QRandomGenerator::global()->generate64();
    return ctx;
}

VexilCore::ResultFormatter NotebookController::formatter() const {
    return VexilCore::ResultFormatter(m_prefs->maxDecimals(), m_prefs->currencyDecimals(),
                                      m_prefs->cryptoDecimals(), locale, calendar);
}

int NotebookController::caretLine() const {
    return caretLineOf(*m_textView);
}

void NotebookController::recalc() {
    recalc(m_textView->canonicalText());
}

std::optional<VexilCore::EditSpan> NotebookController::editSpanOf(const QString& text, TextReader reader,
                                                                  QString* removed) {
    const std::optional<VexilCore::EditSpan> span = m_textView->takeEditSpan(reader, removed);
    // The span leads to the view's text only.
    return text.constData() == m_textView->canonicalText().constData() ? span : std::nullopt;
}

void NotebookController::evaluate(const QString& text) {
    const std::optional<VexilCore::EditSpan> span = editSpanOf(text, TextReader::Evaluator);
    const qsizetype removed = m_evaluator.textSize() - text.size();
    if (removed >= kLongEdit && text.size() * 16 <= removed) {
        // Most of a long sheet removed: what is left is evaluated afresh, which costs less than taking
        // the removed lines' outcomes apart, and the whole evaluation waits for an undo.
        m_setAside = std::make_unique<VexilCore::IncrementalEvaluator>(
            std::exchange(m_evaluator, VexilCore::IncrementalEvaluator()));
        m_evaluator.evaluate(context(), text);
        // Every line is new to the fresh evaluation: its colours and results are made whole.
        m_coloursStale = true;
        m_resultsStale = true;
    } else {
        m_evaluator.evaluate(context(), text, span);
    }
    recolourChangedLines();
}

void NotebookController::recalc(const QString& text) {
    // The results an earlier evaluation left unshown are made again with these.
    if (std::exchange(m_resultsPending, false)) m_resultsStale = true;
    evaluate(text);
    showEvaluation();
}

void NotebookController::showEvaluation() {
    if (std::exchange(m_resultsStale, false))
        refreshResults();
    else
        patchResults();
    updateTotal(m_evaluator.grandTotals());
}

void NotebookController::applyHighlights() {
    // Colouring during an input method's composition would disturb it.
    if (m_textView->hasMarkedText()) {
        m_coloursStale = true;
        return;
    }
    std::vector<VexilCore::Highlight> highlights;
    for (int line = 0; line < m_evaluator.lineCount(); ++line) {
        const qsizetype start = m_evaluator.lineStart(line);
        for (VexilCore::Highlight h : m_evaluator.at(line).highlights) {
            h.range.location += start;
            highlights.push_back(h);
        }
    }
    m_textView->setHighlights(highlights);
    m_coloursStale = false;
}

std::function<const QList<VexilCore::Highlight>*(int line)> NotebookController::outcomeHighlights() const {
    return [this](int line) -> const QList<VexilCore::Highlight>* {
        return line < m_evaluator.lineCount() ? &m_evaluator.at(line).highlights : nullptr;
    };
}

void NotebookController::recolourChangedLines() {
    if (m_coloursStale || m_textView->hasMarkedText()) {
        applyHighlights();
        return;
    }
    // The view may ask later, after the edit is laid out: the outcomes are read then.
    m_textView->recolourLines(m_evaluator.changedLines(), outcomeHighlights());
}

namespace {

// What a line's result shows; none for a line without.
std::optional<NotebookTextView::ResultItem> resultItem(const VexilCore::IncrementalEvaluator& evaluator,
                                                       int line, bool caretOnIt,
                                                       const VexilCore::ResultFormatter& fmt) {
    const VexilCore::LineOutcome& outcome = evaluator.at(line);
    switch (outcome.kind) {
    case VexilCore::LineOutcome::Kind::Error:
        // An unfinished line says nothing while the caret is still on it.
        if (outcome.incomplete && caretOnIt) return std::nullopt;
        return NotebookTextView::ResultItem{evaluator.message(line).value_or(QStringLiteral("Error")), true,
                                            outcome.isSummary ? line : -1};
    case VexilCore::LineOutcome::Kind::Value:
        if (outcome.value) return NotebookTextView::ResultItem{fmt.format(*outcome.value), false};
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace

NotebookTextView::Items NotebookController::resultItems(const VexilCore::IncrementalEvaluator& evaluator,
                                                        const VexilCore::ResultFormatter& fmt, int caret,
                                                        bool inParts) {
    using Item = NotebookTextView::ResultItem;
    // Lines of one shape often hold the very same value, or show the same text: a value met lately is
    // not formatted again, and an equal text shares the room of the one met before.
    const auto itemsOf = [&evaluator, &fmt, caret](int first, int end, const auto& add) {
        struct Recent {
            VexilCore::SharedOptional<VexilCore::Value> value;
            Item item;
        };
        std::array<Recent, 16> recent;
        size_t next = 0;
        for (int line = first; line < end; ++line) {
            const VexilCore::LineOutcome& outcome = evaluator.at(line);
            if (outcome.kind == VexilCore::LineOutcome::Kind::Value && outcome.value) {
                const auto known = std::find_if(recent.begin(), recent.end(), [&](const Recent& r) {
                    return r.value.sharesWith(outcome.value);
                });
                if (known != recent.end()) {
                    add(line, known->item);
                    continue;
                }
                const QString text = fmt.format(*outcome.value);
                const auto same = std::find_if(recent.begin(), recent.end(), [&](const Recent& r) {
                    return !r.item.isError() && r.item.view() == text;
                });
                Item item = same != recent.end() ? same->item : Item(text, false);
                recent[next] = {outcome.value, item};
                next = (next + 1) % recent.size();
                add(line, std::move(item));
            } else if (std::optional<Item> item = resultItem(evaluator, line, line == caret, fmt)) {
                add(line, std::move(*item));
            }
        }
    };
    using Part = std::vector<std::pair<int, Item>>;
    const auto partOf = [&itemsOf](int first, int end) {
        Part part;
        part.reserve(size_t(end - first));
        itemsOf(first, end, [&part](int line, Item item) { part.emplace_back(line, std::move(item)); });
        return part;
    };
    // In parts, a long sheet's results are made on a few threads at once, each reading the evaluator
    // and the formatter only: on a sheet of a million lines this is seconds' work.
    constexpr int kLinesPerPart = 250000;
    const int lines = evaluator.lineCount();
    const int parts = inParts ? std::clamp(lines / kLinesPerPart, 1, 4) : 1;
    std::vector<std::future<Part>> others;
    for (int k = 1; k < parts; ++k)
        others.push_back(std::async(std::launch::async, partOf, int(qint64(lines) * k / parts),
                                    int(qint64(lines) * (k + 1) / parts)));
    // Room for a result a line, taken once: grown step by step, a long sheet's would be moved and
    // touched anew each time.
    NotebookTextView::Items items;
    items.reserve(size_t(lines));
    const auto append = [&items](int line, Item item) { items.append(line, std::move(item)); };
    itemsOf(0, int(qint64(lines) / parts), append);
    for (std::future<Part>& other : others)
        for (auto& [line, item] : other.get())
            items.append(line, std::move(item));
    items.trim();
    return items;
}

void NotebookController::refreshResults() {
    const VexilCore::ResultFormatter fmt = formatter();
    const int caret = caretLine();
    showItems(resultItems(m_evaluator, fmt, caret), caret, fmt);
}

void NotebookController::showItems(NotebookTextView::Items items, int caret,
                                   const VexilCore::ResultFormatter& fmt) {
    m_lastCaretLine = caret;
    m_resultsFormat = fmt;
    m_textView->setItems(std::move(items));
    m_resultsAccessibility->resultsDidChange();
}

bool NotebookController::refreshResultsIfFormatChanged(const VexilCore::ResultFormatter& fmt) {
    if (m_resultsFormat == fmt) return false;
    refreshResults();
    return true;
}

void NotebookController::patchResults() {
    const VexilCore::ResultFormatter fmt = formatter();
    if (refreshResultsIfFormatChanged(fmt)) return;
    // Only the lines whose outcome changed, and those the caret left and reached, show anything new.
    const VexilCore::IncrementalEvaluator::Splice& splice = m_evaluator.splice();
    int formerCaret = m_lastCaretLine;
    if (formerCaret >= splice.first + splice.removed)
        formerCaret += splice.inserted - splice.removed;
    else if (formerCaret >= splice.first)
        formerCaret = -1; // its line was replaced, so it is among the changed ones
    showResults(m_evaluator.changedLines(), {formerCaret}, fmt, splice.first, splice.removed,
                splice.inserted);
}

void NotebookController::showResults(const QList<int>& changed, std::initializer_list<int> more,
                                     const VexilCore::ResultFormatter& fmt, int first, int removed,
                                     int inserted) {
    const int caret = caretLine();
    std::vector<int> lines(changed.cbegin(), changed.cend());
    lines.insert(lines.end(), more);
    lines.push_back(caret);
    // The changed lines come in order, often a great many of them: the few others merge in.
    const auto others = lines.begin() + changed.size();
    if (std::is_sorted(lines.begin(), others)) {
        std::sort(others, lines.end());
        std::inplace_merge(lines.begin(), others, lines.end());
    } else {
        std::sort(lines.begin(), lines.end());
    }
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    std::vector<std::pair<int, std::optional<NotebookTextView::ResultItem>>> patch;
    patch.reserve(lines.size());
    for (const int line : lines) {
        if (line < 0 || line >= m_evaluator.lineCount()) continue;
        patch.emplace_back(line, resultItem(m_evaluator, line, line == caret, fmt));
    }
    m_lastCaretLine = caret;
    m_textView->patchItems(first, removed, inserted, patch);
    m_resultsAccessibility->resultsDidChange();
}

void NotebookController::updateTotal(const QList<VexilCore::Quantity>& totals) {
    const VexilCore::ResultFormatter fmt = formatter();
    QString tooltip = totalTooltip();
    bool mixed = false;
    if (totals.isEmpty()) {
        m_totalText.clear();
    } else if (totals.size() == 1) {
        m_totalText = QStringLiteral("Total ") + fmt.format(totals.first());
    } else {
        const VexilCore::Quantity* scalar = nullptr;
        QStringList lines;
        for (const VexilCore::Quantity& total : totals) {
            if (!scalar && total.isScalar()) scalar = &total;
            lines << QStringLiteral("  ") + fmt.format(total);
        }
        mixed = scalar == nullptr;
        m_totalText =
            scalar ? QStringLiteral("Total ") + fmt.format(*scalar) : QStringLiteral("Total: mixed units");
        tooltip = QStringLiteral("Totals by unit:\n") + lines.join(u'\n');
        if (scalar)
            tooltip += QStringLiteral("\nThe total shown adds the plain numbers only. Click to copy it.");
    }
    QFont font = QApplication::font();
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    m_totalButton->setTitleFont(font);
    m_totalButton->setTitleColor(mixed ? Theme::muted() : Theme::result());
    m_totalButton->setText(m_totalText);
    m_totalButton->setToolTip(tooltip);
    m_totalButton->setAccessibleName(m_totalText);
    m_totalButton->setVisible(!m_totalText.isEmpty());
    m_rootView->layoutNow();
}

void NotebookController::updateRatesLabel() {
    const QString status = m_rates->shortStatus();
    QFont font = QApplication::font();
    font.setPixelSize(11);
    m_ratesButton->setTitleFont(font);
    m_ratesButton->setTitleColor(m_rates->state().isFailed() ? failedColor() : Theme::muted());
    m_ratesButton->setText(status);
    m_ratesButton->setToolTip(m_rates->tooltip());
    m_ratesButton->setEnabled(!m_rates->state().isRefreshing() && !m_rates->cryptoState().isRefreshing());
    m_ratesButton->setAccessibleName(status + QStringLiteral(". Click to refresh."));
    m_rootView->layoutNow();
}

void NotebookController::textWillLayout() {
    // A second edit before the first one's results were shown: its splice is lost, so every
    // result is made again.
    if (m_resultsPending) m_resultsStale = true;
    m_evaluatedEdit = m_textView->editCount();
    evaluate(m_textView->canonicalText());
    m_resultsPending = true;
}

void NotebookController::textDidChange() {
    const bool evaluated = m_resultsPending && m_evaluatedEdit == m_textView->editCount();
    const bool shown = std::exchange(m_resultsShown, false) && evaluated;
    // The view's text changes only with its edit count: unchanged, it is the text evaluated.
    const QString text = m_textView->canonicalText();
    QString removed;
    const std::optional<VexilCore::EditSpan> span = editSpanOf(text, TextReader::Undo, &removed);
    m_recorder->record(text, m_pendingActionName, m_pendingSelections, span, removed);
    if (evaluated) {
        m_resultsPending = false;
        if (!shown) showEvaluation();
    } else {
        recalc(text);
    }
    // Read from the view when saved: a copy held here would make the view's next edit copy it all.
    m_notes->textDidChange([view = m_textView] { return view->canonicalText(); });
    m_recordedEdits = m_textView->editCount();
}

void NotebookController::textViewDidChangeSelection() {
    // The caret an edit moves reports before the edit is recorded: only a move with no edit pending is
    // the user's own.
    if (m_textView->editCount() == m_recordedEdits) m_recorder->selectionChanged(m_textView->selectedRange());
    if (m_resultsPending) return; // the edit's results follow, the caret's line with them
    const int line = caretLine();
    if (line == m_lastCaretLine) return;
    const VexilCore::ResultFormatter fmt = formatter();
    if (refreshResultsIfFormatChanged(fmt)) return;
    showResults({}, {m_lastCaretLine}, fmt, 0, 0, 0);
}

} // namespace VexilUI
