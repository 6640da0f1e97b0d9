#pragma once

#include "core/document/BlockSummary.h"
#include "core/document/LineOutcome.h"
#include "core/document/LineStarts.h"
#include "core/parser/Token.h"
#include "core/phrases/Phrases.h"
#include "core/values/EvalContext.h"
#include "core/values/Value.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace VexilCore {

// A line opening with one of these carries on from the value line just above it.
inline bool isContinuationOperator(QChar c) {
    return c == u'+' || c == u'*' || c == u'/' || c == u'^';
}

// What evaluating a line left for the lines below it, in order, and whether it read what changes
// between two evaluations of one context: the clock or random numbers, or only the date it is in
// some zones; and which lines' outcomes and which tables of rates it read.
struct LineTrace {
    QList<std::pair<QString, Value>> variables;
    QList<std::pair<QString, UnitRef>> units; // custom units by key
    bool outsideRead = false;
    QList<QTimeZone> datesRead;
    QList<int> linesRead;        // 1-based numbers of the lines whose outcome it read
    quint8 ratesRead = 0;        // the tables it read a rate or price in (EvalContext::RatesRead)
    bool readsLineAbove = false; // opens with an operator: carries on from a value line above
};

// Where each line of text starts: 0, then one past every line feed.
std::vector<qsizetype> lineStartsOf(const QString& text);

// Keeps every line's outcome between evaluations, so that an evaluation need look only at lines whose
// inputs changed. The pass reads and writes the outcomes there, each with its ranges counted from
// its line's start, in line order.
class LineSource {
public:
    // A run of lines the pass takes as they are without looking at them: they read nothing that
    // changed. Besides where it ends, the last blank line and the last line whose value is a
    // quantity in it (-1 for none).
    struct Run {
        int end = 0;
        int lastBlank = -1;
        int lastQuantity = -1;
    };

    // The sheet's variables and custom units before a line, as a pass had them.
    struct Writes {
        int line = 0;
        QHash<QString, Value> variables;
        QHash<QString, UnitRef> units;
    };

    virtual ~LineSource() = default;
    // Where each line of the text starts.
    virtual const LineStarts& lineStarts() const = 0;
    // The run of known lines from index on; it ends at index when the line there needs a look.
    virtual Run knownRun(int index) = 0;
    // The known outcome of the line at index; null to evaluate the line.
    virtual const LineOutcome* known(int index) = 0;
    // The line at index was taken as known.
    virtual void kept(int index) = 0;
    // The line at index was evaluated: its outcome and what it read and wrote.
    virtual void evaluated(int index, LineOutcome&& outcome, LineTrace&& trace) = 0;
    // The outcome of a line before the current one.
    virtual const LineOutcome& outcome(int index) const = 0;
    // The first line from `from` on and before `to` that wrote a variable or unit, with its
    // trace; `to` when there is none.
    virtual int nextWriter(int from, int to, const LineTrace** trace) const = 0;
    // The latest writes an earlier pass kept that hold for the pass at or before line index, when
    // it has taken every line above index as known without a look; null for none.
    virtual const Writes* writesBefore(int index) const = 0;
    // The writes before a line the pass evaluates, for later passes: before the first one, and
    // before later ones now and again, in order.
    virtual void keepWrites(Writes writes) = 0;
    // The latest state kept of the block from start on that ends at index or before, whose lines
    // still stand as they were when it was kept; null for none. Kept states spare a summary row
    // at the end of a long block adding up all its lines again.
    virtual const BlockSummary::State* blockState(int /*start*/, int /*index*/) const { return nullptr; }
    virtual void keepBlockState(BlockSummary::State&& /*state*/) {}
};

// Turns a whole sheet into one outcome per line. Made afresh for every evaluation; it keeps
// nothing between calls of evaluate.
//
// Choices where the rules leave room:
// - Every value line joins the current block and a quantity result becomes ans, assignments,
//   custom units and summary rows included; summary rows themselves never join the block, so an
//   "Average" under a "Total" averages the value lines only.
// - Error lines join the block too: a summary over them fails with "line<n> has an error".
// - A custom unit line shows the right-hand quantity as its value. It is registered under the
//   singular and plural keys and under the word as typed (lower-cased), so "1 glass = 250 ml"
//   then "2 glass" works.
// - A multi-word assignment name with a word that may not be a name fails with
//   "'<that word>' is a reserved word".
// - A line whose first word is "if" is never an assignment: the parser reads the conditional
//   and its branch assignments reach the sheet's variables.
// - The trailing-operator-word rule ("3 x") applies only when the line's parse failed or gave no
//   value, so that "2 * x" with a variable x still works.
// - A line (not a heading) longer than kMaxLineLength is not read: it fails with
//   "Line too long", so that one pasted run of symbols can neither hold the sheet up nor fill
//   the memory with its tokens.
class DocumentEvaluator {
public:
    // Its lines are read in the whole language, keyword phrases included.
    explicit DocumentEvaluator(EvalContext context) : context(std::move(context)) { installPhrases(); }

    // UTF-16 units; far beyond any line written by hand.
    static constexpr qsizetype kMaxLineLength = 200'000;

    EvalContext context;

    // One outcome per line of text (split at "\n"; a final "\n" gives a last empty line).
    // Never throws: a failing line becomes an error outcome.
    QList<LineOutcome> evaluate(const QString& text) const;
    // The same into source, which keeps the outcomes (ranges counted from each line's start) and
    // is asked for known lines first.
    void evaluate(const QString& text, LineSource& source) const;

    // One sum per dimension of the value lines' quantities, summary rows left out, in the order
    // each dimension first occurs. A quantity that cannot be added to its group (a currency
    // without a rate) is skipped.
    QList<Quantity> grandTotals(const QList<LineOutcome>& outcomes) const;

    // The summary ("sum", "mean", "median" or "count") of the block's lines (0-based indices
    // into outcomes). An empty block counts 0 and has nothing to sum ("Nothing to calculate");
    // the median of an even count is the mean of the two middle values; count counts every
    // value line whatever its value.
    Quantity summarize(const QList<int>& block, const QList<LineOutcome>& outcomes,
                       const QString& kind) const;

    // Typed word (lower case) to summary kind.
    static const QHash<QString, QString>& summaryWords();
    // The trimmed, lower-cased line is a summary word.
    static bool isSummaryRow(QStringView line);

    // Length in UTF-16 units of the label at the start of a line, its colon and the blanks after
    // it; nothing when the line has no label.
    static std::optional<qsizetype> labelLength(QStringView line);
    // A word that may be defined as a unit or used in a variable name.
    static bool isValidWord(const QString& word);
    // A one-word variable name.
    static bool isValidName(const QString& name);

    // Token tests of the pass.
    static bool hasNoContent(const QList<Token>& tokens); // only eof, comments and quoted text
    static bool isAllComments(const QList<Token>& tokens);
    static bool isAllWords(const QList<Token>& tokens, qsizetype from, qsizetype to);
};

} // namespace VexilCore
