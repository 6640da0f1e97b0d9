#include "core/document/Incremental.h"

#include "core/currency/Currencies.h"
#include "core/document/BlockSummary.h"
#include "core/document/CommonText.h"

#include <QHash>
#include <QSet>
#include <QStringTokenizer>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

namespace VexilCore {

namespace {

constexpr int kAbsent = -2;
constexpr int kFresh = -1; // written by a line evaluated in this pass
// The names whose readers are kept at most, and the new lines times names looked at in one edit
// at most before the index is dropped and built again as names change.
constexpr qsizetype kIndexedNames = 256;
constexpr qint64 kIndexLooks = 1 << 20;

// What a line's outcome and trace say, one byte a line, so that a run of lines is passed over by
// reading its bytes alone.
enum LineFlag : quint8 {
    kWrites = 1,        // wrote a variable or custom unit
    kQuantity = 2,      // its value is a quantity, which becomes ans
    kBlank = 4,         // ends a block
    kSummary = 8,       // reads its block
    kError = 16,        // an error outcome, whose message may name lines
    kOutside = 32,      // read the clock or random numbers: evaluated every time
    kMentionsLine = 64, // may refer to lines by number, which a move changes
    kRereads = 128,     // read the date somewhere, other lines' outcomes or rates
};

// One map of the sheet's state (variables or custom units) with, per key, the line whose write
// it holds: equal sources mean the same object.
template <class V> struct Sourced {
    QHash<QString, V> values;
    QHash<QString, int> from;

    void set(const QString& key, const V& value, int source) {
        values.insert(key, value);
        from.insert(key, source);
    }
    int source(const QString& key) const { return from.value(key, kAbsent); }
};

char16_t lowered(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x80) return u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u;
    return c.toLower().unicode();
}

// The word appears in the line, letters compared in lower case one by one: wherever the parser
// reads a name, a word it lower-cases or a unit key in the line, this finds it.
bool mentions(QStringView line, QStringView word) {
    if (word.isEmpty()) return true;
    const char16_t first = lowered(word[0]);
    for (qsizetype i = 0; i + word.size() <= line.size(); ++i) {
        if (lowered(line[i]) != first) continue;
        qsizetype k = 1;
        while (k < word.size() && lowered(line[i + k]) == lowered(word[k]))
            ++k;
        if (k == word.size()) return true;
    }
    return false;
}

// Every word of a (multi-word) variable name appears somewhere in the line.
bool mayRead(QStringView line, QStringView name) {
    for (QStringView word : qTokenize(name, u' ', Qt::SkipEmptyParts))
        if (!mentions(line, word)) return false;
    return true;
}

// The readers index keys a variable by its name and a custom unit by its key, apart.
QString variableKey(const QString& name) {
    return u'v' + name;
}

QString unitKey(const QString& key) {
    return u'u' + key;
}

// Whether the line may read what the index key names. A unit's key is looked for without its last
// two letters: a line defining a unit writes its plural key without spelling it, and the walk must
// stop at every line writing a changed name as well as at every one reading it.
bool mayReadKey(QStringView line, const QString& indexKey) {
    const QStringView name = QStringView(indexKey).mid(1);
    if (indexKey.front() == u'v') return mayRead(line, name);
    return mentions(line, name.left(std::max<qsizetype>(1, name.size() - 2)));
}

// Custom units compare by key, which two definitions of one word share: equal values made with
// different definitions are different results (2 glasses, a glass once 1 l and once 2 l).
bool sameDefinition(const UnitRef& a, const UnitRef& b) {
    return a == b || !a || !b || !a->id.startsWith(u"custom:");
}

bool sameValue(const Quantity& x, const Quantity& y) {
    if (x != y) return false;
    for (qsizetype k = 0; k < x.unit.parts.size(); ++k)
        if (!sameDefinition(x.unit.parts[k].unit, y.unit.parts[k].unit)) return false;
    if (x.terms)
        for (qsizetype k = 0; k < x.terms->size(); ++k)
            if (!sameDefinition((*x.terms)[k].unit, (*y.terms)[k].unit)) return false;
    return true;
}

bool sameValue(const Value& a, const Value& b) {
    const Quantity* x = asQuantity(a);
    const Quantity* y = asQuantity(b);
    if (x && y) return sameValue(*x, *y);
    return a == b;
}

bool sameValue(const SharedOptional<Value>& a, const SharedOptional<Value>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || sameValue(*a, *b);
}

// Values are compared with the definitions of their custom units too (sameValue), so an outcome
// made with another definition of a unit is a changed one.
bool sameOutcome(const LineOutcome& a, const LineOutcome& b) {
    return sameValue(a.value, b.value) && a == b;
}

bool sameTotalsPart(const Quantity* x, const Quantity* y) {
    if (!x || !y) return x == y;
    // To the bit and in the very same unit: the sums are kept by unit definition.
    return std::bit_cast<quint64>(x->value) == std::bit_cast<quint64>(y->value) &&
           sameDefinitions(x->unit, y->unit);
}

// The first line from `from` on and before `to` whose flags have any of mask, or `to`: eight
// lines at a time.
int firstFlagged(const quint8* flags, int from, int to, quint8 mask) {
    const quint64 wide = 0x0101010101010101ull * mask;
    int line = from;
    for (quint64 word = 0; line + 8 <= to; line += 8) {
        std::memcpy(&word, flags + line, sizeof word);
        if (word & wide) break;
    }
    while (line < to && !(flags[line] & mask))
        ++line;
    return line;
}

// The last line from `from` on and before `to` whose flags have any of mask, or -1.
int lastFlagged(const quint8* flags, int from, int to, quint8 mask) {
    const quint64 wide = 0x0101010101010101ull * mask;
    int end = to;
    for (quint64 word = 0; end - 8 >= from; end -= 8) {
        std::memcpy(&word, flags + end - 8, sizeof word);
        if (word & wide) break;
    }
    for (int line = end - 1; line >= from; --line)
        if (flags[line] & mask) return line;
    return -1;
}

bool isEmpty(const LineTrace& t) {
    return t.variables.isEmpty() && t.units.isEmpty() && !t.outsideRead && t.datesRead.isEmpty() &&
           t.linesRead.isEmpty() && t.ratesRead == 0 && !t.readsLineAbove;
}

quint8 flagsOf(const LineOutcome& o, const LineTrace& t, QStringView line) {
    quint8 f = 0;
    if (!t.variables.isEmpty() || !t.units.isEmpty()) f |= kWrites;
    if (t.outsideRead) f |= kOutside;
    if (!t.datesRead.isEmpty() || !t.linesRead.isEmpty() || t.ratesRead) f |= kRereads;
    if (o.quantity()) f |= kQuantity;
    if (o.kind == LineOutcome::Kind::Blank) f |= kBlank;
    if (o.isSummary) f |= kSummary;
    if (o.kind == LineOutcome::Kind::Error) f |= kError;
    if (mentions(line, u"line")) f |= kMentionsLine;
    return f;
}

const LineTrace& noTrace() {
    static const LineTrace empty;
    return empty;
}

// The lines of the text last evaluated, read while the starts are already the new text's: the
// starts before the edit are the same, those after it moved by shift, and those the edit took away
// are kept apart.
struct OldLines {
    const GapText* text = nullptr;
    const LineStarts* starts = nullptr; // the new text's
    qsizetype count = 0;
    qsizetype first = 0;          // the first start the edit took away, or the first after it
    std::vector<qsizetype> taken; // the starts it took away
    qsizetype put = 0;            // how many starts it put in their place
    qsizetype shift = 0;

    qsizetype size() const { return count; }
    qsizetype start(qsizetype i) const {
        if (i < first) return (*starts)[size_t(i)];
        if (i - first < qsizetype(taken.size())) return taken[size_t(i - first)];
        return (*starts)[size_t(i - qsizetype(taken.size()) + put)] - shift;
    }
    QStringView operator[](qsizetype i) const {
        const qsizetype from = start(i);
        const qsizetype end = i + 1 < count ? start(i + 1) - 1 : text->size();
        return text->mid(from, end - from, scratch);
    }
    mutable QString scratch; // a line the gap of the text runs through
};

// Makes starts, the line starts of the text last evaluated, those of text, which an edit made from
// it, in place: the starts before the edit stay, those after it move, and only the edited middle is
// searched for line feeds. What reading the old lines still takes goes to old.
void startsAfterEdit(LineStarts& starts, qsizetype oldSize, const QString& text, qsizetype prefix,
                     qsizetype suffix, OldLines& old) {
    // A start at x follows a line feed at x - 1.
    const size_t first = starts.firstAfter(prefix);
    const size_t last = starts.firstAfter(oldSize - suffix, first);
    old.first = qsizetype(first);
    old.taken.clear();
    old.taken.reserve(last - first);
    for (size_t i = first; i < last; ++i)
        old.taken.push_back(starts[i]);
    old.shift = text.size() - oldSize;
    std::vector<qsizetype> middle;
    const qsizetype middleEnd = text.size() - suffix;
    for (qsizetype at = text.indexOf(u'\n', prefix); at >= 0 && at < middleEnd;
         at = text.indexOf(u'\n', at + 1))
        middle.push_back(at + 1);
    old.put = qsizetype(middle.size());
    starts.replace(first, last, middle, text.size());
}

} // namespace

QStringView IncrementalEvaluator::Lines::operator[](qsizetype i) const {
    const qsizetype end = i + 1 < size() ? starts[size_t(i + 1)] - 1 : text.size();
    return QStringView(text).mid(starts[size_t(i)], end - starts[size_t(i)]);
}

// The pass over the new text. The edited lines' entries are taken out and empty ones put in their
// place before it starts, so that every line's entry holds its outcome of the last evaluation (or
// none for a new line) until the pass gives it a new one; beside the live state the walk replays
// what the last evaluation had at each line.
class IncrementalEvaluator::Walk : public LineSource {
public:
    // old: the lines of the text last evaluated, as startsAfterEdit left them for now's starts.
    Walk(IncrementalEvaluator& owner, Lines&& now, OldLines&& old, const EvalContext& context,
         bool reuseAllowed, quint8 ratesChanged)
        : m_owner(owner), m_entries(owner.m_entries), m_flags(owner.m_flags), m_reads(owner.m_reads),
          m_lines(std::move(old)), m_now(std::move(now)), m_context(context), m_reuseAllowed(reuseAllowed),
          m_ratesChanged(ratesChanged) {
        m_lines.starts = &m_now.starts;
        const qsizetype oldCount = m_lines.size(), newCount = m_now.size();
        const qsizetype commonCount = std::min(oldCount, newCount);
        if (oldCount > 0) {
            // Lines wholly inside the characters the edit left at either end are the same, line feed
            // included; the lines at the edges of the edit are compared.
            m_prefix = int(std::min<qsizetype>(m_lines.first - 1, commonCount));
            m_suffix = int(oldCount - m_lines.first - qsizetype(m_lines.taken.size()));
        }
        while (m_prefix < commonCount && m_lines[m_prefix] == m_now[m_prefix])
            ++m_prefix;
        m_suffix = int(std::min<qsizetype>(m_suffix, commonCount - m_prefix));
        while (m_suffix < commonCount - m_prefix &&
               m_lines[oldCount - 1 - m_suffix] == m_now[newCount - 1 - m_suffix])
            ++m_suffix;
        m_suffixStart = int(newCount - m_suffix);
        m_shift = int(newCount - oldCount);
        m_removedCount = int(oldCount) - m_suffix - m_prefix;
        m_countChanged = oldCount != newCount;
        spliceEntries(m_suffixStart - m_prefix);
        spliceWrites();
        spliceReaders();
        spliceBlockStates();
        spliceNumbered();
        if (m_reuseAllowed)
            for (const QTimeZone& zone : m_owner.m_zonesRead)
                if (!sameDate(zone)) m_datesChanged = true;
    }

    Splice splice() const { return {m_prefix, m_removedCount, m_suffixStart - m_prefix}; }
    Lines takeLines() { return std::move(m_now); }
    // Brings the grand totals up to the pass: the parts of the lines taken away and of those whose
    // part changed leave, the lines move, and the new parts join. Whether any part left or joined.
    bool updateTotals(GrandTotals& totals) {
        bool changed = !m_partsLeft.empty() || !m_partsJoined.empty();
        for (const auto& [line, part] : m_partsLeft)
            totals.remove(part, line);
        for (size_t k = 0; k < m_removed.size(); ++k)
            if (const Quantity* q = GrandTotals::partOf(m_removed[k].outcome)) {
                totals.remove(*q, m_prefix + int(k));
                changed = true;
            }
        totals.moveLines(m_prefix, m_removedCount, m_suffixStart - m_prefix);
        for (const int line : m_partsJoined)
            totals.add(*GrandTotals::partOf(m_entries[size_t(line)].outcome), line);
        const int count = int(m_entries.size());
        totals.findFirsts(
            [&](int from, int to) {
                const int end = std::min(to, count);
                const int line = firstFlagged(m_flags.data(), from, end, kQuantity);
                return line == end ? to : line;
            },
            [&](int line) { return GrandTotals::partOf(m_entries[size_t(line)].outcome); });
        return changed;
    }

    QList<int> outChanged;
    std::vector<int> touched; // lines evaluated, one for each block they are in
    const std::atomic<bool>* abandon = nullptr;

    const LineStarts& lineStarts() const override { return m_now.starts; }

    Run knownRun(int index) override {
        // Asked for every line the pass reaches, so an abandoned pass ends within a line.
        if (abandon && abandon->load(std::memory_order_relaxed)) throw Abandoned{};
        Run run{index};
        // A new line, or the first after the edit, where the edit's old lines leave their writes.
        if (!m_reuseAllowed || (index >= m_prefix && index <= m_suffixStart)) return run;
        if (m_disturbed == index - 1 || ansDiffers()) return run;
        int limit = index < m_prefix ? m_prefix : int(m_entries.size());
        // A changed name's readers are looked at, and its writers, which spell it too; the lines
        // between write nothing it holds and read nothing that changed.
        const bool namesChanged = !m_changedVars.isEmpty() || !m_changedUnits.isEmpty();
        if (namesChanged) {
            limit = nextReader(index, limit);
            if (limit == index) return run;
        }
        const bool moved = index >= m_suffixStart && m_shift != 0;
        const quint8 stop = kOutside | (moved || m_countChanged ? kMentionsLine : 0) |
                            (m_datesChanged || m_ratesChanged || !outChanged.isEmpty() ? kRereads : 0);
        const quint8* flags = m_flags.data();
        int line = index;
        // The blocks met from here on moved whole, the blank line before each too, but for the first
        // block of the sheet (no blank line before it) until a blank line is passed.
        bool wholeBlocks = blockDisturbed() || m_blockStart != 0;
        // While the current block holds a change its summary rows read it, up to a blank line.
        if (blockDisturbed()) {
            line = nextFlagged(line, limit, stop | kSummary | kBlank);
            if (line == limit || !(flags[line] & kBlank) || (flags[line] & stop)) {
                run.end = line;
                return line == index ? run : passOver(run, index);
            }
            ++line;
        }
        // Past the block, only an error summary that moved names lines that moved: its message
        // names them as it is read, and the line below it is looked at when it reads the line above
        // (it copies the message).
        const quint8 mask = stop | (moved ? kSummary : 0);
        const std::vector<Numbered>& numbered = m_owner.m_numbered;
        auto named = numbered.cbegin();
        for (line = nextFlagged(line, limit, mask, true); line < limit && !(flags[line] & stop);
             line = nextFlagged(line + 1, limit, mask, true)) {
            if (!(flags[line] & kError)) continue;
            if (!wholeBlocks) wholeBlocks = previousFlagged(index, line, kBlank) >= 0;
            named = std::lower_bound(named, numbered.cend(), line,
                                     [](const Numbered& n, int at) { return n.line < at; });
            if (!wholeBlocks || named == numbered.cend() || named->line != line) break;
            // A blank line or a summary never reads the line above.
            if (line + 1 < limit && !(flags[line + 1] & (kBlank | kSummary)) &&
                m_reads[size_t(line + 1)].lineAbove) {
                m_disturbed = line;
                ++line;
                break;
            }
        }
        run.end = line;
        return line == index ? run : passOver(run, index);
    }

    // The first line from index on and before limit that may read or write a changed name, or limit.
    int nextReader(int index, int limit) {
        for (const QString& name : std::as_const(m_changedVars))
            limit = readerFrom(variableKey(name), index, limit);
        for (const QString& key : std::as_const(m_changedUnits))
            limit = readerFrom(unitKey(key), index, limit);
        return limit;
    }

    int readerFrom(const QString& key, int index, int limit) {
        QHash<QString, Readers>& readers = m_owner.m_readers;
        auto it = readers.find(key);
        if (it == readers.end()) {
            if (readers.size() >= kIndexedNames) readers.clear();
            it = readers.insert(key, Readers{int(m_now.size()), {}});
        }
        // The lines above those known are looked for once a change asks for them.
        if (index < it->known) {
            std::vector<int> found;
            for (int line = index; line < it->known; ++line)
                if (mayReadKey(m_now[line], key)) found.push_back(line);
            it->lines.insert(it->lines.begin(), found.cbegin(), found.cend());
            it->known = index;
        }
        const auto found = std::lower_bound(it->lines.cbegin(), it->lines.cend(), index);
        return found == it->lines.cend() ? limit : std::min(limit, *found);
    }

    // The bookkeeping of a run of lines passed over, found by its flags.
    Run passOver(Run run, int index) {
        const int line = run.end;
        if (const int blank = previousFlagged(index, line, kBlank); blank >= 0) {
            m_blockStart = blank + 1;
            run.lastBlank = blank;
        }
        run.lastQuantity = previousFlagged(index, line, kQuantity);
        // Both states agree on every name here but the changed ones, which no line passed over
        // writes, and the lines passed over write the same on both sides: forgetting the others
        // on both leaves them agreeing, and a later write compares with nothing (a change) unless
        // both sides make it.
        forgetAllBut(m_liveVars, m_changedVars);
        forgetAllBut(m_oldVars, m_changedVars);
        forgetAllBut(m_liveUnits, m_changedUnits);
        forgetAllBut(m_oldUnits, m_changedUnits);
        m_replayed = std::max(m_replayed, oldIndex(line - 1) + 1);
        if (run.lastQuantity >= 0) {
            // Kept on both sides: the same object.
            m_liveAnsFrom = m_oldAnsFrom = oldIndex(run.lastQuantity);
            m_liveAns = m_oldAns = m_entries[size_t(run.lastQuantity)].outcome.quantity();
        }
        return run;
    }

    const LineOutcome* known(int index) override {
        ++m_owner.m_lookedAt;
        const int j = oldIndex(index);
        if (j >= 0 && index == m_suffixStart) {
            // The old lines the edit replaced leave their writes in the old state first.
            for (int k = m_prefix; k < j; ++k)
                replayOld(k);
            if (m_removedCount > 0) {
                m_disturbed = std::max(m_disturbed, index - 1);
                m_blockChanged = std::max(m_blockChanged, index - 1);
            }
        }
        m_current = j;
        if (j < 0 || !m_reuseAllowed || !canReuse(index, j)) return nullptr;
        return &m_entries[size_t(index)].outcome;
    }

    void kept(int index) override {
        const int j = m_current;
        Entry& e = m_entries[size_t(index)];
        // An error summary that moved names other lines now: a line below that reads it is evaluated
        // again, though for the UI and its block's summaries nothing changed.
        if (index != j && (m_flags[size_t(index)] & (kSummary | kError)) == (kSummary | kError))
            m_disturbed = index;
        if (e.outcome.kind == LineOutcome::Kind::Blank) m_blockStart = index + 1;
        replayOld(j);
        if (e.trace) setLive(*e.trace, j);
        if (const Quantity* q = e.outcome.quantity()) {
            m_liveAns = q;
            m_liveAnsFrom = j;
        }
    }

    void evaluated(int index, LineOutcome&& outcome, LineTrace&& trace) override {
        const int j = m_current;
        ++m_owner.m_evaluated;
        dropBlockStates(index);
        Entry& entry = m_entries[size_t(index)];
        // An old line's entry still holds its old outcome, its message as it reads here.
        const int made = j >= 0 && (m_flags[size_t(index)] & kSummary) ? m_owner.madeAt(index) : index;
        LineOutcome resolved;
        const LineOutcome* old = &entry.outcome;
        if (made != index) {
            resolved = entry.outcome;
            resolved.message = messageAt(resolved, made, index);
            old = &resolved;
        }
        setNumbered(index, outcome);
        if (!(j >= 0 && sameOutcome(outcome, *old))) {
            m_disturbed = index;
            m_blockChanged = index;
            outChanged.append(index);
        }
        const Quantity* oldPart = j >= 0 ? GrandTotals::partOf(entry.outcome) : nullptr;
        const Quantity* newPart = GrandTotals::partOf(outcome);
        if (!sameTotalsPart(oldPart, newPart)) {
            if (oldPart) m_partsLeft.emplace_back(j, *oldPart);
            if (newPart) m_partsJoined.push_back(index);
        }
        if (outcome.kind == LineOutcome::Kind::Blank) m_blockStart = index + 1;
        if (j >= 0) replayOld(j);
        setLive(trace, kFresh);
        // The old answer must outlive the outcome it is in.
        if (j >= 0 && m_oldAns && m_oldAns == entry.outcome.quantity()) {
            m_oldAnsKept = *m_oldAns;
            m_oldAns = &*m_oldAnsKept;
        }
        m_flags[size_t(index)] = flagsOf(outcome, trace, m_now[index]);
        Reads& reads = m_reads[size_t(index)];
        reads = {0, trace.ratesRead, !trace.datesRead.isEmpty(), trace.readsLineAbove};
        for (const int n : std::as_const(trace.linesRead))
            reads.lastLine = std::max(reads.lastLine, n);
        if (touched.empty() || touched.back() / kBlockLines != index / kBlockLines) touched.push_back(index);
        for (const QTimeZone& zone : std::as_const(trace.datesRead))
            if (!m_owner.m_zonesRead.contains(zone)) m_owner.m_zonesRead.append(zone);
        outcome.highlights = m_owner.shared(std::move(outcome.highlights));
        outcome.value = m_owner.shared(std::move(outcome.value));
        outcome.message = m_owner.shared(std::move(outcome.message));
        entry.outcome = std::move(outcome);
        entry.trace = m_owner.shared(std::move(trace));
        if (const Quantity* q = entry.outcome.quantity()) {
            m_liveAns = q;
            m_liveAnsFrom = kFresh;
        }
    }

    const LineOutcome& outcome(int index) const override {
        ++m_owner.m_outcomesRead;
        const LineOutcome& o = m_entries[size_t(index)].outcome;
        const int made = (m_flags[size_t(index)] & kSummary) ? m_owner.madeAt(index) : index;
        if (made == index) return o;
        m_readAnew = o;
        m_readAnew.message = messageAt(o, made, index);
        return m_readAnew;
    }

    int nextWriter(int from, int to, const LineTrace** trace) const override {
        const int line = firstFlagged(m_flags.data(), from, to, kWrites);
        if (line < to) *trace = m_entries[size_t(line)].trace ? &*m_entries[size_t(line)].trace : nullptr;
        return line;
    }

    const Writes* writesBefore(int index) const override {
        // Those kept hold for the lines up to the edit (the others went as the pass began), and the
        // lines above were taken as known now.
        const std::vector<Writes>& kept = m_owner.m_writes;
        const auto after = std::upper_bound(kept.cbegin(), kept.cend(), std::min(index, m_prefix),
                                            [](int line, const Writes& w) { return line < w.line; });
        return after == kept.cbegin() ? nullptr : &*std::prev(after);
    }

    const BlockSummary::State* blockState(int start, int index) const override {
        const std::vector<BlockSummary::State>& states = m_owner.m_blockStates;
        const auto after =
            std::upper_bound(states.cbegin(), states.cend(), index,
                             [](int line, const BlockSummary::State& s) { return line < s.end; });
        if (after == states.cbegin() || std::prev(after)->start != start) return nullptr;
        return &*std::prev(after);
    }

    void keepBlockState(BlockSummary::State&& state) override {
        std::vector<BlockSummary::State>& states = m_owner.m_blockStates;
        const auto at = std::lower_bound(states.begin(), states.end(), state.end,
                                         [](const BlockSummary::State& s, int line) { return s.end < line; });
        if (at != states.end() && at->end == state.end)
            *at = std::move(state);
        else
            states.insert(at, std::move(state));
    }

    // Those kept further down stood for lines this pass may have evaluated again.
    void keepWrites(Writes writes) override {
        std::vector<Writes>& kept = m_owner.m_writes;
        kept.erase(std::lower_bound(kept.begin(), kept.end(), writes.line,
                                    [](const Writes& w, int line) { return w.line < line; }),
                   kept.end());
        kept.push_back(std::move(writes));
    }

private:
    // The flags of a block of the lines before the edit, its first line there (0-based) given, that
    // matter to the walk now. Reading other lines matters when a line they read changed, moved or
    // no longer stands above the reader; the date or rates, when they changed. A summary past the
    // current block matters only as an error, which names lines.
    quint8 blockFlags(const Block& b, int first, bool errorSummariesOnly) const {
        quint8 f = b.flags;
        const bool readsHold = b.lastLineRead <= m_prefix && b.lastLineRead <= first + std::min(0, m_shift) &&
                               (outChanged.isEmpty() || b.lastLineRead <= outChanged.front());
        if (readsHold) f &= quint8(~kMentionsLine);
        if (readsHold && !(m_datesChanged && b.datesRead) && !(b.ratesRead & m_ratesChanged))
            f &= quint8(~kRereads);
        if (errorSummariesOnly && !(f & kError)) f &= quint8(~kSummary);
        return f;
    }

    // How far the lines from `from` on moved since the blocks were summed up; none for the edit's
    // own lines, which the sums do not stand for. The walk has not reached the lines from there on,
    // so they are as the last evaluation left them.
    std::optional<int> blocksShift(int from) const {
        if (from < m_prefix) return 0;
        if (from >= m_suffixStart) return m_shift;
        return std::nullopt;
    }

    // firstFlagged, passing over whole blocks by their sums where they stand for the lines.
    int nextFlagged(int from, int to, quint8 mask, bool errorSummariesOnly = false) const {
        const quint8* flags = m_flags.data();
        const std::optional<int> shift = blocksShift(from);
        if (!shift) return firstFlagged(flags, from, to, mask);
        const std::vector<Block>& blocks = m_owner.m_blocks;
        int line = from;
        while (line < to) {
            const int block = (line - *shift) / kBlockLines;
            const int end = std::min((block + 1) * kBlockLines + *shift, to);
            // The walk has not reached the block's lines from here on, so they are among those its
            // sum stands for: what matters to none of its lines matters to none of these.
            const quint8 matters =
                size_t(block) < blocks.size()
                    ? quint8(blockFlags(blocks[size_t(block)], block * kBlockLines, errorSummariesOnly) &
                             mask)
                    : mask;
            // A line flagged as reading is looked at only when what it read is in question.
            if (matters != 0)
                for (int found = firstFlagged(flags, line, end, matters); found < end;
                     found = firstFlagged(flags, found + 1, end, matters))
                    if (lineFlags(found, found - *shift, errorSummariesOnly) & matters) return found;
            line = end;
        }
        return to;
    }

    // blockFlags for the one line at index, j before.
    quint8 lineFlags(int index, int j, bool errorSummariesOnly) const {
        const Reads& r = m_reads[size_t(index)];
        return blockFlags(Block{m_flags[size_t(index)], r.tables, r.dates, r.lastLine}, j,
                          errorSummariesOnly);
    }

    // lastFlagged, passing over whole blocks by their sums where they stand for the lines.
    int previousFlagged(int from, int to, quint8 mask) const {
        const quint8* flags = m_flags.data();
        const std::optional<int> shift = blocksShift(from);
        if (!shift) return lastFlagged(flags, from, to, mask);
        const std::vector<Block>& blocks = m_owner.m_blocks;
        int end = to;
        while (end > from) {
            const int block = (end - 1 - *shift) / kBlockLines;
            const int whole = block * kBlockLines + *shift;
            const int start = std::max(whole, from);
            if (end == whole + kBlockLines && start == whole && size_t(block) < blocks.size() &&
                !(blocks[size_t(block)].flags & mask)) {
                end = start;
                continue;
            }
            const int found = lastFlagged(flags, start, end, mask);
            if (found >= 0) return found;
            end = start;
        }
        return -1;
    }

    // Takes the edit's old entries out and gives its new lines empty ones (the gap's are).
    void spliceEntries(int inserted) {
        m_entries.replace(size_t(m_prefix), size_t(m_removedCount), size_t(inserted), m_removed);
        spliceRows(m_flags, inserted);
        spliceRows(m_reads, inserted);
    }

    // The writes kept before lines past the edit's start may differ now; another context may change
    // any of them.
    void spliceWrites() {
        std::vector<Writes>& kept = m_owner.m_writes;
        if (!m_reuseAllowed) {
            kept.clear();
            return;
        }
        kept.erase(std::upper_bound(kept.begin(), kept.end(), m_prefix,
                                    [](int line, const Writes& w) { return line < w.line; }),
                   kept.end());
    }

    // Moves the readers of each name indexed with their lines and looks for them among the new
    // lines; too many new lines for the names drop the index.
    void spliceReaders() {
        QHash<QString, Readers>& readers = m_owner.m_readers;
        const int inserted = m_suffixStart - m_prefix;
        const int removedEnd = m_prefix + m_removedCount;
        if (readers.isEmpty() || (m_removedCount == 0 && inserted == 0)) return;
        if (qint64(inserted) * readers.size() > kIndexLooks) {
            readers.clear();
            return;
        }
        std::vector<int> found;
        for (auto it = readers.begin(); it != readers.end(); ++it) {
            Readers& r = *it;
            std::vector<int>& lines = r.lines;
            const auto first = std::lower_bound(lines.begin(), lines.end(), m_prefix);
            const auto last = std::lower_bound(first, lines.end(), removedEnd);
            for (auto below = last; below != lines.end(); ++below)
                *below += m_shift;
            found.clear();
            // New lines above those known stay unknown.
            if (r.known >= removedEnd)
                r.known += m_shift;
            else if (r.known > m_prefix)
                r.known = m_suffixStart;
            else
                for (int line = m_prefix; line < m_suffixStart; ++line)
                    if (mayReadKey(m_now[line], it.key())) found.push_back(line);
            const auto at = lines.erase(first, last);
            lines.insert(at, found.cbegin(), found.cend());
        }
    }

    // The block states kept stand for lines now moved: those that stood for a line the edit took
    // away, or for the line before their block, go; the others move with their lines. New rates
    // or another context may change any sum.
    void spliceBlockStates() {
        std::vector<BlockSummary::State>& states = m_owner.m_blockStates;
        if (!m_reuseAllowed || m_ratesChanged) {
            states.clear();
            return;
        }
        const int removedEnd = m_prefix + m_removedCount;
        const auto first =
            std::lower_bound(states.begin(), states.end(), m_prefix + 1,
                             [](const BlockSummary::State& s, int line) { return s.end < line; });
        auto last = first;
        while (last != states.end() && last->start - 1 < removedEnd)
            ++last;
        for (auto below = last; below != states.end(); ++below) {
            below->start += m_shift;
            below->end += m_shift;
        }
        states.erase(first, last);
    }

    // A line evaluated again: the states that stand for it, or for the line before their block, go.
    void dropBlockStates(int index) {
        std::vector<BlockSummary::State>& states = m_owner.m_blockStates;
        if (states.empty()) return;
        const auto first =
            std::upper_bound(states.begin(), states.end(), index,
                             [](int line, const BlockSummary::State& s) { return line < s.end; });
        auto last = first;
        while (last != states.end() && last->start - 1 <= index)
            ++last;
        states.erase(first, last);
    }

    template <class Sourced, class Names> static void forgetAllBut(Sourced& state, const Names& kept) {
        if (kept.isEmpty()) {
            state = {};
            return;
        }
        for (auto it = state.from.begin(); it != state.from.end();)
            if (kept.contains(it.key())) {
                ++it;
            } else {
                state.values.remove(it.key());
                it = state.from.erase(it);
            }
    }

    // The same for a row of what the lines say, whose new lines say nothing.
    template <class T> void spliceRows(std::vector<T>& rows, int inserted) const {
        const int common = std::min(m_removedCount, inserted);
        std::fill_n(rows.begin() + m_prefix, common, T());
        if (m_removedCount > inserted)
            rows.erase(rows.begin() + m_prefix + common, rows.begin() + m_prefix + m_removedCount);
        else if (inserted > m_removedCount) {
            // Room to spare, taken as the rows are first filled, spares later lines a copy of them all.
            const size_t added = size_t(inserted - m_removedCount);
            if (rows.size() + added > rows.capacity())
                rows.reserve(rows.size() + added + (rows.size() + added) / 8 + 16);
            rows.insert(rows.begin() + m_prefix + common, added, T());
        }
    }

    int oldIndex(int index) const {
        if (index < m_prefix) return index;
        if (index >= m_suffixStart) return index - m_shift;
        return -1;
    }

    // An old line's entry, while the pass has not replaced it.
    const Entry& oldEntry(int j) const {
        if (j < m_prefix) return m_entries[size_t(j)];
        if (j < m_prefix + m_removedCount) return m_removed[size_t(j - m_prefix)];
        return m_entries[size_t(j + m_shift)];
    }

    const LineTrace& traceAt(int index) const {
        const LineTrace* t = m_entries[size_t(index)].trace ? &*m_entries[size_t(index)].trace : nullptr;
        return t ? *t : noTrace();
    }

    void setLive(const LineTrace& trace, int source) {
        for (const auto& [name, value] : trace.variables) {
            m_liveVars.set(name, value, source);
            recheckVariable(name);
        }
        for (const auto& [key, unit] : trace.units) {
            m_liveUnits.set(key, unit, source);
            recheckUnit(key);
        }
    }

    // A change in the current block or of the line before it; the lines above the first taken away
    // (-1) disturb the first block.
    bool blockDisturbed() const { return m_blockChanged >= m_blockStart - 1; }

    bool lineChanged(int index) const {
        return std::binary_search(outChanged.cbegin(), outChanged.cend(), index);
    }

    // Whether the line at index, j before, reads what it read: then it is kept.
    bool canReuse(int index, int j) { return reusable(index, j) && summaryHolds(index, j); }

    // Whether the block of the line j before, from blockStart on, moved whole with it, the blank line
    // before it too: a summary's error then names the same lines of it.
    bool blockMovedWhole(int j, int blockStart) const {
        return j >= 0 && blockStart != 0 && m_blockChanged < blockStart - 1;
    }

    bool summaryHolds(int index, int j) {
        const quint8 f = m_flags[size_t(index)];
        // A summary reads its block, which starts after the last blank line: a change of that line
        // too. Its value does not depend on where the block is, but an error names lines.
        if (!(f & kSummary)) return true;
        if (blockDisturbed()) return false;
        return !(f & kError) || index == j || (blockMovedWhole(j, m_blockStart) && named(index));
    }

    // Whether the line's outcome is a summary's error that names a line of its block.
    bool named(int index) const {
        const std::vector<Numbered>& numbered = m_owner.m_numbered;
        const auto at = std::lower_bound(numbered.cbegin(), numbered.cend(), index,
                                         [](const Numbered& n, int line) { return n.line < line; });
        return at != numbered.cend() && at->line == index;
    }

    // Keeps where an error summary's message that names a line was made; any other forgets it.
    void setNumbered(int index, const LineOutcome& outcome) {
        std::vector<Numbered>& numbered = m_owner.m_numbered;
        const auto at = std::lower_bound(numbered.begin(), numbered.end(), index,
                                         [](const Numbered& n, int line) { return n.line < line; });
        const bool names =
            outcome.isSummary && outcome.kind == LineOutcome::Kind::Error && outcome.message &&
            BlockSummary::renumbered(*outcome.message, 1, std::numeric_limits<int>::max(), 0).has_value();
        const bool listed = at != numbered.end() && at->line == index;
        if (!names && !listed) return;
        if (names && listed)
            at->madeAt = index;
        else if (names)
            numbered.insert(at, Numbered{index, index});
        else if (listed)
            numbered.erase(at);
    }

    // The summaries of the lines the edit took away go; those below move with their lines.
    void spliceNumbered() {
        std::vector<Numbered>& numbered = m_owner.m_numbered;
        const int removedEnd = m_prefix + m_removedCount;
        const auto first = std::lower_bound(numbered.begin(), numbered.end(), m_prefix,
                                            [](const Numbered& n, int line) { return n.line < line; });
        const auto last = std::lower_bound(first, numbered.end(), removedEnd,
                                           [](const Numbered& n, int line) { return n.line < line; });
        if (m_shift != 0)
            for (auto below = last; below != numbered.end(); ++below)
                below->line += m_shift;
        numbered.erase(first, last);
    }

    bool reusable(int index, int j) {
        const LineTrace& t = traceAt(index);
        if (t.outsideRead || (t.ratesRead & m_ratesChanged)) return false;
        // Every zone a kept line read its date in was looked at when the walk began.
        if (m_datesChanged)
            for (const QTimeZone& zone : t.datesRead)
                if (!sameDate(zone)) return false;
        // A continuation reads the line above: a changed one, or none where there was one.
        const QStringView line = m_now[index];
        if (m_disturbed == index - 1 && t.readsLineAbove) return false;
        // A reference reads the outcome its trace names, and where the line stands among the others.
        if (index != j || m_countChanged)
            for (const int n : t.linesRead)
                if (!sameReference(n, index, j)) return false;
        for (const int n : t.linesRead)
            if (n >= 1 && n <= index && lineChanged(n - 1)) return false;
        if (ansDiffers() && mentions(line, u"ans")) return false;
        // A set emptied after use still walks all its buckets: ask its size first.
        if (!m_changedVars.isEmpty())
            for (const QString& name : m_changedVars)
                if (mayRead(line, name)) return false;
        if (!m_changedUnits.isEmpty())
            for (const QString& key : m_changedUnits)
                if (mentions(line, key)) return false;
        return true;
    }

    // Whether a reference to line n (1-based) from the line at index, j before, finds what it found:
    // no line, itself or one below it both times, or a line above that neither moved nor changed.
    bool sameReference(int n, int index, int j) const {
        const int oldCount = int(m_lines.size()), newCount = int(m_now.size());
        if (n < 1) return true;
        if ((n > oldCount) != (n > newCount)) return false;
        if (n > newCount) return true;
        const int oldLine = j + 1, newLine = index + 1;
        if ((n == oldLine) != (n == newLine) || (n > oldLine) != (n > newLine)) return false;
        if (n >= newLine) return true;
        const int read = n - 1;
        return (read < m_prefix || (m_shift == 0 && read >= m_suffixStart)) && !lineChanged(read);
    }

    // Whether it is still the same date in zone as at the last evaluation.
    bool sameDate(const QTimeZone& zone) {
        const QByteArray id = zone.id();
        const auto known = m_sameDate.constFind(id);
        if (known != m_sameDate.cend()) return *known;
        const bool same = m_context.dateIn(zone) == m_owner.m_lastContext->dateIn(zone);
        m_sameDate.insert(id, same);
        return same;
    }

    void replayOld(int j) {
        if (j < m_replayed) return;
        m_replayed = j + 1;
        const Entry& e = oldEntry(j);
        if (e.trace) {
            for (const auto& [name, value] : e.trace->variables) {
                m_oldVars.set(name, value, j);
                recheckVariable(name);
            }
            for (const auto& [key, unit] : e.trace->units) {
                m_oldUnits.set(key, unit, j);
                recheckUnit(key);
            }
        }
        if (const Quantity* q = e.outcome.quantity()) {
            m_oldAns = q;
            m_oldAnsFrom = j;
        }
    }

    void recheckVariable(const QString& name) {
        const int a = m_liveVars.source(name), b = m_oldVars.source(name);
        bool same = a == b;
        if (!same && a != kAbsent && b != kAbsent)
            same = sameValue(m_liveVars.values.value(name), m_oldVars.values.value(name));
        if (same)
            m_changedVars.remove(name);
        else
            m_changedVars.insert(name);
    }

    void recheckUnit(const QString& key) {
        if (m_liveUnits.source(key) == m_oldUnits.source(key))
            m_changedUnits.remove(key);
        else
            m_changedUnits.insert(key);
    }

    bool ansDiffers() const {
        if (m_liveAnsFrom == m_oldAnsFrom) return false;
        if (m_liveAnsFrom == kAbsent || m_oldAnsFrom == kAbsent) return true;
        return !sameValue(*m_liveAns, *m_oldAns);
    }

    IncrementalEvaluator& m_owner;
    GapVector<Entry>& m_entries;
    std::vector<quint8>& m_flags;
    std::vector<Reads>& m_reads;
    OldLines m_lines;
    Lines m_now;
    const EvalContext& m_context;
    const bool m_reuseAllowed;
    const quint8 m_ratesChanged; // the tables of rates whose change lines that read them must see
    QHash<QByteArray, bool> m_sameDate;
    int m_prefix = 0;
    int m_suffix = 0;
    int m_suffixStart = 0;
    int m_shift = 0;
    int m_removedCount = 0;
    bool m_countChanged = false;
    bool m_datesChanged = false;  // in a zone some line read the date in
    std::vector<Entry> m_removed; // the edit's old lines

    int m_current = -1;
    mutable LineOutcome m_readAnew; // an outcome read whose message names lines anew
    int m_replayed = 0;
    // The last line whose outcome is new or changed; -1 once the lines above the first are taken away.
    int m_disturbed = -2;
    // The same for the outcomes as a summary reads its block: a message renumbered is no change.
    int m_blockChanged = -2;
    int m_blockStart = 0;
    // Changes of the grand totals' parts: old lines' parts that leave, new lines whose part joins.
    std::vector<std::pair<int, Quantity>> m_partsLeft;
    std::vector<int> m_partsJoined;
    Sourced<Value> m_liveVars, m_oldVars;
    Sourced<UnitRef> m_liveUnits, m_oldUnits;
    QSet<QString> m_changedVars, m_changedUnits;
    const Quantity* m_liveAns = nullptr;
    const Quantity* m_oldAns = nullptr;
    std::optional<Quantity> m_oldAnsKept; // an old answer whose line was evaluated again
    int m_liveAnsFrom = kAbsent, m_oldAnsFrom = kAbsent;
};

IncrementalEvaluator::IncrementalEvaluator() = default;
IncrementalEvaluator::~IncrementalEvaluator() = default;
IncrementalEvaluator::IncrementalEvaluator(IncrementalEvaluator&&) noexcept = default;
IncrementalEvaluator& IncrementalEvaluator::operator=(IncrementalEvaluator&&) noexcept = default;

void IncrementalEvaluator::evaluate(const EvalContext& context, const QString& text,
                                    std::optional<EditSpan> edit, const std::atomic<bool>* abandon) {
    // New rates leave the lines that read none as they are; a currency code learned with them may
    // change how any line reads.
    const qsizetype codes = Currencies::dynamicCodes().size();
    const bool reuseAllowed =
        m_lastContext && m_lastContext->sameInputsBesidesRates(context) && codes == m_currencyCodes;
    m_currencyCodes = codes;
    Lines now;
    now.text = text;
    OldLines old;
    old.text = &m_text;
    old.count = qsizetype(m_starts.size());
    qsizetype prefix = 0, suffix = 0;
    const qsizetype oldSize = m_text.size();
    const bool spanned = edit && !m_starts.empty() && edit->fits(oldSize, text.size());
    if (m_starts.empty()) {
        now.starts = LineStarts(lineStartsOf(text), text.size());
    } else {
        if (spanned) {
            prefix = edit->position;
            suffix = oldSize - edit->position - edit->removed;
        } else {
            prefix = m_text.commonPrefixWith(text);
            suffix = m_text.commonSuffixWith(text, std::min(oldSize, text.size()) - prefix);
        }
        startsAfterEdit(m_starts, oldSize, text, prefix, suffix, old);
        now.starts = std::move(m_starts);
    }
    m_evaluated = 0;
    m_lookedAt = 0;
    m_outcomesRead = 0;
    const quint8 ratesChanged = reuseAllowed ? context.changedRates(*m_lastContext) : quint8(0);
    const qsizetype oldCount = old.count;
    Walk walk(*this, std::move(now), std::move(old), context, reuseAllowed, ratesChanged);
    walk.abandon = abandon;
    try {
        DocumentEvaluator(context).evaluate(text, walk);
    } catch (const Abandoned&) {
        // Half the lines are the new text's: nothing here is worth keeping.
        clear();
        throw;
    }
    m_moved = qsizetype(walk.lineStarts().size()) != oldCount;
    m_edit = walk.splice();
    m_changed = std::move(walk.outChanged);
    m_starts = walk.takeLines().starts;
    // The text is kept apart from the caller's, so that the caller's next edit in place copies
    // nothing: the same edit is made to it here.
    if (spanned)
        m_text.replace(prefix, oldSize - prefix - suffix,
                       QStringView(text).mid(prefix, text.size() - prefix - suffix));
    else
        m_text.assign(text);
    m_lastContext = context;
    m_lastContext->watchOutsideReads(nullptr, nullptr);
    // The totals convert their sums by the context's rates: the same parts under the same rates
    // are the same totals.
    if (walk.updateTotals(m_grandTotals) || !reuseAllowed || ratesChanged)
        m_totals = m_grandTotals.totals(*m_lastContext);
    updateBlocks(m_moved ? m_edit.first : lineCount(), walk.touched);
}

void IncrementalEvaluator::updateBlocks(int from, const std::vector<int>& touched) {
    const size_t count = size_t((lineCount() + kBlockLines - 1) / kBlockLines);
    const size_t firstMoved = std::min(size_t(from / kBlockLines), m_blocks.size());
    m_blocks.resize(count);
    auto update = [this](size_t block) {
        const int first = int(block) * kBlockLines;
        const int end = std::min(first + kBlockLines, lineCount());
        const quint8* flags = m_flags.data();
        Block b;
        // Eight lines' flags at a time, folded at the end.
        quint64 wide = 0;
        int at = first;
        for (quint64 word = 0; at + 8 <= end; at += 8) {
            std::memcpy(&word, flags + at, sizeof word);
            wide |= word;
        }
        for (; at < end; ++at)
            wide |= flags[at];
        for (; wide != 0; wide >>= 8)
            b.flags |= quint8(wide);
        if (b.flags & kRereads)
            for (int line = firstFlagged(flags, first, end, kRereads); line < end;
                 line = firstFlagged(flags, line + 1, end, kRereads)) {
                const Reads& r = m_reads[size_t(line)];
                b.ratesRead |= r.tables;
                b.datesRead = b.datesRead || r.dates;
                b.lastLineRead = std::max(b.lastLineRead, r.lastLine);
            }
        m_blocks[block] = b;
    };
    for (const int line : touched)
        if (size_t(line / kBlockLines) < firstMoved) update(size_t(line / kBlockLines));
    for (size_t block = firstMoved; block < count; ++block)
        update(block);
}

QList<Highlight> IncrementalEvaluator::shared(QList<Highlight> highlights) {
    if (highlights.isEmpty()) return highlights;
    size_t hash = size_t(highlights.size());
    for (const Highlight& h : std::as_const(highlights))
        hash = (hash * 31 + size_t(h.range.location)) * 31 + size_t(h.range.length) * 8 + size_t(h.role);
    for (const RecentHighlights& recent : m_recentHighlights)
        if (recent.hash == hash && recent.list == highlights) return recent.list;
    highlights.squeeze();
    m_recentHighlights[m_nextRecent] = {hash, highlights};
    m_nextRecent = (m_nextRecent + 1) % m_recentHighlights.size();
    return highlights;
}

namespace {

// A plain quantity the very same as another: to the bit, in the very same unit definitions.
bool identicalPlain(const Value& a, const Value& b) {
    const Quantity* x = asQuantity(a);
    const Quantity* y = asQuantity(b);
    if (!x || !y || x->terms || y->terms || x->style.kind == DisplayStyle::Mixed ||
        x->style.kind != y->style.kind ||
        std::bit_cast<quint64>(x->value) != std::bit_cast<quint64>(y->value) ||
        x->unit.parts.size() != y->unit.parts.size())
        return false;
    for (qsizetype k = 0; k < x->unit.parts.size(); ++k)
        if (x->unit.parts[k].unit != y->unit.parts[k].unit ||
            x->unit.parts[k].power != y->unit.parts[k].power)
            return false;
    return true;
}

} // namespace

SharedOptional<Value> IncrementalEvaluator::shared(SharedOptional<Value> value) {
    if (!value) return value;
    for (const SharedOptional<Value>& recent : m_recentValues)
        if (recent && identicalPlain(*recent, *value)) return recent;
    if (!asQuantity(*value)) return value;
    m_recentValues[m_nextValue] = value;
    m_nextValue = (m_nextValue + 1) % m_recentValues.size();
    return value;
}

SharedOptional<QString> IncrementalEvaluator::shared(SharedOptional<QString> message) {
    if (!message) return message;
    for (const SharedOptional<QString>& recent : m_recentMessages)
        if (recent && *recent == *message) return recent;
    m_recentMessages[m_nextMessage] = message;
    m_nextMessage = (m_nextMessage + 1) % m_recentMessages.size();
    return message;
}

namespace {

// The very same writes and reads: values to the bit and units by definition, so that a line given
// the other's trace writes exactly what it wrote.
bool identical(const LineTrace& a, const LineTrace& b) {
    if (a.outsideRead != b.outsideRead || a.ratesRead != b.ratesRead ||
        a.readsLineAbove != b.readsLineAbove || a.datesRead != b.datesRead || a.linesRead != b.linesRead ||
        a.variables.size() != b.variables.size() || a.units.size() != b.units.size())
        return false;
    for (qsizetype k = 0; k < a.units.size(); ++k)
        if (a.units[k].first != b.units[k].first || a.units[k].second != b.units[k].second) return false;
    for (qsizetype k = 0; k < a.variables.size(); ++k) {
        const Quantity* x = asQuantity(a.variables[k].second);
        const Quantity* y = asQuantity(b.variables[k].second);
        // Plain quantities only: others are not worth comparing to the bit.
        if (a.variables[k].first != b.variables[k].first || !x || !y || x->terms || y->terms ||
            std::bit_cast<quint64>(x->value) != std::bit_cast<quint64>(y->value) || !(x->style == y->style) ||
            !sameDefinitions(x->unit, y->unit))
            return false;
    }
    return true;
}

} // namespace

SharedOptional<LineTrace> IncrementalEvaluator::shared(LineTrace&& trace) {
    if (isEmpty(trace)) return std::nullopt;
    for (const SharedOptional<LineTrace>& recent : m_recentTraces)
        if (recent && identical(*recent, trace)) return recent;
    SharedOptional<LineTrace> kept(std::move(trace));
    m_recentTraces[m_nextTrace] = kept;
    m_nextTrace = (m_nextTrace + 1) % m_recentTraces.size();
    return kept;
}

int IncrementalEvaluator::madeAt(int line) const {
    const auto at = std::lower_bound(m_numbered.cbegin(), m_numbered.cend(), line,
                                     [](const Numbered& n, int l) { return n.line < l; });
    return at != m_numbered.cend() && at->line == line ? at->madeAt : line;
}

SharedOptional<QString> IncrementalEvaluator::messageAt(const LineOutcome& outcome, int madeAt, int line) {
    if (madeAt == line || !outcome.message) return outcome.message;
    std::optional<QString> moved =
        BlockSummary::renumbered(*outcome.message, 1, std::numeric_limits<int>::max(), line - madeAt);
    return moved ? SharedOptional<QString>(std::move(*moved)) : outcome.message;
}

SharedOptional<QString> IncrementalEvaluator::message(int line) const {
    return messageAt(at(line), madeAt(line), line);
}

LineOutcome IncrementalEvaluator::outcome(int line) const {
    LineOutcome o = at(line);
    o.message = message(line);
    const qsizetype start = lineStart(line);
    o.range.location += start;
    if (o.labelRange) o.labelRange = TextRange{o.labelRange->location + start, o.labelRange->length};
    for (Highlight& h : o.highlights)
        h.range.location += start;
    return o;
}

QList<LineOutcome> IncrementalEvaluator::outcomes() const {
    QList<LineOutcome> all;
    all.reserve(lineCount());
    for (int line = 0; line < lineCount(); ++line)
        all.append(outcome(line));
    return all;
}

void IncrementalEvaluator::clear() {
    m_lastContext.reset();
    m_starts = LineStarts();
    m_text.clear();
    m_entries.clear();
    m_flags.clear();
    m_reads.clear();
    m_blocks.clear();
    m_readers.clear();
    m_blockStates.clear();
    m_numbered.clear();
    m_changed.clear();
    m_moved = false;
    m_edit = {};
    m_evaluated = 0;
    m_lookedAt = 0;
    m_outcomesRead = 0;
    m_totals.clear();
    m_grandTotals.clear();
    m_writes.clear();
    m_zonesRead.clear();
    m_recentHighlights = {};
    m_recentTraces = {};
    m_recentValues = {};
    m_recentMessages = {};
}

} // namespace VexilCore
