/*
 * Tests how fiat-rate and crypto-price responses are parsed into RatesTable and CryptoTable, and
 * which service addresses the providers and the fetcher use. The helpers in the anonymous
 * namespace build JSON bodies as raw bytes: a Coinbase-style data.currency/data.rates object, the
 * daily shape with result, base_code, time and rates, and CoinGecko coin objects. Because the
 * bodies are raw bytes, each case can change a single member, even to the wrong JSON type. The
 * parsers reject a body by throwing RatesTable::ValidationError, and errorOf turns that throw into
 * an optional so the table-driven cases can compare the exact error. Every parse gets kFetched as
 * its fetch time, and the tests then expect it as fetchedAt and, for Coinbase bodies, as the
 * provider time too.
 */
#include "core/rates/Providers.h"
#include "core/currency/Currencies.h"
#include "core/fetch/RatesFetcher.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cmath>
#include <optional>
#include <variant>

using namespace VexilCore;
using Error = RatesTable::ValidationError;

namespace {

// Fetch time handed to every parse. It is later than all the coin times used below, so an equality
// with it shows that the fetch time was used rather than a provider time.
constexpr double kFetched = 1'700'000'500.0;

// The first n ISO codes after USD as "CODE": rate members, USD first with `usd`.
QByteArray fiatMembers(int n, const QByteArray& usd, bool quoted) {
    // USD comes first and counts toward n, so n = 20 gives USD plus the next 19 codes from
    // Currencies::codes(). When quoted is set, only those other codes get quotes, and usd is
    // inserted as given, so callers pass "\"1\"" for a quoted USD. If the list holds fewer codes,
    // the loop ends early with fewer members.
    QByteArray out = "\"USD\":" + usd;
    int added = 1;
    for (const QString& code : Currencies::codes()) {
        if (added >= n) break;
        if (code == u"USD") continue;
        // Values count up from 2.5 (added = 1 gives 1.5 + 1), so every generated rate is positive
        // and distinct.
        const QByteArray value = QByteArray::number(1.5 + added);
        out += ",\"" + code.toLatin1() + "\":" + (quoted ? "\"" + value + "\"" : value);
        ++added;
    }
    return out;
}

// currency is spliced in as raw JSON, so a caller can pass a non-string such as 7.
QByteArray coinbase(const QByteArray& rateMembers, const QByteArray& currency = "\"USD\"") {
    return "{\"data\":{\"currency\":" + currency + ",\"rates\":{" + rateMembers + "}}}";
}

// Every argument is raw JSON text, which lets a case send the time as a string or the result as a
// number.
QByteArray daily(const QByteArray& rateMembers, const QByteArray& time = "1700000000",
                 const QByteArray& result = "\"success\"", const QByteArray& base = "\"USD\"") {
    return "{\"result\":" + result + ",\"base_code\":" + base + ",\"time_last_update_unix\":" + time +
           ",\"rates\":{" + rateMembers + "}}";
}

QByteArray gecko(const QByteArray& members) {
    return "{" + members + "}";
}

// A CoinGecko coin entry.
QByteArray coin(const char* id, const QByteArray& usd, const QByteArray& time = QByteArray()) {
    // With an empty time the entry has only a price, e.g. coin("tether", "1") gives
    // "tether":{"usd":1}.
    QByteArray out = QByteArray("\"") + id + "\":{\"usd\":" + usd;
    if (!time.isEmpty()) out += ",\"last_updated_at\":" + time;
    return out + "}";
}

// Bitcoin's time, 1700000100, is the latest of the five, so a table timed at it shows that BTC's
// time was preferred over the earliest one.
QByteArray fiveGeckoCoins() {
    return coin("bitcoin", "50000", "1700000100") + "," + coin("ethereum", "3000", "1700000050") + "," +
           coin("tether", "1", "1700000060") + "," + coin("solana", "150", "1700000070") + "," +
           coin("ripple", "0.5", "1700000080");
}

// Only ValidationError is caught. Any other exception escapes and fails the test, and a parse that
// returns normally yields nullopt, which the callers' ASSERT_TRUE reports.
template <class F> std::optional<Error> errorOf(F parse) {
    try {
        parse();
    } catch (const Error& e) {
        return e;
    }
    return std::nullopt;
}

} // namespace

TEST(Providers, FiatErrors) {
    struct Case {
        const char* what;
        QByteArray body;
        Error expected;
    };
    // The expected errors show the order of the checks. A body that is not an object is malformed.
    // A data member that is an object selects the Coinbase shape, and anything else is read as the
    // daily shape. In the daily shape, result is checked first, then base_code (absent gives "?"),
    // then the time (wrong base wins over time 0), then the rates. The time must be a JSON number
    // above 1000000000, at least 20 ISO codes must be read, and USD must lie within a tight band
    // around 1.
    const Case cases[] = {
        {"empty object", "{}", Error::notSuccess("missing")},
        {"array", "[1,2]", Error::malformed()},
        {"bare number", "42", Error::malformed()},
        {"empty body", "", Error::malformed()},
        {"truncated", "{\"result\":\"succ", Error::malformed()},
        {"trailing garbage", "{} x", Error::malformed()},
        // Qt refuses the whole document over one out-of-range number.
        {"out-of-range number", daily(fiatMembers(25, "1", false) + ",\"XYZ\":1e400"), Error::malformed()},
        {"coinbase wrong base", coinbase(fiatMembers(25, "1", true), "\"EUR\""), Error::wrongBase("EUR")},
        {"coinbase base not a string", coinbase(fiatMembers(25, "1", true), "7"), Error::wrongBase("?")},
        {"coinbase no rates", "{\"data\":{\"currency\":\"USD\"}}", Error::badRates()},
        {"coinbase rates not an object", "{\"data\":{\"currency\":\"USD\",\"rates\":[]}}", Error::badRates()},
        {"coins are not counted",
         coinbase(fiatMembers(19, "\"1\"", true) + ",\"BTC\":\"0.00002\",\"ETH\":\"0.0003\""),
         Error::badRates()},
        {"data not an object reads the daily shape", "{\"data\":5,\"result\":\"error\"}",
         Error::notSuccess("error")},
        {"result not a string", "{\"result\":5}", Error::notSuccess("missing")},
        {"daily wrong base before time", daily(fiatMembers(25, "1", false), "0", "\"success\"", "\"EUR\""),
         Error::wrongBase("EUR")},
        {"daily base missing", "{\"result\":\"success\"}", Error::wrongBase("?")},
        {"time exactly one billion", daily(fiatMembers(25, "1", false), "1000000000"), Error::badTimestamp()},
        {"time as a string", daily(fiatMembers(25, "1", false), "\"1700000000\""), Error::badTimestamp()},
        {"time missing", "{\"result\":\"success\",\"base_code\":\"USD\",\"rates\":{}}",
         Error::badTimestamp()},
        {"daily no rates",
         "{\"result\":\"success\",\"base_code\":\"USD\",\"time_last_update_unix\":1700000000}",
         Error::badRates()},
        {"daily USD too far from 1", daily(fiatMembers(25, "1.000000002", false)), Error::badRates()},
        {"daily 19 rates", daily(fiatMembers(19, "1", false)), Error::badRates()},
        {"daily no USD", daily("\"EUR\":0.9,\"GBP\":0.8"), Error::badRates()},
        {"daily empty rates", daily(""), Error::badRates()},
        {"daily numeric strings are no value", daily(fiatMembers(25, "1", true)), Error::badRates()},
    };
    // SCOPED_TRACE tags any failure with the case name, and the streamed description shows the
    // text of the error actually thrown.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // parseProvider takes both shapes and picks one from the body itself.
        const auto error = errorOf([&] { RatesProvider::parseProvider(c.body, kFetched); });
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(*error, c.expected) << error->description().toStdString();
    }
}

// The Coinbase shape carries no time of its own, so both providerTimestamp and fetchedAt come out
// as kFetched.
TEST(Providers, CoinbaseFiatTable) {
    // 20 ISO codes, USD as the string "1": just enough.
    const RatesTable t = RatesProvider::parseProvider(coinbase(fiatMembers(20, "\"1\"", true)), kFetched);
    EXPECT_EQ(t.base, u"USD");
    EXPECT_EQ(t.rates.size(), 20);
    EXPECT_EQ(t.rates.value(QStringLiteral("USD")), 1.0);
    EXPECT_EQ(t.providerTimestamp, kFetched);
    EXPECT_EQ(t.fetchedAt, kFetched);
    EXPECT_EQ(t.source, QStringLiteral("Coinbase"));

    // Bad single entries are skipped, the rest kept; names outside the ISO codes are not read.
    const QByteArray extra =
        ",\"EUR\":\" 0.92\",\"GBP\":\"0.8x\",\"JPY\":\"\",\"CHF\":\"9.2e-1\",\"CAD\":1.25,"
        "\"XAF\":\"0\",\"NZD\":\"-2\",\"SEK\":\"nan\",\"NOK\":\"inf\",\"DKK\":true,"
        "\"KID\":\"2\",\"BTC\":\"0.00002\"";
    const RatesTable u =
        RatesProvider::parseProvider(coinbase(fiatMembers(20, "\"1\"", true) + extra), kFetched);
    // "9.2e-1" reads to the same double as the literal 0.92, so an exact comparison holds.
    EXPECT_EQ(u.rates.value(QStringLiteral("CHF")), 0.92);
    EXPECT_EQ(u.rates.value(QStringLiteral("CAD")), 1.25);
    for (const char* skipped : {"EUR", "GBP", "JPY", "XAF", "NZD", "SEK", "NOK", "DKK", "KID", "BTC"})
        EXPECT_FALSE(u.rates.contains(QString::fromLatin1(skipped))) << skipped;
}

TEST(Providers, RateStringsReadInTheCLocale) {
    struct Case {
        QJsonValue value;
        std::optional<double> expected;
    };
    // readRate returns nullopt instead of throwing. A string is accepted only when it is an
    // optional sign, decimal digits with an optional point on either side, and an optional
    // exponent, with nothing before or after. The embedded NUL case has length 6, so the text
    // after the NUL must be consumed too. A value that over- or underflows a double is refused,
    // but signs are not filtered here: "-2" reads as -2, and parse drops it later.
    const Case cases[] = {
        {QStringLiteral("0.92"), 0.92},
        {QStringLiteral("+0.92"), 0.92},
        {QStringLiteral("9.2e-1"), 0.92},
        {QStringLiteral("1E3"), 1000.0},
        {QStringLiteral(".5"), 0.5},
        {QStringLiteral("5."), 5.0},
        {QStringLiteral("-2"), -2.0},
        {1.5, 1.5},
        // Decimal numbers only, within the range of a double.
        {QStringLiteral("0x1p-1"), std::nullopt},
        {QStringLiteral("0X10"), std::nullopt},
        {QStringLiteral("1e-400"), std::nullopt},
        {QStringLiteral("1e400"), std::nullopt},
        {QStringLiteral("infinity"), std::nullopt},
        {QStringLiteral("inf"), std::nullopt},
        {QStringLiteral("nan"), std::nullopt},
        {QStringLiteral("."), std::nullopt},
        {QStringLiteral("1e"), std::nullopt},
        {QStringLiteral("+-1"), std::nullopt},
        {QStringLiteral("1.5."), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral(" 0.92"), std::nullopt},
        {QStringLiteral("\t1"), std::nullopt},
        {QStringLiteral("0.92 "), std::nullopt},
        {QStringLiteral("0,92"), std::nullopt},
        {QString::fromUtf8("0.92\0"
                           "1",
                           6),
         std::nullopt},
        {QJsonValue(true), std::nullopt},
        {QJsonValue(QJsonValue::Null), std::nullopt},
    };
    for (const Case& c : cases) {
        // The trace prints the value through QVariant so that string and non-string cases share
        // one label.
        SCOPED_TRACE(c.value.toVariant().toString().toStdString());
        EXPECT_EQ(RatesProvider::readRate(c.value), c.expected);
    }
}

// A rate beyond what any service sends is dropped like a negative one; the ordinary ones are kept.
TEST(Providers, OnlyPlausibleRatesAndPricesAreKept) {
    struct Case {
        const char* text;
        std::optional<double> kept;
    };
    // A fiat rate is kept only within [1e-9, 1e12]. 1e-10 and 1.000001e12 fall just outside, and
    // the subnormal 1e-320 is dropped as well.
    const Case fiat[] = {
        {"0.92", 0.92}, {"1.25", 1.25}, {"1e-9", 1e-9},   {"1e12", 1e12},      {"150.5", 150.5},
        {"0x1p3", {}},  {"1e-320", {}}, {"1e-10", {}},    {"1.000001e12", {}}, {"-1", {}},
        {"0", {}},      {"nan", {}},    {"infinity", {}}, {"1e400", {}},
    };
    for (const Case& c : fiat) {
        SCOPED_TRACE(c.text);
        const QByteArray text(c.text);
        const RatesTable quoted = RatesProvider::parseProvider(
            coinbase(fiatMembers(20, "\"1\"", true) + ",\"CAD\":\"" + text + "\""), kFetched);
        EXPECT_EQ(quoted.rates.contains(QStringLiteral("CAD")), c.kept.has_value());
        // -1.0 as the default tells "absent" apart from any kept value, since every kept value is
        // positive.
        EXPECT_EQ(quoted.rates.value(QStringLiteral("CAD"), -1.0), c.kept.value_or(-1.0));
        // A JSON number where the text is one that JSON can hold.
        if (!QJsonDocument::fromJson("[" + text + "]").array().at(0).isDouble()) continue;
        const RatesTable number =
            RatesProvider::parseProvider(daily(fiatMembers(20, "1", false) + ",\"CAD\":" + text), kFetched);
        EXPECT_EQ(number.rates.contains(QStringLiteral("CAD")), c.kept.has_value());
    }

    // Coin prices in US dollars; Coinbase gives coins per dollar.
    const Case coins[] = {
        {"2", 0.5},   {"1e-12", 1e12}, {"1e12", 1e-12}, {"0x1p3", {}},
        {"1e13", {}}, {"1e-13", {}},   {"1e-320", {}},  {"-2", {}},
    };
    // Five usable coins already meet the minimum, so XRP's rate can be tested alone without
    // failing the table.
    const QByteArray fiveCoinbase =
        "\"BTC\":\"0.00002\",\"ETH\":\"0.0003\",\"SOL\":\"0.01\",\"DOGE\":\"10\",\"ADA\":\"2\"";
    for (const Case& c : coins) {
        SCOPED_TRACE(c.text);
        const CryptoTable t = CryptoProvider::parse(
            coinbase(fiveCoinbase + ",\"XRP\":\"" + QByteArray(c.text) + "\""), kFetched);
        EXPECT_EQ(t.pricesUSD.contains(QStringLiteral("XRP")), c.kept.has_value());
        // EXPECT_DOUBLE_EQ because the inverse of a decimal rate need not be exact.
        EXPECT_DOUBLE_EQ(t.pricesUSD.value(QStringLiteral("XRP"), -1.0), c.kept.value_or(-1.0));
    }
    // CoinGecko prices are already in dollars and are not inverted. They get the same [1e-12,
    // 1e12] bounds, so 2e12 is dropped.
    const Case geckoPrices[] = {{"0.5", 0.5}, {"1e-12", 1e-12}, {"1e12", 1e12}, {"1e-13", {}}, {"2e12", {}}};
    for (const Case& c : geckoPrices) {
        SCOPED_TRACE(c.text);
        // The five other coins and bitcoin's time keep the table valid whatever ripple's price is,
        // and ripple is stored under the code XRP.
        const CryptoTable t = CryptoProvider::parse(
            gecko(coin("bitcoin", "50000", "1700000100") + "," + coin("ethereum", "3000") + "," +
                  coin("tether", "1") + "," + coin("solana", "150") + "," + coin("cardano", "1") + "," +
                  coin("ripple", c.text)),
            kFetched);
        // An exact comparison holds here because a CoinGecko price goes through no arithmetic.
        EXPECT_EQ(t.pricesUSD.value(QStringLiteral("XRP"), -1.0), c.kept.value_or(-1.0));
    }
}

// Daily keys must be exactly three capital letters, so "usd", "EURO" and "E1R" are dropped. BTC
// and ETH are dropped too, as are zero, negative and string values. KID is kept.
TEST(Providers, DailyFiatTable) {
    const QByteArray members = fiatMembers(20, "1.0000000005", false) +
                               ",\"usd\":2,\"EURO\":2,\"BTC\":3,\"ETH\":3,\"KID\":1.3,\"ZZZ\":0,\"YYY\":-1,"
                               "\"XXX\":\"2\",\"E1R\":2";
    // 1000000001 is the smallest accepted time, one above the value FiatErrors rejects.
    const RatesTable t = RatesProvider::parseProvider(daily(members, "1000000001"), kFetched);
    EXPECT_EQ(t.rates.value(QStringLiteral("USD")), 1.0000000005); // stored unchanged
    EXPECT_EQ(t.rates.size(), 21);                                 // 20 + KID
    EXPECT_EQ(t.rates.value(QStringLiteral("KID")), 1.3);
    for (const char* dropped : {"usd", "EURO", "BTC", "ETH", "ZZZ", "YYY", "XXX", "E1R"})
        EXPECT_FALSE(t.rates.contains(QString::fromLatin1(dropped))) << dropped;
    EXPECT_EQ(t.providerTimestamp, 1000000001.0);
    EXPECT_EQ(t.fetchedAt, kFetched);
    EXPECT_EQ(t.source, RatesProvider::dailyLabel());
    // The daily shape supplies its own provider time, unlike Coinbase, whose provider time is the
    // fetch time.
    EXPECT_FALSE(t.ageIsFetchTime());
}

TEST(Providers, CryptoErrors) {
    struct Case {
        const char* what;
        QByteArray body;
        Error expected;
    };
    const QByteArray fourCoinbase = "\"BTC\":\"0.00002\",\"ETH\":\"0.0003\",\"SOL\":\"0.01\",\"DOGE\":\"10\"";
    // Either crypto shape needs five priced coins including BTC. For CoinGecko the time is checked
    // before the count, so "{}" and a body whose priced coins carry no time above 1000000000 both
    // give badTimestamp. A string time or a coin without a usable price contributes no time.
    const Case cases[] = {
        {"empty object", "{}", Error::badTimestamp()},
        {"array", "[]", Error::malformed()},
        {"bare string", "\"x\"", Error::malformed()},
        {"truncated", "{\"bitcoin\":{", Error::malformed()},
        {"coinbase wrong base", coinbase(fourCoinbase, "\"EUR\""), Error::wrongBase("EUR")},
        {"coinbase base missing", "{\"data\":{\"rates\":{}}}", Error::wrongBase("?")},
        {"coinbase rates missing", "{\"data\":{\"currency\":\"USD\"}}", Error::wrongBase("USD")},
        {"coinbase four coins", coinbase(fourCoinbase + ",\"BNB\":\"0\",\"XRP\":\"x\""), Error::badRates()},
        // A subnormal rate makes an infinite price, which fails the whole table.
        {"coinbase subnormal rate", coinbase(fourCoinbase + ",\"XRP\":\"1e-310\""), Error::badRates()},
        {"coinbase no BTC",
         coinbase("\"ETH\":\"1\",\"SOL\":\"1\",\"DOGE\":\"1\",\"XRP\":\"1\",\"ADA\":\"1\",\"TRX\":\"1\""),
         Error::badRates()},
        {"gecko four coins",
         gecko(coin("bitcoin", "50000", "1700000100") + "," + coin("ethereum", "3000", "1700000050") + "," +
               coin("tether", "1") + "," + coin("solana", "150")),
         Error::badRates()},
        {"gecko no BTC",
         gecko(coin("ethereum", "3000", "1700000050") + "," + coin("tether", "1") + "," +
               coin("solana", "150") + "," + coin("ripple", "1") + "," + coin("cardano", "1")),
         Error::badRates()},
        {"gecko no usable time",
         gecko(coin("bitcoin", "50000", "1000000000") + "," + coin("ethereum", "3000", "\"1700000000\"") +
               "," + coin("tether", "1") + "," + coin("solana", "150") + "," + coin("ripple", "1")),
         Error::badTimestamp()},
        // A time of a coin without a usable price does not count.
        {"time only on a skipped coin",
         gecko(coin("bitcoin", "0", "1700000100") + "," + coin("ethereum", "\"3000\"", "1700000100")),
         Error::badTimestamp()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Crypto bodies go through CryptoProvider::parse, which also picks between the Coinbase
        // and CoinGecko shapes itself.
        const auto error = errorOf([&] { CryptoProvider::parse(c.body, kFetched); });
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(*error, c.expected) << error->description().toStdString();
    }
}

// The provider time is BTC's time when BTC has one, else the earliest time among the priced coins.
// The entries cardano {} and tron 5 are skipped without an error, which leaves five prices.
TEST(Providers, CoinGeckoTimes) {
    // BTC without a time: the earliest of the others.
    const QByteArray noBtcTime = coin("bitcoin", "50000") + "," + coin("ethereum", "3000", "1700000050") +
                                 "," + coin("tether", "1", "1700000020") + "," + coin("solana", "150") + "," +
                                 coin("ripple", "0.5") + ",\"cardano\":{},\"tron\":5";
    const CryptoTable t = CryptoProvider::parse(gecko(noBtcTime), kFetched);
    // Tether's 1700000020 is earlier than ethereum's 1700000050, so it becomes the provider time.
    EXPECT_EQ(t.providerTimestamp, 1700000020.0);
    EXPECT_EQ(t.fetchedAt, kFetched);
    EXPECT_EQ(t.source, u"CoinGecko");
    EXPECT_EQ(t.pricesUSD.size(), 5);
    EXPECT_EQ(t.pricesUSD.value(QStringLiteral("BTC")), 50000.0);

    // BTC's time wins even when it is the latest.
    const CryptoTable u = CryptoProvider::parse(gecko(fiveGeckoCoins()), kFetched);
    EXPECT_EQ(u.providerTimestamp, 1700000100.0);

    // A coin priced at 0 brings neither a price nor its (earliest) time.
    const CryptoTable v =
        CryptoProvider::parse(gecko(fiveGeckoCoins() + "," + coin("cardano", "0", "1600000000")), kFetched);
    EXPECT_FALSE(v.pricesUSD.contains(QStringLiteral("ADA")));
    EXPECT_EQ(v.providerTimestamp, 1700000100.0);
}

// BTC 0.00002 inverts to 50000, and SOL's plain number 0.01 inverts to 100. ADA (leading space)
// and TRX (zero) are dropped, and EUR is not a coin, which leaves BTC, ETH, SOL, DOGE and XRP.
TEST(Providers, CoinbaseCryptoPricesAreInverted) {
    const QByteArray rates =
        "\"BTC\":\"0.00002\",\"ETH\":\"0.0004\",\"SOL\":0.01,\"DOGE\":\"10\",\"XRP\":\"2\","
        "\"ADA\":\" 1\",\"TRX\":\"0\",\"EUR\":\"0.9\"";
    const CryptoTable t = CryptoProvider::parse(coinbase(rates), kFetched);
    EXPECT_DOUBLE_EQ(t.pricesUSD.value(QStringLiteral("BTC")), 50000.0);
    EXPECT_DOUBLE_EQ(t.pricesUSD.value(QStringLiteral("SOL")), 100.0);
    EXPECT_EQ(t.pricesUSD.size(), 5);
    // A Coinbase body has no time, so the fetch time doubles as the provider time.
    EXPECT_EQ(t.providerTimestamp, kFetched);
    EXPECT_EQ(t.fetchedAt, kFetched);
    EXPECT_EQ(t.source, u"Coinbase");
}

TEST(Providers, Addresses) {
    // toEncoded is compared byte for byte, so the order of the coin ids and the unescaped commas
    // both matter.
    EXPECT_EQ(
        CryptoProvider::coinGeckoURL().toEncoded(),
        "https://api.coingecko.com/api/v3/simple/price?ids=bitcoin,ethereum,tether,binancecoin,solana,ripple,"
        "usd-coin,dogecoin,cardano,tron,avalanche-2,chainlink,polkadot,litecoin,bitcoin-cash,stellar,"
        "shiba-inu,the-open-network,cosmos,monero,ethereum-classic,uniswap"
        "&vs_currencies=usd&include_last_updated_at=true");
    EXPECT_EQ(RatesProvider::coinbaseURL().toEncoded(),
              "https://api.coinbase.com/v2/exchange-rates?currency=USD");
    // Rates and crypto prices share a single Coinbase address.
    EXPECT_EQ(CryptoProvider::coinbaseURL(), RatesProvider::coinbaseURL());
    const QUrl daily = URLSessionRatesFetcher::endpoint();
    EXPECT_EQ(daily.scheme(), u"https");
    // The daily source label equals the endpoint's host, so a table's source names the host it
    // came from.
    EXPECT_EQ(daily.host(), RatesProvider::dailyLabel());
    EXPECT_EQ(daily.path(), u"/v6/latest/USD");
    EXPECT_FALSE(daily.hasQuery());
}
