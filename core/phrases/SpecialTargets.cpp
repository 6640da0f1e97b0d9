/*
 * Turns a value that is already computed into the target named after the conversion word when that
 * target is not a unit. specialTarget looks at the current token and goes through the target kinds
 * in a fixed order. Each branch either declines with nullopt before consuming anything, throws
 * CalcError, or marks the tokens it reads, advances past them and returns the new value. The
 * unnamed helpers supply step words, unitless quantities with a display style, and date
 * conversions that throw "Date out of range" when the calendar cannot hold the value. nearestStep
 * reads the step for "nearest" here and for rounding clauses.
 */
#include "core/parser/Parser.h"

#include "core/phrases/Rounding.h"
#include "core/values/Arith.h"
#include "core/values/Calendar.h"
#include "core/values/Units.h"

#include <QLocale>

#include <cmath>

// Conversion targets that are not units: percentages, factors, number bases, plain numbers,
// durations, ISO 8601 text, timestamps, dates, weekdays and roundings.

namespace VexilCore {

namespace {

// Maps each step word to the step it rounds to, with singular and plural giving the same step.
// Only nearestStep looks words up here, so "nearest tenth" rounds to 0.1 and "nearest thousands"
// to 1000.
const QHash<QString, double>& stepWords() {
    static const QHash<QString, double> m{
        {QStringLiteral("ten"), 10},           {QStringLiteral("tens"), 10},
        {QStringLiteral("hundred"), 100},      {QStringLiteral("hundreds"), 100},
        {QStringLiteral("thousand"), 1000},    {QStringLiteral("thousands"), 1000},
        {QStringLiteral("million"), 1e6},      {QStringLiteral("billion"), 1e9},
        {QStringLiteral("whole"), 1},          {QStringLiteral("integer"), 1},
        {QStringLiteral("tenth"), 0.1},        {QStringLiteral("hundredth"), 0.01},
        {QStringLiteral("thousandth"), 0.001},
    };
    return m;
}

// The words after a number that ask for decimal places ("places" as well as the unit-reader's
// list, so "to 2 places" is a target).
bool isPlacesWord(const QString& w) {
    return LineParser::decimalPlaceWords().contains(w) || w == u"places";
}

// A unitless quantity, so any unit the source had is dropped and only the style decides how the
// number is shown.
Quantity plain(double x, DisplayStyle style) {
    return Quantity(x, CompoundUnit::none(), std::move(style));
}

// Calendar::toDateTime gives an empty optional when the seconds fall outside what the calendar can
// hold; that case becomes an error here instead of a default date.
QDateTime inZone(double secs, const QTimeZone& zone) {
    const auto dt = Calendar::toDateTime(secs, zone);
    if (!dt) throw CalcError(QStringLiteral("Date out of range"));
    return *dt;
}

// A zero offset is written as "Z", so text ending "T12:00:00+00:00" ends "T12:00:00Z" instead; any
// other offset is kept as it is.
QString isoText(double secs, const QTimeZone& zone) {
    QString s = inZone(secs, zone).toString(Qt::ISODate);
    if (s.endsWith(u"+00:00")) s.replace(s.size() - 6, 6, u'Z');
    return s;
}

QDate qdateOf(const CalendarDate& d) {
    const auto q = d.toQDate();
    if (!q) throw CalcError(QStringLiteral("Date out of range"));
    return *q;
}

} // namespace

// The checks run in a fixed order: percent comes first, a number token is tried as decimal places
// before the rule that a word is required, and "dec" before a number is left to be read as a
// month.
std::optional<Value> LineParser::specialTarget(const Value& v) {
    const Token& tok = t[p];
    const std::optional<QString> w = word(p);
    const Token& next = peek(1);
    const CalendarCtx& cal = m_env.ctx.calendar;

    // Marks the next n tokens as keywords and moves past them. Every use here passes 1, for the
    // targets that are a single word.
    auto done = [&](int n, Value r) -> std::optional<Value> {
        for (int k = 0; k < n; ++k)
            mark(p + k, Role::Keyword);
        advance(n);
        return r;
    };

    // Percent: "%", "percent", "percentage", "a %", "a percent", optionally "of B".
    if (tok.isSym(u"%") || tok.isWord(u"percent") || tok.isWord(u"percentage") ||
        (tok.isWord(u"a") && (next.isSym(u"%") || next.isWord(u"percent")))) {
        // In "a %" the "a" is consumed first, so the mark and advance below always land on the
        // percent token itself.
        if (tok.isWord(u"a")) {
            mark(p, Role::Keyword);
            advance();
        }
        mark(p, Role::Keyword);
        advance();
        const Quantity a = quantity(v, QStringLiteral("That"));
        double x = a.value;
        // With "of B", the result is A over B after B is converted to A's unit, so 5 of 20 gives
        // 0.25. Without it, the value is kept as it is and only the style changes. ratio throws on
        // a zero divisor.
        if (eat({u"of"}, Role::Keyword)) {
            const Quantity b = quantity(parseAdditive(), QStringLiteral("That"));
            x = ratio(a, b);
        }
        return plain(x, DisplayStyle::Percent);
    }

    // Decimal places: "2 dp", "3 decimal places", "1 digit".
    if (!w && tok.kind == TokenKind::Number) {
        // A number not followed by a places word is not a target here, and nothing has been
        // consumed at this point.
        const std::optional<QString> unitWord = word(p + 1);
        if (!unitWord || !isPlacesWord(*unitWord)) return std::nullopt;
        const double n = tok.number;
        mark(p, Role::Number);
        mark(p + 1, Role::Keyword);
        advance(2);
        // "decimal" may be followed by "places" or "place"; both are optional.
        if (*unitWord == u"decimal") {
            eat({u"places"}, Role::Keyword);
            eat({u"place"}, Role::Keyword);
        }
        const Quantity x = quantity(v, QStringLiteral("That"));
        // Scales by 10^n, rounds, then scales back. For 2 dp, 3.14159 becomes 314.159, then 314,
        // then 3.14. A negative n rounds to tens: with n = -1, 1234 becomes 123.4, then 123, then
        // 1230.
        const double f = std::pow(10.0, n);
        // beyondPrecision is also true for infinity and NaN, so those values are returned
        // unchanged too.
        if (beyondPrecision(x.value * f)) return Quantity(x.value, x.unit, x.style);
        return Quantity(roundHalfAway(x.value * f) / f, x.unit, x.style);
    }
    if (!w) return std::nullopt;

    if (tok.isWord(u"factor"))
        return done(1, plain(quantity(v, QStringLiteral("That")).value, DisplayStyle::Factor));

    static const QHash<QString, DisplayStyle::Kind> bases{
        {QStringLiteral("hex"), DisplayStyle::Hex},       {QStringLiteral("hexadecimal"), DisplayStyle::Hex},
        {QStringLiteral("binary"), DisplayStyle::Binary}, {QStringLiteral("bin"), DisplayStyle::Binary},
        {QStringLiteral("octal"), DisplayStyle::Octal},   {QStringLiteral("oct"), DisplayStyle::Octal},
    };
    if (auto it = bases.constFind(*w); it != bases.constEnd()) {
        const qint64 n = integer(v, QStringLiteral("Base conversion"));
        return done(1, plain(double(n), *it));
    }

    if (*w == u"base") {
        // Without a number after "base" the word is not a target. A number other than 2, 8, 10 or
        // 16 throws before any token is marked.
        if (next.kind != TokenKind::Number) return std::nullopt;
        DisplayStyle::Kind style;
        if (next.number == 2)
            style = DisplayStyle::Binary;
        else if (next.number == 8)
            style = DisplayStyle::Octal;
        else if (next.number == 16)
            style = DisplayStyle::Hex;
        else if (next.number == 10)
            style = DisplayStyle::Plain;
        else
            throw CalcError(QStringLiteral("Bases 2, 8, 10 and 16 are supported"));
        const qint64 n = integer(v, QStringLiteral("Base conversion"));
        mark(p, Role::Keyword);
        mark(p + 1, Role::Number);
        advance(2);
        return plain(double(n), style);
    }

    // Keeps the number but drops the unit and style, so "5 m as number" gives a plain 5.
    if (*w == u"decimal" || *w == u"dec" || *w == u"number" || *w == u"plain" || *w == u"scalar") {
        // "Dec 25" is a month.
        if (*w == u"dec" && next.kind == TokenKind::Number) return std::nullopt;
        return done(1, plain(quantity(v, QStringLiteral("That")).value, DisplayStyle::Plain));
    }

    if (*w == u"duration" || *w == u"hms") {
        // A bare number has no length of time to show. A quantity with a unit is converted to
        // seconds, and the word then picks a broken-down display or an h:m:s display.
        const Quantity q = quantity(v, QStringLiteral("That"));
        if (q.unit.isNone())
            throw CalcError(QStringLiteral("Use a length of time, e.g. 5.5 minutes as ") + *w);
        Quantity r = Arith::convert(q, CompoundUnit(Units::unit(QStringLiteral("s"))), m_env.ctx);
        r.style = *w == u"duration" ? DisplayStyle::Breakdown : DisplayStyle::Hms;
        return done(1, std::move(r));
    }

    if (*w == u"iso8601" || *w == u"iso") {
        // A calendar date is written as zero-padded year-month-day. A zoned time uses its own
        // zone, while an instant uses the calendar's zone.
        QString s;
        if (const auto* d = std::get_if<CalendarDate>(&v))
            s = QStringLiteral("%1-%2-%3")
                    .arg(d->year, 4, 10, QChar(u'0'))
                    .arg(d->month, 2, 10, QChar(u'0'))
                    .arg(d->day, 2, 10, QChar(u'0'));
        else if (const auto* z = std::get_if<ZonedTime>(&v))
            s = isoText(z->date, z->zone);
        else if (const auto* i = std::get_if<Instant>(&v))
            s = isoText(i->secs, cal.zone);
        else
            throw CalcError(QStringLiteral("Only dates can be shown as ISO 8601"));
        return done(1, Value(std::in_place_type<QString>, s));
    }

    if (*w == u"timestamp" || *w == u"unix") {
        // A calendar date counts from the start of that day in the calendar's zone; the
        // milliseconds since the epoch are divided by 1000 to give seconds.
        double secs;
        if (const auto* z = std::get_if<ZonedTime>(&v))
            secs = z->date;
        else if (const auto* i = std::get_if<Instant>(&v))
            secs = i->secs;
        else if (const auto* d = std::get_if<CalendarDate>(&v))
            secs = double(qdateOf(*d).startOfDay(cal.zone).toMSecsSinceEpoch()) / 1000.0;
        else
            throw CalcError(QStringLiteral("Only dates can be converted to a timestamp"));
        return done(1, plain(secs, DisplayStyle::Ungrouped));
    }

    if (*w == u"date") {
        // An instant gives the date it falls on in the calendar's zone, and a calendar date passes
        // through unchanged. A plain number is read as seconds since the epoch.
        if (const auto* i = std::get_if<Instant>(&v)) return done(1, CalendarDate::from(i->secs, cal));
        if (std::holds_alternative<CalendarDate>(v)) return done(1, v);
        if (const Quantity* q = asQuantity(v); q && q->unit.isNone()) {
            // Beyond 1e11 the number is taken as milliseconds.
            const double n = q->value;
            // 2e12 is over the 1e11 limit, so it is divided by 1000 and read as 2e9 seconds.
            const double secs = std::fabs(n) > 1e11 ? n / 1000.0 : n;
            inZone(secs, cal.zone); // an instant beyond the calendar has no date to show
            return done(1, Instant{secs});
        }
        throw CalcError(QStringLiteral("Can't convert that to a date"));
    }

    if (*w == u"weekday") {
        CalendarDate d;
        if (const auto* i = std::get_if<Instant>(&v))
            d = CalendarDate::from(i->secs, cal);
        else if (const auto* cd = std::get_if<CalendarDate>(&v))
            d = *cd;
        else
            throw CalcError(QStringLiteral("Expected a date"));
        // Day names come from a fixed English locale whatever the system locale is.
        // QDate::dayOfWeek counts from 1 for Monday to 7 for Sunday.
        static const QLocale english(QLocale::English, QLocale::UnitedStates);
        const QString name = english.dayName(qdateOf(d).dayOfWeek(), QLocale::LongFormat);
        return done(1, Value(std::in_place_type<QString>, name));
    }

    if (*w == u"nearest" || (*w == u"the" && next.isWord(u"nearest"))) {
        eat({u"the"}, Role::Keyword);
        eat({u"nearest"}, Role::Keyword);
        const Quantity x = quantity(v, QStringLiteral("That"));
        const double s = nearestStep();
        // The negated comparison also rejects negative steps and NaN, not only zero.
        if (!(s > 0)) throw CalcError(QStringLiteral("Can't round to zero"));
        const StepScale scale(s);
        // For the nearest 0.1, StepScale multiplies by 10, so 0.15 gives exactly 1.5 steps. That
        // rounds half away to 2 and comes back as 0.2.
        if (beyondPrecision(scale.steps(x.value))) return Quantity(x.value, x.unit, x.style);
        return Quantity(scale.value(roundHalfAway(scale.steps(x.value))), x.unit, x.style);
    }

    return std::nullopt;
}

// A step word is consumed on its own: "nearest hundred" gives 100. Anything else is read as a
// postfix operand whose number is the step, with its unit ignored: "nearest 5" gives 5.
double LineParser::nearestStep() {
    if (const std::optional<QString> w = word(p)) {
        if (auto it = stepWords().constFind(*w); it != stepWords().constEnd()) {
            mark(p, Role::Keyword);
            advance();
            return *it;
        }
    }
    return quantity(parsePostfix(), QStringLiteral("That")).value;
}

} // namespace VexilCore
