/*
 * Checks how ResultFormatter turns numbers, quantities, dates, clock times and zoned times into
 * text for a locale and a calendar zone. The helpers build a formatter, turn a table's "-" into
 * U+2212 and make quantities from unit ids. The number tables set maxDecimals on the formatter
 * after construction, because the constructor clamps its counts to 0...12 but the public field is
 * read as it stands. Later tests check quantity styles, then each kind of calendar value in
 * several locales and zones.
 */
#include "core/document/Formatting.h"
#include "core/values/Units.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

using namespace VexilCore;

namespace {

// Three locales whose grouping, date order and clock conventions differ; enUS is the default for
// formatter().
const QLocale enUS(QLocale::English, QLocale::UnitedStates);
const QLocale enGB(QLocale::English, QLocale::UnitedKingdom);
const QLocale deDE(QLocale::German, QLocale::Germany);

// Currency decimals are fixed at 2 and crypto decimals at 8, and the calendar context shares the
// locale, so only the general decimals, locale and zone vary between tests.
ResultFormatter formatter(int decimals, QLocale locale = enUS, QTimeZone zone = QTimeZone::utc()) {
    return ResultFormatter(decimals, 2, 8, locale, CalendarCtx{zone, locale});
}

// Test tables write the minus sign as "-"; the formatter must print U+2212 for it.
QString minus(const char* s) {
    // Every hyphen is replaced, including the one in an exponent, so "4e-5" is expected as "4e−5".
    return QString::fromUtf8(s).replace(u'-', QChar(0x2212));
}

// A null unitId gives CompoundUnit::none(), a plain number; otherwise the unit is looked up by its
// id.
Quantity q(double v, const char* unitId = nullptr, DisplayStyle style = {}) {
    CompoundUnit u = unitId ? CompoundUnit(Units::unit(QString::fromUtf8(unitId))) : CompoundUnit::none();
    return Quantity(v, u, style);
}

// decimals is stored straight into maxDecimals, so it may lie outside the range the constructor
// allows.
struct NumberCase {
    int decimals;
    double x;
    const char* text;
};

} // namespace

// At d decimals, a nonzero magnitude below 0.5×10^-d is written in scientific form: at 4 decimals
// 0.00004 gives "4e-5" and 0.00006 rounds to "0.0001". Magnitudes of 1e15 and above are also
// scientific, while 999999999999999 stays grouped. Trailing zeros are dropped, so 9.999 at 2
// decimals gives "10".
TEST(ResultFormatterNumber, Table) {
    const NumberCase cases[] = {
        {8, 0, "0"},
        {8, -0.0, "0"},
        {2, -0.001, "0"},
        {2, 1234567.891, "1,234,567.89"},
        {0, -1234.5, "-1,235"},
        {8, 999999999999999, "999,999,999,999,999"},
        {8, 1e15, "1e15"},
        {4, 0.00004, "4e-5"},
        {4, 0.00006, "0.0001"},
        {0, 0.5, "1"},
        {0, -0.5, "-1"},
        {1, 0.25, "0.3"},
        // Half away from zero on the shortest decimal, not on the binary value.
        {2, 1.005, "1.01"},
        {2, 2.675, "2.68"},
        {2, -2.675, "-2.68"},
        {8, 123456789012.34567, "123,456,789,012.34567"},
        {2, 0.00001, "1e-5"},
        {12, 0.00001, "0.00001"},
        {6, 1.234567e-7, "1.234567e-7"},
        {10, 1.234567e-7, "0.0000001235"},
        {0, 3e-5, "3e-5"},
        {2, 9.999, "10"},
        {2, 999.999, "1,000"},
        {0, 999999.5, "1,000,000"},
        {8, 100, "100"},
        {8, 1000, "1,000"},
        {8, 12345.5, "12,345.5"},
        {8, -0.1, "-0.1"},
        {8, 0.1 + 0.2, "0.3"},
        {12, 0.1 + 0.2, "0.3"},
        {8, 1.0 / 3, "0.33333333"},
        {8, 0.0001, "0.0001"},
        // Unclamped fields: a negative count means no fraction, a huge one runs out of digits.
        {-3, 12.7, "13"},
        {40, 0.1, "0.1"},
        {INT_MAX, 2.5, "2.5"},
        {INT_MIN, 2.5, "3"},
    };
    for (const NumberCase& c : cases) {
        // Built at 0 and then overwritten, so the case's decimals bypass the constructor's clamp.
        ResultFormatter f = formatter(0);
        f.maxDecimals = c.decimals;
        EXPECT_EQ(f.number(c.x), minus(c.text)) << c.x << " at " << c.decimals;
    }
}

// Trailing zeros are dropped: at 12 decimals −π rounds to −3.141592653590, which prints the same
// as at 11.
TEST(ResultFormatterNumber, EveryDecimalsSetting) {
    const char* thirds[] = {"1",
                            "0.7",
                            "0.67",
                            "0.667",
                            "0.6667",
                            "0.66667",
                            "0.666667",
                            "0.6666667",
                            "0.66666667",
                            "0.666666667",
                            "0.6666666667",
                            "0.66666666667",
                            "0.666666666667"};
    const char* pis[] = {"-3",
                         "-3.1",
                         "-3.14",
                         "-3.142",
                         "-3.1416",
                         "-3.14159",
                         "-3.141593",
                         "-3.1415927",
                         "-3.14159265",
                         "-3.141592654",
                         "-3.1415926536",
                         "-3.14159265359",
                         "-3.14159265359"};
    // 0...12 is the full range the constructor accepts.
    for (int d = 0; d <= 12; ++d) {
        EXPECT_EQ(formatter(d).number(2.0 / 3), minus(thirds[d])) << d;
        EXPECT_EQ(formatter(d).number(-M_PI), minus(pis[d])) << d;
    }
}

// At 4 decimals the limit is 0.5×10^-4 = 5e-5; a value equal to it rounds up to one unit in the
// last place instead of switching to scientific form.
TEST(ResultFormatterNumber, SmallThresholdBoundary) {
    // Exactly 0.5 × 10^-4 is not below the limit, so it is rounded, not written in scientific form.
    EXPECT_EQ(formatter(4).number(0.00005), "0.0001");
    EXPECT_EQ(formatter(4).number(0.0000499), minus("4.99e-5"));
    // 5e-13 at 12 decimals: the limit itself.
    EXPECT_EQ(formatter(12).number(5e-13), "0.000000000001");
    EXPECT_EQ(formatter(12).number(4.9e-13), minus("4.9e-13"));
    // A huge unclamped decimals count never takes the scientific branch.
    ResultFormatter f = formatter(0);
    // With 400 places, 1e-300 must come out in full as "0.", 299 zeros and a 1.
    f.maxDecimals = 400;
    EXPECT_EQ(f.number(1e-300), QStringLiteral("0.") + QString(299, u'0') + u'1');
}

// NaN is spelled out; infinities use U+221E, with U+2212 before the negative one.
TEST(ResultFormatterNumber, NonFinite) {
    const ResultFormatter f = formatter(8);
    EXPECT_EQ(f.number(std::numeric_limits<double>::quiet_NaN()), "not a number");
    EXPECT_EQ(f.number(INFINITY), QString(QChar(0x221E)));
    EXPECT_EQ(f.number(-INFINITY), QStringLiteral(u"\u2212\u221E"));
}

// scientific() clamps its mantissa places to 1...6: 12 decimals gives 1.234568e20 and 0 gives
// 1.3e15. A tie that is exact in binary, such as 1.25e15, rounds half to even, giving 1.2e15. The
// subnormal 5e-324 shows its binary value to 6 places, not its shortest decimal form.
TEST(ResultFormatterNumber, Scientific) {
    const NumberCase cases[] = {
        {2, 1.5e15, "1.5e15"},
        {2, -2.0e20, "-2e20"},
        {6, 1.234567e-7, "1.234567e-7"},
        {0, 3.0e-5, "3e-5"},
        // The precision is limited to 1...6.
        {12, 1.23456789e20, "1.234568e20"},
        {0, 1.26e15, "1.3e15"},
        // Exact binary ties round half to even, as printf does.
        {1, 1.25e15, "1.2e15"},
        {1, 1.35e15, "1.4e15"},
        {8, 1e100, "1e100"},
        {8, 1e-100, "1e-100"},
        {8, 5e-324, "4.940656e-324"},
        {3, -1e-5, "-1e-5"},
        {2, 1e16, "1e16"},
    };
    for (const NumberCase& c : cases) {
        ResultFormatter f = formatter(0);
        f.maxDecimals = c.decimals;
        EXPECT_EQ(f.scientific(c.x), minus(c.text)) << c.x << " at " << c.decimals;
    }
    // number() sends 1.5e15 to the scientific form because it is at least 1e15.
    EXPECT_EQ(formatter(2).number(1.5e15), "1.5e15");
    // scientific() writes infinity as "inf", unlike number(), which writes ∞.
    EXPECT_EQ(formatter(2).scientific(INFINITY), "inf");
}

// Each count is clamped to 0...12 on its own: −3 gives 0, 40 gives 12, 13 gives 12 and −1 gives 0,
// while 5 is kept.
TEST(ResultFormatterNumber, InitClampsButFieldsDoNot) {
    const ResultFormatter f(-3, 40, 13, enUS, CalendarCtx{});
    EXPECT_EQ(f.maxDecimals, 0);
    EXPECT_EQ(f.currencyDecimals, 12);
    EXPECT_EQ(f.cryptoDecimals, 12);
    const ResultFormatter g(40, -1, 5, enUS, CalendarCtx{});
    EXPECT_EQ(g.maxDecimals, 12);
    EXPECT_EQ(g.currencyDecimals, 0);
    EXPECT_EQ(g.cryptoDecimals, 5);
}

// The written convention for quantity texts, style by style.
TEST(ResultFormatterQuantity, StyleConvention) {
    // Crypto decimals 4 make 0.123456789 BTC print as 0.1235; currency decimals 2 make 1234.5678
    // EUR print as 1,234.57.
    const ResultFormatter f(8, 2, 4, enUS, CalendarCtx{});
    struct Case {
        Quantity q;
        const char* text;
    };
    // When terms are set they are printed instead of the value, each with its own unit, so 5.25 ft
    // shows as "5 ft 3 in".
    Quantity feetInches = q(5.25, "ft");
    feetInches.terms = QList<Quantity::Term>{{5, Units::unit("ft")}, {3, Units::unit("in")}};
    Quantity negTerms = q(-1.5, "h");
    negTerms.terms = QList<Quantity::Term>{{-1, Units::unit("h")}, {-30, Units::unit("min")}};
    // BTC per day contains a currency but is not an amount of money, so it takes the general 8
    // decimals.
    const CompoundUnit perDay(QList<UnitPower>{{Units::unit("BTC"), 1}, {Units::unit("d"), -1}});
    // A value that cannot be shown in a style falls back: a non-integer in Hex prints in decimal,
    // a value too large for it prints in scientific form, and kg under Breakdown or a ft/in split
    // prints as a plain quantity. For a mixed split, 200 cm is 78.74015748 in; taking 6 ft (72 in)
    // leaves 6.74015748 in. Hms truncates 90.9 s to 00:01:30 and lets the hours pass 24.
    const Case cases[] = {
        {q(1250.5, "km"), "1,250.5 km"},
        {q(1, "h"), "1 hour"},
        {q(-1, "h"), "-1 hour"},
        {q(2, "h"), "2 hours"},
        {q(1.5, "h"), "1.5 hours"},
        {q(0.999999999, "h"), "1 hour"},
        {q(42), "42"},
        {feetInches, "5 ft 3 in"},
        {negTerms, "-1 hour -30 minutes"},
        // Money: currency decimals, no trailing zeros; crypto decimals for coins and sats.
        {q(204, "USD"), "204 USD"},
        {q(204.5, "USD"), "204.5 USD"},
        {q(1234.5678, "EUR"), "1,234.57 EUR"},
        {q(0.123456789, "BTC"), "0.1235 BTC"},
        {q(1.5, "sat"), "1.5 sats"},
        {q(1, "sat"), "1 sat"},
        // A compound unit with a currency is no amount of money: ordinary decimals.
        {Quantity(0.123456789, perDay), "0.12345679 BTC/d"},
        {q(0.25, nullptr, DisplayStyle::Percent), "25%"},
        {q(-0.125, nullptr, DisplayStyle::Percent), "-12.5%"},
        {q(2.5, nullptr, DisplayStyle::Factor), "2.5\u00D7"},
        {q(255, nullptr, DisplayStyle::Hex), "0xFF"},
        {q(-255, nullptr, DisplayStyle::Hex), "-0xFF"},
        {q(5, nullptr, DisplayStyle::Binary), "0b101"},
        {q(15, nullptr, DisplayStyle::Octal), "0o17"},
        {q(0, nullptr, DisplayStyle::Hex), "0x0"},
        {q(2.5, nullptr, DisplayStyle::Hex), "2.5"},
        {q(1.8446744073709552e19, nullptr, DisplayStyle::Hex), "1.844674e19"},
        {q(5400, "s", DisplayStyle::Hms), "01:30:00"},
        {q(90.9, "s", DisplayStyle::Hms), "00:01:30"},
        {q(93600, "s", DisplayStyle::Hms), "26:00:00"},
        {q(-90, "s", DisplayStyle::Hms), "-00:01:30"},
        {q(1.5, "h", DisplayStyle::Hms), "01:30:00"},
        {q(93784.5, "s", DisplayStyle::Breakdown), "1 day 2 hours 3 minutes 4.5 seconds"},
        {q(90, "s", DisplayStyle::Breakdown), "1 minute 30 seconds"},
        {q(7200, "s", DisplayStyle::Breakdown), "2 hours"},
        {q(0, "s", DisplayStyle::Breakdown), "0 seconds"},
        {q(-61, "s", DisplayStyle::Breakdown), "-1 minute 1 second"},
        {q(59.9999999999, "s", DisplayStyle::Breakdown), "1 minute"},
        {q(6.5, "ft", DisplayStyle::mixed({"ft", "in"})), "6 ft 6 in"},
        {q(200, "cm", DisplayStyle::mixed({"ft", "in"})), "6 ft 6.74015748 in"},
        {q(-6.5, "ft", DisplayStyle::mixed({"ft", "in"})), "-6 ft 6 in"},
        {q(6, "ft", DisplayStyle::mixed({"ft", "in"})), "6 ft"},
        {q(0, "ft", DisplayStyle::mixed({"ft", "in"})), "0 in"},
        {q(0.5, "ft", DisplayStyle::mixed({"ft", "in"})), "6 in"},
        {q(11.9999999999, "in", DisplayStyle::mixed({"ft", "in"})), "1 ft"},
        // The last part no finer than the amount in its own unit: 8 places of hours are 6 of minutes.
        {q(10.58333333, "h", DisplayStyle::mixed({"h", "min"})), "10 hours 35 minutes"},
        {q(0.999999999, "h", DisplayStyle::mixed({"h", "min"})), "1 hour"},
        {q(3, "kg", DisplayStyle::mixed({"ft", "in"})), "3 kg"},
        {q(1717502400, nullptr, DisplayStyle::Ungrouped), "1717502400"},
        {q(-1717502400.5, nullptr, DisplayStyle::Ungrouped), "-1717502400.5"},
        {q(3, "kg", DisplayStyle::Breakdown), "3 kg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.format(c.q), minus(c.text)) << c.text;
}

// Dates show the abbreviated weekday and the full month in the locale's order. The year is neither
// padded nor grouped, and an impossible day such as February 30 gives an empty string.
TEST(ResultFormatterValue, DatesInLocales) {
    const Value june4 = Value(std::in_place_type<CalendarDate>, CalendarDate{2024, 6, 4});
    EXPECT_EQ(formatter(8, enUS).format(june4), "Tue, June 4, 2024");
    EXPECT_EQ(formatter(8, enGB).format(june4), "Tue, 4 June 2024");
    EXPECT_EQ(formatter(8, deDE).format(june4), "Di., 4. Juni 2024");
    // The C locale writes dates and times as US English.
    EXPECT_EQ(formatter(8, QLocale::c()).format(june4), "Tue, June 4, 2024");
    // The year as written, without padding and without a group separator.
    EXPECT_EQ(formatter(8, enGB).format(Value(std::in_place_type<CalendarDate>, CalendarDate{5, 6, 4})),
              "Sat, 4 June 5");
    EXPECT_EQ(formatter(8, deDE).format(Value(std::in_place_type<CalendarDate>, CalendarDate{-44, 3, 15})),
              "Fr., 15. M\u00E4rz -44");
    EXPECT_EQ(formatter(8, enUS).format(Value(std::in_place_type<CalendarDate>, CalendarDate{12345, 6, 4})),
              "Mon, June 4, 12345");
    // A day the calendar cannot hold gives an empty text rather than a wrong one.
    EXPECT_EQ(formatter(8).format(Value(std::in_place_type<CalendarDate>, CalendarDate{2024, 2, 30})), "");
}

// The instant is shown in the calendar zone: 13:05 UTC becomes 14:05 in London, 15:05 in Berlin
// and 22:05 in Tokyo in June. The English month is abbreviated here, unlike for plain dates.
TEST(ResultFormatterValue, DateTimesInTheCalendarZone) {
    // 2024-06-04 13:05 UTC.
    const Value instant = Value(std::in_place_type<Instant>, Instant{1717506300});
    EXPECT_EQ(formatter(8, enUS).format(instant), "Tue, Jun 4, 2024, 1:05 PM");
    EXPECT_EQ(formatter(8, enGB, QTimeZone("Europe/London")).format(instant), "Tue, 4 Jun 2024, 14:05");
    EXPECT_EQ(formatter(8, deDE, QTimeZone("Europe/Berlin")).format(instant), "Di., 4. Juni 2024, 15:05");
    EXPECT_EQ(formatter(8, enUS, QTimeZone("Asia/Tokyo")).format(instant), "Tue, Jun 4, 2024, 10:05 PM");
}

// A ClockTime holds seconds since midnight and a day offset. Seconds are shown only when nonzero
// and are truncated, so 0.5 s prints as 12:00:00 AM. A nonzero offset adds a dayShift suffix.
TEST(ResultFormatterValue, Clocks) {
    struct Case {
        QLocale locale;
        ClockTime clock;
        const char* text;
    };
    const Case cases[] = {
        {enUS, {9 * 3600 + 30 * 60, 0}, "9:30 AM"},
        {enUS, {9 * 3600 + 30 * 60 + 15, 0}, "9:30:15 AM"},
        // A fraction of a second is cut off, not rounded.
        {enUS, {9 * 3600 + 30 * 60 + 15.9, 0}, "9:30:15 AM"},
        {enUS, {0.5, 0}, "12:00:00 AM"},
        {enUS, {23 * 3600 + 59 * 60, 1}, "11:59 PM (+1 day)"},
        {enUS, {12 * 3600, -2}, "12:00 PM (-2 days)"},
        {enGB, {9 * 3600 + 30 * 60, 0}, "09:30"},
        {enGB, {21 * 3600 + 30 * 60 + 15, 3}, "21:30:15 (+3 days)"},
        {deDE, {9 * 3600 + 30 * 60, 0}, "09:30"},
        {QLocale::c(), {9 * 3600 + 30 * 60, 0}, "9:30 AM"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatter(8, c.locale).format(Value(std::in_place_type<ClockTime>, c.clock)), minus(c.text))
            << c.text;
}

// The label is printed as stored, even "PST" in summer, and an empty label is left out. The day
// suffix comes from the stored offset, not from the zone: Tokyo reaches 05:00 of the next day
// here, yet an offset of 0 shows no suffix.
TEST(ResultFormatterValue, ZonedTimes) {
    // 2024-06-04 20:00 UTC is 13:00 in Los Angeles (summer time).
    const ZonedTime la{1717531200, QTimeZone("America/Los_Angeles"), QStringLiteral("PST"), 1};
    EXPECT_EQ(formatter(8, enUS).format(Value(std::in_place_type<ZonedTime>, la)), "1:00 PM PST (+1 day)");
    EXPECT_EQ(formatter(8, enGB).format(Value(std::in_place_type<ZonedTime>, la)), "13:00 PST (+1 day)");
    const ZonedTime berlin{1717531200, QTimeZone("Europe/Berlin"), QString(), -1};
    EXPECT_EQ(formatter(8, deDE).format(Value(std::in_place_type<ZonedTime>, berlin)),
              QStringLiteral(u"22:00 (\u22121 day)"));
    const ZonedTime tokyo{1717531200, QTimeZone("Asia/Tokyo"), QStringLiteral("Tokyo"), 0};
    EXPECT_EQ(formatter(8, enUS).format(Value(std::in_place_type<ZonedTime>, tokyo)), "5:00 AM Tokyo");
}

// A quantity inside a Value uses maxDecimals, so 2.345 km at 2 decimals becomes 2.35 km.
TEST(ResultFormatterValue, OtherCases) {
    const ResultFormatter f = formatter(2);
    EXPECT_EQ(f.format(Value(std::in_place_type<bool>, true)), "true");
    EXPECT_EQ(f.format(Value(std::in_place_type<bool>, false)), "false");
    EXPECT_EQ(f.format(Value(std::in_place_type<QString>, QStringLiteral("Tuesday"))), "Tuesday");
    EXPECT_EQ(f.format(Value(std::in_place_type<Quantity>, q(2.345, "km"))), "2.35 km");
    EXPECT_EQ(ResultFormatter::dayShift(1), " (+1 day)");
    EXPECT_EQ(ResultFormatter::dayShift(-2), QStringLiteral(u" (\u22122 days)"));
    // The day is singular only for a magnitude of 1. LLONG_MIN must print its full magnitude after
    // U+2212.
    EXPECT_EQ(ResultFormatter::dayShift(LLONG_MIN), QStringLiteral(u" (\u22129223372036854775808 days)"));
}
