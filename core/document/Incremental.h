#pragma once

#include "core/document/Document.h"
#include "core/document/GapText.h"
#include "core/document/GapVector.h"
#include "core/document/Totals.h"
#include "core/values/TextRange.h"

#include <QHash>
#include <QString>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace VexilCore {

// Evaluates a sheet again after an edit, giving exactly the outcomes a fresh DocumentEvaluator
// would, while re-evaluating only the lines whose inputs may have changed. Per line it keeps the
// outcome with what the line wrote; a line is evaluated again when its text is new, when a
// variable, custom unit or ans it may read differs from the last evaluation, when the line above
// changed and it opens with an operator (a continuation reads that line), when it is a summary
// whose block changed or an error summary that moved, when a line it refers to changed or moved or
// a reference of it would get another answer where the line now stands, when it read the date and
// the date has changed, when it read a table of rates or prices that changed, and always when it
// read the clock or random numbers.
//
// The outcomes stay where they are from one evaluation to the next, their ranges counted from
// their line's start, so that lines an edit moves cost nothing; runs of lines that read nothing
// that changed are passed over by blocks of lines, each summed up in what its lines read, and in a
// block that may hold such a line by a byte of flags a line.
class IncrementalEvaluator {
public:
    IncrementalEvaluator();
    ~IncrementalEvaluator();
    IncrementalEvaluator(const IncrementalEvaluator&) = delete;
    IncrementalEvaluator& operator=(const IncrementalEvaluator&) = delete;
    // One made apart (on another thread, say) can take another's place.
    IncrementalEvaluator(IncrementalEvaluator&&) noexcept;
    IncrementalEvaluator& operator=(IncrementalEvaluator&&) noexcept;

    // The edit that made text from the last one evaluated, when the caller knows it, spares
    // comparing the two; without it (or when it does not fit) the texts are compared. When abandon
    // turns true meanwhile (from another thread), it throws Abandoned and leaves the evaluator empty.
    struct Abandoned {};
    void evaluate(const EvalContext& context, const QString& text, std::optional<EditSpan> edit = {},
                  const std::atomic<bool>* abandon = nullptr);

    int lineCount() const { return int(m_entries.size()); }
    // The length of the last text evaluated.
    qsizetype textSize() const { return m_text.size(); }
    // A line's outcome with its ranges counted from the line's start. The message of a summary that
    // names a line of its block is as it was made, where the summary stood then: message() reads it
    // as it is now.
    const LineOutcome& at(int line) const { return m_entries[size_t(line)].outcome; }
    // A line's message where the line stands now; none for a line without one.
    SharedOptional<QString> message(int line) const;
    qsizetype lineStart(int line) const { return m_starts[size_t(line)]; }
    // A line's outcome as DocumentEvaluator gives it, ranges in the whole text.
    LineOutcome outcome(int line) const;
    QList<LineOutcome> outcomes() const;
    // The grand totals of the outcomes, as DocumentEvaluator::grandTotals gives them.
    const QList<Quantity>& grandTotals() const { return m_totals; }
    // Lines (0-based, in the last text) whose outcome differs from the one before at that line,
    // and whether the last evaluation moved lines (so every line's place is new). A summary that
    // moved with its whole block is no change: the line its error names moved with it (message()).
    const QList<int>& changedLines() const { return m_changed; }
    // The caller has shown every line afresh: the changed lines (every line, after a new text) need
    // not be kept until the next evaluation.
    void forgetChangedLines() { m_changed = QList<int>(); }
    bool linesMoved() const { return m_moved; }
    // The lines whose text the last evaluation found new: from line first, removed old lines gave
    // way to inserted new ones, and the lines before and after kept their text (later ones moved).
    struct Splice {
        int first = 0;
        int removed = 0;
        int inserted = 0;
        bool operator==(const Splice&) const = default;
    };
    const Splice& splice() const { return m_edit; }
    // Lines the last call evaluated rather than took as known.
    int evaluatedCount() const { return m_evaluated; }
    // Lines the last call looked at one by one, evaluated or checked against what they read,
    // rather than passed over in a run.
    int lookedAtCount() const { return m_lookedAt; }
    // Outcomes of lines above the one evaluated that the last call read one by one: a summary
    // row's block, a continuation's line, a reference.
    int outcomesReadCount() const { return m_outcomesRead; }
    void clear();

private:
    class Walk;
    // A text and where each of its lines starts: lines are read as views, never copied out.
    struct Lines {
        QString text;
        LineStarts starts;

        qsizetype size() const { return qsizetype(starts.size()); }
        QStringView operator[](qsizetype i) const;
    };
    // What a line flagged as rereading read: the greatest line number whose outcome it read (0 for
    // none), the tables it read rates in and whether it read the date. Summing up a block reads it
    // for those lines alone, in a row beside the flags: every block below an edit that moves lines
    // is summed up again.
    struct Reads {
        int lastLine = 0;
        quint8 tables = 0;
        bool dates = false;
        bool lineAbove = false; // a continuation: read the outcome of the line above
    };
    struct Entry {
        LineOutcome outcome;
        // None when the line wrote and read nothing that matters; shared by lines that did the same.
        SharedOptional<LineTrace> trace;
    };
    // One entry a line, side by side: no allocator's header, no pointer to it.
    static_assert(sizeof(Entry) <= 80);
    // A line's highlights, sharing the room of an equal list met lately: lines of one shape have
    // equal ones, counted from their starts.
    QList<Highlight> shared(QList<Highlight> highlights);
    // A line's value, sharing the room of a plain quantity the very same met lately: lines of one
    // shape often give one value.
    SharedOptional<Value> shared(SharedOptional<Value> value);
    // A line's message, sharing the room of an equal one met lately.
    SharedOptional<QString> shared(SharedOptional<QString> message);
    // A line's trace, shared with an identical one met lately; none for an empty one.
    SharedOptional<LineTrace> shared(LineTrace&& trace);

    std::optional<EvalContext> m_lastContext;
    qsizetype m_currencyCodes = 0; // the currency codes learned at run time, at the last evaluation
    // The last text evaluated, kept apart from the caller's, and where each of its lines starts.
    GapText m_text;
    LineStarts m_starts; // none before the first evaluation
    // By line: an edit far from the last moves the entries between the two places, each a few
    // pointers' moves.
    GapVector<Entry> m_entries;
    std::vector<quint8> m_flags; // by line: what its outcome and trace say, as the walk reads it
    std::vector<Reads> m_reads;  // by line
    // What the lines of each block of kBlockLines read, as the last evaluation left them.
    struct Block {
        quint8 flags = 0;     // of every line, or'ed
        quint8 ratesRead = 0; // the tables its lines read rates in
        bool datesRead = false;
        int lastLineRead = 0; // the greatest line number its lines read the outcome of; 0 for none
    };
    static constexpr int kBlockLines = 128;
    std::vector<Block> m_blocks;
    // By a name some line defined (a variable, or a custom unit's key), the lines of the last text
    // from `known` on that may read it, in order: a change of its definition looks at these alone.
    // Found from the line a change first asks from, kept up to date with each edit, dropped when
    // it grows unwieldy.
    struct Readers {
        int known = 0;
        std::vector<int> lines;
    };
    QHash<QString, Readers> m_readers;
    // The summaries whose error names a line of their block, by line, with the line each message
    // was made at: a block that moves whole keeps its summary's message, and the line it names is
    // counted anew as it is read, so a move costs no summary below it a new message.
    struct Numbered {
        int line = 0;
        int madeAt = 0;
    };
    std::vector<Numbered> m_numbered;
    // The message of an outcome made at madeAt, as it reads at line.
    static SharedOptional<QString> messageAt(const LineOutcome& outcome, int madeAt, int line);
    // Where the message of the line's outcome was made: the line itself unless it is in m_numbered.
    int madeAt(int line) const;
    // States of long blocks every so many lines, by where they end: a summary row at the end of
    // a long block goes on from the last one. Each holds while no line it stands for changes.
    std::vector<BlockSummary::State> m_blockStates;
    // Sums up the blocks again from the lines' flags and traces: those from line `from` on, and
    // those holding a line in touched.
    void updateBlocks(int from, const std::vector<int>& touched);
    QList<int> m_changed;
    bool m_moved = false;
    Splice m_edit;
    int m_evaluated = 0;
    int m_lookedAt = 0;
    mutable int m_outcomesRead = 0;
    GrandTotals m_grandTotals;
    QList<Quantity> m_totals;
    // What the sheet had written before some lines, in order: before the first line each pass
    // evaluated, and every few thousand lines of those evaluated, while the lines above stay.
    std::vector<LineSource::Writes> m_writes;
    QList<QTimeZone> m_zonesRead; // every zone a line has read the date in
    struct RecentHighlights {
        size_t hash = 0;
        QList<Highlight> list;
    };
    std::array<RecentHighlights, 64> m_recentHighlights;
    size_t m_nextRecent = 0;
    std::array<SharedOptional<Value>, 16> m_recentValues;
    size_t m_nextValue = 0;
    std::array<SharedOptional<QString>, 8> m_recentMessages;
    size_t m_nextMessage = 0;
    std::array<SharedOptional<LineTrace>, 16> m_recentTraces;
    size_t m_nextTrace = 0;
};

} // namespace VexilCore
