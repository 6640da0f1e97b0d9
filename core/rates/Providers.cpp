/*
 * Turns the JSON answers of the rate services into fiat and coin tables. Both parseProvider and
 * CryptoProvider::parse read the top object and pick the parser by whether it holds a "data"
 * object. The chosen parser checks the base currency, reads each rate, keeps only plausible ones
 * and records when the data was made and when it was fetched. A malformed document, a wrong base,
 * a missing timestamp or a failed map check throws a RatesTable::ValidationError, while a single
 * bad rate is just skipped. readRate accepts a rate written as a JSON number or as a strict
 * decimal string.
 */
#include "core/rates/Providers.h"

#include "core/currency/Currencies.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <charconv>
#include <cmath>

namespace VexilCore {

namespace {

using Error = RatesTable::ValidationError;

// Source labels stored in each table, and the only base currency any parser accepts.
const QString kCoinbase = QStringLiteral("Coinbase");
const QString kCoinGecko = QStringLiteral("CoinGecko");
const QString kUSD = QStringLiteral("USD");

// Data times must be after 2001-09-09 (one billion seconds).
constexpr double kMinDataTime = 1'000'000'000.0;

// Bad JSON and a top level that is an array both throw the malformed error.
QJsonObject parseObject(const QByteArray& data) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) throw Error::malformed();
    return doc.object();
}

// The string member, or the fallback text when the member is absent or of another type.
QString stringOr(const QJsonObject& obj, const QString& key, const QString& fallback) {
    // The fallback text ends up in error messages, so an answer with no base currency reports "?".
    const QJsonValue v = obj.value(key);
    return v.isString() ? v.toString() : fallback;
}

// What a service plausibly sends: a fiat rate in units per US dollar, a coin's price in US dollars. A
// number beyond these is a fault of the answer, refused like a negative one, not a rate to convert with.
bool plausibleRate(double v) {
    // Fiat rates must lie in [1e-9, 1e12] units per dollar, and coin prices in [1e-12, 1e12]
    // dollars.
    return std::isfinite(v) && v >= 1e-9 && v <= 1e12;
}
bool plausibleCoinPrice(double v) {
    return std::isfinite(v) && v >= 1e-12 && v <= 1e12;
}

// The provider-side map check shared by both fiat shapes.
void checkFiatMap(const QMap<QString, double>& rates) {
    // The map must contain USD at 1 within 1e-9 and hold at least 20 currencies. A small or
    // inconsistent answer is refused as a whole rather than stored as a partial table.
    if (rates.isEmpty()) throw Error::badRates();
    auto usd = rates.constFind(kUSD);
    if (usd == rates.cend()) throw Error::badRates();
    if (!(std::abs(usd.value() - 1.0) < 1e-9)) throw Error::badRates();
    if (rates.size() < 20) throw Error::badRates();
}

// A decimal number as services write it: a sign, digits with a point, an exponent. Nothing else reads
// as one: no spaces, hexadecimal, "inf" or "nan".
std::optional<double> readNumberString(const QString& text) {
    // The bytes are UTF-8, so any character outside ASCII makes from_chars stop early and the
    // string is refused.
    const QByteArray bytes = text.toUtf8();
    const char* begin = bytes.constData();
    const char* const end = begin + bytes.size();
    // from_chars reads the rest of the grammar but takes no plus sign.
    if (end - begin > 1 && *begin == '+' && begin[1] != '-') ++begin;
    double value = 0;
    const auto [last, error] = std::from_chars(begin, end, value);
    // The whole string must be the number, which also catches embedded NULs; beyond the range of a
    // double either way is no rate at all, and neither are the infinity and NaN from_chars reads.
    if (error != std::errc() || last != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Only codes known to Currencies::codes() are read, and their rates may be strings. The answer
// carries no time of its own, so the fetch time stands in as the data time as well.
RatesTable parseCoinbaseFiat(const QJsonObject& data, double fetchedAt) {
    const QString base = stringOr(data, QStringLiteral("currency"), QStringLiteral("?"));
    if (base != kUSD) throw Error::wrongBase(base);
    const QJsonValue ratesValue = data.value(QStringLiteral("rates"));
    if (!ratesValue.isObject()) throw Error::badRates();
    const QJsonObject rates = ratesValue.toObject();
    QMap<QString, double> map;
    for (const QString& code : Currencies::codes()) {
        const auto it = rates.constFind(code);
        if (it == rates.constEnd()) continue;
        const auto rate = RatesProvider::readRate(it.value());
        if (rate && plausibleRate(*rate)) map.insert(code, *rate);
    }
    checkFiatMap(map);
    return RatesTable{kUSD, map, fetchedAt, fetchedAt, kCoinbase};
}

// This answer must report success, carry a data time later than kMinDataTime, and give rates as
// JSON numbers. Codes that are not currency codes, or that name a coin, are skipped.
RatesTable parseDailyFiat(const QJsonObject& top, double fetchedAt) {
    const QString result = stringOr(top, QStringLiteral("result"), QStringLiteral("missing"));
    if (result != u"success") throw Error::notSuccess(result);
    const QString base = stringOr(top, QStringLiteral("base_code"), QStringLiteral("?"));
    if (base != kUSD) throw Error::wrongBase(base);
    const QJsonValue time = top.value(QStringLiteral("time_last_update_unix"));
    if (!time.isDouble() || !(time.toDouble() > kMinDataTime)) throw Error::badTimestamp();
    const QJsonValue ratesValue = top.value(QStringLiteral("rates"));
    if (!ratesValue.isObject()) throw Error::badRates();
    const QJsonObject rates = ratesValue.toObject();
    const QSet<QString>& coins = Currencies::cryptoCodes();
    QMap<QString, double> map;
    for (auto it = rates.constBegin(); it != rates.constEnd(); ++it) {
        const QString code = it.key();
        if (!RatesTable::isCurrencyCode(code) || coins.contains(code)) continue;
        if (!it.value().isDouble()) continue;
        const double rate = it.value().toDouble();
        if (plausibleRate(rate)) map.insert(code, rate);
    }
    checkFiatMap(map);
    return RatesTable{kUSD, map, time.toDouble(), fetchedAt, RatesProvider::dailyLabel()};
}

// Rates here are coins per dollar, so the price is the reciprocal: a rate of 0.5 gives a price of
// 2 dollars. No minimum count is checked here; CryptoProvider::parse checks the table afterwards.
CryptoTable parseCoinbaseCrypto(const QJsonObject& data, double fetchedAt) {
    const QJsonValue currency = data.value(QStringLiteral("currency"));
    const QJsonValue ratesValue = data.value(QStringLiteral("rates"));
    if (!(currency.isString() && currency.toString() == kUSD) || !ratesValue.isObject())
        throw Error::wrongBase(currency.isString() ? currency.toString() : QStringLiteral("?"));
    const QJsonObject rates = ratesValue.toObject();
    QMap<QString, double> prices;
    for (const Currencies::Coin& coin : Currencies::crypto()) {
        const auto it = rates.constFind(coin.code);
        if (it == rates.constEnd()) continue;
        const auto rate = RatesProvider::readRate(it.value());
        if (rate && std::isfinite(*rate) && *rate > 0 && plausibleCoinPrice(1.0 / *rate))
            prices.insert(coin.code, 1.0 / *rate);
    }
    return CryptoTable{prices, fetchedAt, fetchedAt, kCoinbase};
}

// Prices are looked up by each coin's gecko id. A coin with a valid price but no usable update
// time is still priced; it just does not count towards the data time.
CryptoTable parseCoinGecko(const QJsonObject& top, double fetchedAt) {
    QMap<QString, double> prices;
    std::optional<double> earliest;
    std::optional<double> btcTime;
    for (const Currencies::Coin& coin : Currencies::crypto()) {
        const QJsonValue entryValue = top.value(coin.geckoId);
        if (!entryValue.isObject()) continue;
        const QJsonObject entry = entryValue.toObject();
        if (entry.isEmpty()) continue;
        const QJsonValue usd = entry.value(QStringLiteral("usd"));
        if (!usd.isDouble() || !plausibleCoinPrice(usd.toDouble())) continue;
        prices.insert(coin.code, usd.toDouble());
        const QJsonValue updated = entry.value(QStringLiteral("last_updated_at"));
        if (!updated.isDouble() || !(updated.toDouble() > kMinDataTime)) continue;
        const double time = updated.toDouble();
        if (!earliest || time < *earliest) earliest = time;
        if (coin.code == u"BTC") btcTime = time;
    }
    // BTC's update time is preferred; otherwise the earliest time of any coin is used. With no
    // time at all the table is refused, even when it holds prices.
    const std::optional<double> dataTime = btcTime ? btcTime : earliest;
    if (!dataTime) throw Error::badTimestamp();
    return CryptoTable{prices, *dataTime, fetchedAt, kCoinGecko};
}

} // namespace

namespace RatesProvider {

const QString& dailyLabel() {
    static const QString label = QStringLiteral("open.er-api.com");
    return label;
}

const QUrl& coinbaseURL() {
    static const QUrl url(QStringLiteral("https://api.coinbase.com/v2/exchange-rates?currency=USD"));
    return url;
}

// Strings must pass the strict decimal reading. Any other JSON type gives no rate.
std::optional<double> readRate(const QJsonValue& value) {
    if (value.isString()) return readNumberString(value.toString());
    if (value.isDouble()) return value.toDouble();
    return std::nullopt;
}

RatesTable parseProvider(const QByteArray& data, double fetchedAt) {
    const QJsonObject top = parseObject(data);
    const QJsonValue coinbaseData = top.value(QStringLiteral("data"));
    if (coinbaseData.isObject()) return parseCoinbaseFiat(coinbaseData.toObject(), fetchedAt);
    return parseDailyFiat(top, fetchedAt);
}

} // namespace RatesProvider

namespace CryptoProvider {

const QUrl& coinGeckoURL() {
    // Builds the id list once, comma-separated, in the order of Currencies::crypto().
    static const QUrl url = [] {
        QString ids;
        for (const Currencies::Coin& coin : Currencies::crypto()) {
            if (!ids.isEmpty()) ids += u',';
            ids += coin.geckoId;
        }
        return QUrl(QStringLiteral("https://api.coingecko.com/api/v3/simple/price?ids=") + ids +
                    QStringLiteral("&vs_currencies=usd&include_last_updated_at=true"));
    }();
    return url;
}

const QUrl& coinbaseURL() {
    static const QUrl url(QStringLiteral("https://api.coinbase.com/v2/exchange-rates?currency=USD"));
    return url;
}

CryptoTable parse(const QByteArray& data, double fetchedAt) {
    const QJsonObject top = parseObject(data);
    const QJsonValue coinbaseData = top.value(QStringLiteral("data"));
    CryptoTable table = coinbaseData.isObject() ? parseCoinbaseCrypto(coinbaseData.toObject(), fetchedAt)
                                                : parseCoinGecko(top, fetchedAt);
    // Both coin shapes end up here, so this validity check is the only one the Coinbase coin table
    // goes through.
    if (!table.isValid()) throw Error::badRates();
    return table;
}

} // namespace CryptoProvider

} // namespace VexilCore
