#include "tests/support/Sheets.h"

#include <gtest/gtest.h>

using Sheets::check;

// Lines a new user types, each of which once gave a wrong result with no warning; the prose
// that the parser tolerates around a value keeps its meaning.
TEST(EverydayLines, NoSilentlyWrongResult) {
    check({
        // A skipped word between a plain number and a unit target was dropped, and the number took
        // the target's unit (or was read as inches after "in").
        {"1 lightyear in km", "! Unknown unit 'lightyear'"},
        {"10 foo in km", "! Unknown unit 'foo'"},
        {"350 F to \u00B0C", "! Unknown unit 'F'"},
        {"5 bananas in kg", "! Unknown unit 'bananas'"},
        {"5 apples", "= 5"},
        {"12 kg (for the cake)", "= 12 kg"},
        {"3 apples + 2", "= 5"},
        {"5 kg flour in g", "= 5,000 g"},
        {"32 to km", "= 32 km"},
        {"5 apples in hex", "= 0x5"},
        {"3pm Narnia in Tokyo", "! Unknown place 'Narnia'"},
        // A group before "in" and a special target read "in" as inches.
        {"5 in hex", "= 0x5"},
        {"(2+3) in hex", "= 0x5"},
        {"(2+3) in binary", "= 0b101"},
        {"(2+3) in cm", "= 12.7 cm"},
        {"(2+3) in", "= 5 in"},
        // Unit names with a hyphen were split into a subtraction or an unknown name.
        {"1 watt-hour to J", "= 3,600 J"},
        {"1 pound-force to N", "= 4.44822162 N"},
        {"2 kilowatt-hours to MJ", "= 7.2 MJ"},
        {"2 pounds-force to N", "= 8.89644323 N"},
        {"1 kilogram-force to N", "= 9.80665 N"},
        {"5 kg-3", "= 2 kg"},
        {"10-3", "= 7"},
        {"1 watt - hour", "! Can't subtract power and time"},
        // Years before 1000 were padded with zeros.
        {"1 Jan 1000 - 1 year", "= Tue, January 1, 999"},
        {"1 Jan 1000 at 3pm - 1 year", "= Tue, Jan 1, 999, 3:00 PM"},
    });
}

// Words and fractions of everyday lines that were read as something else and gave a value with no hint;
// beside them the readings that stay as they are.
TEST(EverydayLines, PercentWordsSummaryWordsAndFractionsKeepTheirMeaning) {
    check({
        // "percent", "per cent" and "pct" after a number are the sign "%".
        {"5 percent of 200", "= 10"},
        {"20 percent off 80", "= 64"},
        {"10 pct of 50", "= 5"},
        {"15 percent", "= 0.15"},
        {"5 per cent of 200", "= 10"},
        {"200 + 10 percent", "= 200.1"},
        {"200 + 10%", "= 200.1"},
        {"5 kg percent", "! % applies to plain numbers"},
        {"100 + 15%", "= 100.15"},
        {"0.5 to percent", "= 50%"},
        {"50 as percent", "= 5,000%"},
        {"20 is what percent of 80", "= 25%"},
        {"5 apples", "= 5"},
        {"3 apples + 2", "= 5"},
        {"$100 / 4 people", "= 25 USD"},
        // A summary word before an operator or a number is not prose to skip.
        {"", ""},
        {"$100", "= 100 USD"},
        {"$50", "= 50 USD"},
        {"total", "= 150 USD"},
        {"total * 12", "! Unexpected '*'"},
        {"total x 12", "! Unexpected 'x'"},
        {"monthly total x 12", "! Unexpected 'x'"},
        {"average x 2", "! Unexpected 'x'"},
        {"sum x 2", "! Unexpected 'x'"},
        {"total 12", "! Missing operator before number"},
        {"", ""},
        // Two numbers joined by a tight "/" before a unit are one fraction with that unit.
        {"1/2 cup", "= 0.5 cups"},
        {"(1/2) cup", "= 0.5 cups"},
        {"1/2cup", "= 0.5 cups"},
        {"2/3 cup * 3", "= 2 cups"},
        {"3/4 tsp in ml", "= 3.6966912 mL"},
        {"1/2 kg + 200 g", "= 0.7 kg"},
        {"1 / 2 cup", "= 0.5 1/cup"},
        {"10 km / 2 h", "= 5 km/h"},
        {"350 km / 90 km/h", "= 3.88888889 hours"},
        {"3/4/2025", "= Tue, March 4, 2025"},
        {"1/2", "= 0.5"},
        // A skipped word that ends a group before a conversion stands where a unit was expected.
        {"(5 foo) in km", "! Unknown unit 'foo'"},
        {"(5 bananas) to kg", "! Unknown unit 'bananas'"},
        {"10 foo in km", "! Unknown unit 'foo'"},
        {"(5 apples)", "= 5"},
        {"(2+3) in cm", "= 12.7 cm"},
    });
}

// Lines that showed a number, unit or kind other than the one typed, as if it were right; beside
// them the readings of the same words that stay as they are.
TEST(EverydayLines, WhatIsTypedIsWhatIsRead) {
    check({
        // A capital prefix with a lower-case b is bits; every other spelling is bytes.
        {"100 Mb/s in MB/s", "= 12.5 MB/s"},
        {"1 Gb in MB", "= 125 MB"},
        {"1 Kb in bit", "= 1,000 bit"},
        {"1 Tb in GB", "= 125 GB"},
        {"1 MB in Mb", "= 8 Mbit"},
        {"500 mb in kb", "= 500,000 kB"},
        {"1 gb in MB", "= 1,000 MB"},
        {"1 KB in B", "= 1,000 B"},
        {"1 MB in kB", "= 1,000 kB"},
        // A duration "from" a date moves that date.
        {"2 weeks from today", "= Tue, June 18, 2024"},
        {"3 days from tomorrow", "= Sat, June 8, 2024"},
        {"10 days from Jan 1 2025", "= Sat, January 11, 2025"},
        {"1 week from next Monday", "= Mon, June 17, 2024"},
        {"5 km from today", "= 5 km"},
        {"2 weeks from now", "= Tue, June 18, 2024"},
        {"2 weeks after today", "= Tue, June 18, 2024"},
        {"3 days after today", "= Fri, June 7, 2024"},
        // A constant after a complete value is a missing operator.
        {"5 pi", "! Missing operator before 'pi'"},
        {"2 pi", "! Missing operator before 'pi'"},
        {"3 tau", "! Missing operator before 'tau'"},
        {"2 e", "! Missing operator before 'e'"},
        {"5 pi 2", "! Missing operator before 'pi'"},
        {"5 ans", "! Missing operator before 'ans'"},
        {"5 E", "= 5"},
        {"3pm today", "= 3:00 PM"},
        {"$40 today", "= 40 USD"},
        {"2 * pi", "= 6.28318531"},
        {"5 apples", "= 5"},
        {"$12 for lunch today", "= 12 USD"},
        {"$100 / 4 people", "= 25 USD"},
        {"100 + 15%", "= 100.15"},
        // "compound interest" compounds yearly.
        {"compound interest on $10,000 at 5% for 3 years", "= 1,576.25 USD"},
        {"interest on $10,000 at 5% for 3 years", "= 1,500 USD"},
        {"compound interest on $1,000 at 12% for 1 year compounded monthly", "= 126.83 USD"},
        {"interest on $1,000 at 12% for 1 year compounded monthly", "= 126.83 USD"},
        // "on top of" adds, as "added to" does.
        {"8% on top of $50", "= 54 USD"},
        {"8% added to $50", "= 54 USD"},
        {"8% of $50", "= 4 USD"},
        {"$80 + 15%", "= 80.15 USD"},
        {"$80 * 115%", "= 92 USD"},
        // A name of several words may start with "line"; "line" alone is no name.
        {"line item = 5", "= 5"},
        {"line item * 2", "= 10"},
        {"line = 5", "! 'line' is a reserved word"},
        // Weekday through weekday counts the days, into the next week when the second comes first.
        {"Monday through Friday", "= 5 days"},
        {"Friday through Monday", "= 4 days"},
        {"Sunday through Monday", "= 2 days"},
        {"June 10 2024 through Friday", "= 5 days"},
        {"3 June 2024 through 7 June 2024", "= 5 days"},
        // Rounding past a double's digits keeps the value.
        {"1e300 to 20 dp", "= 1e300"},
        {"3.14159 to 400 dp", "= 3.14159"},
        {"1e306 to nearest 0.0001", "= 1e306"},
        {"1e306 rounded to nearest 0.0001", "= 1e306"},
        {"3.14159 to 2 dp", "= 3.14"},
    });
}

// A rate written with a tight "/" after a number, money paid in every period, and the bit rates and
// fuel economy of everyday lines gave a number that looked right in the wrong kind or size; beside
// them the readings that stay as they are.
TEST(EverydayLines, RatesDepositsAndBitRatesReadAsTyped) {
    check({
        // Unit words joined by "/" or "*" with no blank either side are the number's one unit.
        {"420 km / 110 km/h", "= 3.81818182 hours"},
        {"100 km / 50 km/h", "= 2 hours"},
        {"420 km / 110 km/h in minutes", "= 229.09090909 minutes"},
        {"1 TB / 50 MB/s in hours", "= 5.55555556 hours"},
        {"4.7 GB / 12.5 MB/s", "= 376 seconds"},
        {"12 g / 58.44 g/L", "= 0.20533881 L"},
        {"350 km / 90 km/h", "= 3.88888889 hours"},
        {"1 kg / 2 kg*m/s^2", "= 0.5 s\u00B2/m"},
        {"10 km / 2 h", "= 5 km/h"},
        {"420 km / 110 km / h", "= 3.81818182 1/h"},
        {"1/2 cup", "= 0.5 cups"},
        {"1 / 2 cup", "= 0.5 1/cup"},
        {"2 h * 110 km/h", "= 220 km"},
        {"9.81 m/s^2 * 2 s", "= 19.62 m/s"},
        {"10 km/2 h", "= 5 km/h"},
        {"$5/kg", "= 5 USD/kg"},
        {"3/4/2025", "= Tue, March 4, 2025"},
        // Money per a unit of time grows as deposits at the end of every period.
        {"$250 per month for 20 years at 7%", "= 130,231.66 USD"},
        {"$250/mo for 20 years at 7%", "= 130,231.66 USD"},
        {"$3,000 per year for 20 years at 7%", "= 122,986.48 USD"},
        {"$250 per month after 20 years at 0%", "= 60,000 USD"},
        {"growth of $250 per month over 20 years at 7%", "= 130,231.66 USD"},
        {"$250 for 20 years at 7%", "= 967.42 USD"},
        {"$5,000 after 10 years at 4%", "= 7,401.22 USD"},
        // Bit rates and miles per gallon are units.
        {"50 Mbps", "= 50 Mbps"},
        {"100 Mbps in MB/s", "= 12.5 MB/s"},
        {"4 GB / 100 Mbps", "= 320 seconds"},
        {"1 Gbps in Mbps", "= 1,000 Mbps"},
        {"56 kbps in bps", "= 56,000 bps"},
        {"300 mi / 30 mpg", "= 10 gal"},
        {"30 mpg in km/l", "= 12.75431122 km/L"},
        {"60 mph in km/h", "= 96.56064 km/h"},
        // Prose, answers after a failed line and summary words keep their meaning.
        {"100 + 15%", "= 100.15"},
        {"5 apples", "= 5"},
        {"6 km", "= 6 km"},
        {"1/0", "! Division by zero"},
        {"ans * 2", "= 12 km"},
        {"", ""},
        {"$100", "= 100 USD"},
        {"$50", "= 50 USD"},
        {"total", "= 150 USD"},
        {"", ""},
        // A variable after the "/" keeps its value.
        {"h = 2", "= 2"},
        {"100 km/h", "= 50 km"},
    });
}

// "squared" after a rate glued by "/", "in hours and minutes" after a product with a bare number,
// a mixed result typed back and a product of two rates read wrongly once their units were glued
// to the number; beside them the readings that stay as they are.
TEST(EverydayLines, PowersMixedTargetsAndRatesAfterGluedUnits) {
    check({
        // After glued unit terms "squared" and "cubed" raise the last term, as ^2 and ^3 do.
        {"9.81 m/s squared", "= 9.81 m/s\u00B2"},
        {"5 m/s squared", "= 5 m/s\u00B2"},
        {"2 m/s squared * 3 s", "= 6 m/s"},
        {"9.81 m/s cubed", "= 9.81 m/s\u00B3"},
        {"9.81 m/s squared in ft/s^2", "= 32.18503937 ft/s\u00B2"},
        {"2 kg*m/s squared", "= 2 kg\u00B7m/s\u00B2"},
        {"3 m squared", "= 9 m\u00B2"},
        {"4 ft squared", "= 16 ft\u00B2"},
        {"2 m cubed", "= 8 m\u00B3"},
        {"3 squared", "= 9"},
        {"5 m / s squared", "= 5 m/s\u00B2"},
        {"10 m/s^2", "= 10 m/s\u00B2"},
        {"(3 m/s) squared", "= 9 m\u00B2/s\u00B2"},
        // A pair of units of one kind after "in" is a target, so the number before it is no inch.
        {"2 h * 3 in hours and minutes", "= 6 hours"},
        {"125 min * 2 in hours and minutes", "= 4 hours 10 minutes"},
        {"7h 25min * 7 in hours and minutes", "= 51 hours 55 minutes"},
        {"2 h * 3 in h and min", "= 6 hours"},
        {"10 ft / 3 in feet and inches", "= 3 ft 4 in"},
        {"(7h 25min * 7) in hours and minutes", "= 51 hours 55 minutes"},
        {"2 h * 3 in hours", "= 6 hours"},
        {"2 h * 3 in hours and kg", "! Unexpected 'hours'"},
        {"3 in", "= 3 in"},
        {"3 in to cm", "= 7.62 cm"},
        {"2 in * 3", "= 6 in"},
        {"5 ft 3 in", "= 5 ft 3 in"},
        // The last part of a mixed result is no finer than the amount in its own unit.
        {"10.58333333 hours in hours and minutes", "= 10 hours 35 minutes"},
        {"-10.58333333 hours in hours and minutes", "= \u221210 hours 35 minutes"},
        {"5.29166667 ft in feet and inches", "= 5 ft 3.5 in"},
        {"2 m to ft and in", "= 6 ft 6.740157 in"},
        {"12.5 hours in hours and minutes", "= 12 hours 30 minutes"},
        {"1.23456789 km in km and m", "= 1 km 234.56789 m"},
        {"100 in in ft and in", "= 8 ft 4 in"},
        // In a product a unit cancels the same unit in the other side's denominator first.
        {"$20/h * 40 h/week", "= 800 USD/wk"},
        {"$15/h * 8 h/day", "= 120 USD/d"},
        {"50 km/h * 2 h/day", "= 100 km/d"},
        {"3 kWh/day * $0.30/kWh", "= 0.9 USD/d"},
        {"1,000 kWh/yr * $0.15/kWh", "= 150 USD/yr"},
        {"2 kWh/h * 3 h", "= 6 kWh"},
        {"$20/h / 2 wk/h", "= 10 USD/wk"},
        {"40 h/week * $20/h", "= 800 USD/wk"},
        {"$20/h * 40 h", "= 800 USD"},
        {"60 km/h * 3 h", "= 180 km"},
        {"5 L/min * 10 min", "= 50 L"},
        {"$4/kg * 2.5 kg", "= 10 USD"},
        {"2 m * 30 cm", "= 0.6 m\u00B2"},
        {"60 mph * 2 h", "= 120 mi"},
        // Kept on purpose.
        {"100 + 15%", "= 100.15"},
        {"2000 W / 230 V", "= 8.69565217 W"},
        {"5 NM", "= 5 nm"},
    });
}
