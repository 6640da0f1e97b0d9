/*
 * Builds the parser's shared word tables: sets of words and symbols, and maps from month and
 * weekday names to numbers. Each LineParser accessor returns a reference to a function-local
 * static. Several tables start as a copy of others and then add words: operatorWords from
 * triggerWords, constants from dayAndClockWords, unassignable from the conversion, operator,
 * constant and function words, and reserved from unassignable plus phraseWords. Because these
 * initializers call the other accessors, the tables they depend on are built first, on demand. Two
 * helpers turn lists of UTF-16 literals into a set or a name-to-number map.
 */
#include "core/parser/Parser.h"

#include <algorithm>
#include <iterator>

// The parser's shared word tables. Function-local statics: built once on first use, safely
// against concurrent first use, and read-only afterwards.

namespace VexilCore {

namespace {

// Each literal becomes a QString; a repeated literal collapses to one entry, and the reserve only
// sizes the set for the count given.
QSet<QString> setOf(std::initializer_list<const char16_t*> words) {
    QSet<QString> s;
    s.reserve(qsizetype(words.size()));
    for (const char16_t* w : words)
        s.insert(QString::fromUtf16(w));
    return s;
}

// Each full name and its first three letters with a counter from 1, then the extras.
QHash<QString, int> calendarNames(std::initializer_list<const char16_t*> names,
                                  std::initializer_list<std::pair<const char16_t*, int>> extras) {
    // Full names are numbered in list order from 1, so "january" and "jan" give 1 and "december"
    // and "dec" give 12. A name of exactly three letters, such as "may", is inserted twice with
    // the same number. Extras are inserted last, so an extra whose key matches a short form would
    // replace its number.
    QHash<QString, int> map;
    int n = 1;
    for (const char16_t* name : names) {
        const QString full = QString::fromUtf16(name);
        map.insert(full, n);
        map.insert(full.left(3), n);
        ++n;
    }
    for (const auto& [name, value] : extras)
        map.insert(QString::fromUtf16(name), value);
    return map;
}

} // namespace

namespace {
// This array is the single source for both the conversionWords set and the linear check in
// isConversionWord, so adding a word here changes both.
constexpr QStringView kConversionWords[] = {u"to", u"in", u"as", u"into"};
} // namespace

// The set form is needed where whole tables are united, as in unassignable and boundaryWords.
const QSet<QString>& LineParser::conversionWords() {
    static const QSet<QString> s = [] {
        QSet<QString> w;
        for (QStringView c : kConversionWords)
            w.insert(c.toString());
        return w;
    }();
    return s;
}

bool LineParser::isConversionWord(QStringView w) {
    // Four short words: compared by length first, which most words fail, instead of hashed.
    return std::any_of(std::begin(kConversionWords), std::end(kConversionWords),
                       [w](QStringView c) { return c == w; });
}

// "x" counts as a multiplication word here; continuesExpression treats it as an operator only when
// an operand follows it.
const QSet<QString>& LineParser::triggerWords() {
    static const QSet<QString> s = setOf({u"plus", u"minus", u"times", u"x", u"multiply", u"multiplied",
                                          u"divide", u"divided", u"per", u"mod", u"xor"});
    return s;
}

// A superset of triggerWords, so every trigger word is also an operator word.
const QSet<QString>& LineParser::operatorWords() {
    static const QSet<QString> s = [] {
        QSet<QString> w = triggerWords();
        w.unite(setOf({u"of", u"by", u"off", u"at", u"and", u"or", u"added", u"permutation", u"permutations",
                       u"combination", u"combinations"}));
        return w;
    }();
    return s;
}

const QSet<QString>& LineParser::dayAndClockWords() {
    static const QSet<QString> s = setOf({u"today", u"tomorrow", u"yesterday", u"now", u"noon", u"midnight"});
    return s;
}

// The day and clock words are joined in here, so constant() can read "today" or "noon" through the
// same check as "pi".
const QSet<QString>& LineParser::constants() {
    static const QSet<QString> s = [] {
        QSet<QString> w =
            setOf({u"pi", u"\u03C0", u"tau", u"\u03C4", u"phi", u"\u03C6", u"e", u"true", u"false", u"ans"});
        w.unite(dayAndClockWords());
        return w;
    }();
    return s;
}

const QSet<QString>& LineParser::functions() {
    static const QSet<QString> s =
        setOf({u"sqrt",  u"cbrt",  u"abs",   u"round",   u"floor", u"ceil",   u"ln",   u"log",   u"log2",
               u"log10", u"exp",   u"sin",   u"cos",     u"tan",   u"sinh",   u"cosh", u"tanh",  u"asin",
               u"acos",  u"atan",  u"asinh", u"acosh",   u"atanh", u"sind",   u"cosd", u"tand",  u"asind",
               u"acosd", u"atand", u"fact",  u"hex",     u"bin",   u"oct",    u"int",  u"max",   u"min",
               u"gcd",   u"lcm",   u"avg",   u"average", u"mean",  u"median", u"sum",  u"stdev", u"count"});
    return s;
}

// These words enter reserved but not unassignable.
const QSet<QString>& LineParser::phraseWords() {
    static const QSet<QString> s =
        setOf({u"after",       u"before",     u"for",     u"over",  u"since",   u"till", u"until",
               u"between",     u"then",       u"else",    u"if",    u"unless",  u"is",   u"what",
               u"through",     u"rounded",    u"nearest", u"ago",   u"from",    u"base", u"than",
               u"compounding", u"compounded", u"squared", u"cubed", u"relabel", u"the",  u"power"});
    return s;
}

// The union of conversion, operator, constant and function words, plus summary, line and
// conditional words. "sum", "average", "avg", "mean", "median" and "count" are also in functions
// and appear only once.
const QSet<QString>& LineParser::unassignable() {
    static const QSet<QString> s = [] {
        QSet<QString> w = conversionWords();
        w.unite(operatorWords());
        w.unite(constants());
        w.unite(functions());
        w.unite(setOf({u"total", u"sum", u"average", u"avg", u"mean", u"median", u"count", u"line", u"if",
                       u"then", u"else", u"is", u"what", u"unless"}));
        return w;
    }();
    return s;
}

// wordReading checks this set when it meets an unknown word: a word found here gives "Expected a
// value" after a value instead of "Unknown name".
const QSet<QString>& LineParser::reserved() {
    static const QSet<QString> s = [] {
        QSet<QString> w = unassignable();
        w.unite(phraseWords());
        return w;
    }();
    return s;
}

// "sept" is the only extra, so "sep" and "sept" both give 9.
const QHash<QString, int>& LineParser::months() {
    static const QHash<QString, int> m =
        calendarNames({u"january", u"february", u"march", u"april", u"may", u"june", u"july", u"august",
                       u"september", u"october", u"november", u"december"},
                      {{u"sept", 9}});
    return m;
}

// Numbering starts at Sunday = 1, so "tue" and "tues" give 3, and "thu", "thur" and "thurs" give
// 5.
const QHash<QString, int>& LineParser::weekdays() {
    static const QHash<QString, int> m =
        calendarNames({u"sunday", u"monday", u"tuesday", u"wednesday", u"thursday", u"friday", u"saturday"},
                      {{u"tues", 3}, {u"thur", 5}, {u"thurs", 5}});
    return m;
}

// Symbol texts; isBoundary uses them to end a unit phrase before a comparison.
const QSet<QString>& LineParser::comparisons() {
    static const QSet<QString> s = setOf({u"==", u"!=", u"<", u">", u"<=", u">="});
    return s;
}

} // namespace VexilCore
