/*
 * Turns a library index (its sheets, folders and selection) into pretty-printed JSON and reads it
 * back in two ways. decode is strict: a field of the wrong type rejects the whole file, while
 * sheets with a non-UUID or repeated id are only skipped. salvage reads what decode would reject:
 * TolerantReader parses as long as the JSON stays well formed, and salvage keeps each sheet with a
 * valid, unseen id, leaving unreadable fields at their defaults. isSheetId guards the sheets on
 * both paths, and the ids newId makes pass it.
 */
#include "ui/storage/PageIndex.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringDecoder>
#include <QUuid>

namespace VexilUI::PageIndex {

namespace {

// Thrown by the field readers and by decode's own checks; decode catches it and turns any type
// mismatch into nullopt.
struct DecodeError {};

// A missing key reads as undefined, so it fails the isString test just as any non-string value
// does.
QString requiredString(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    if (!v.isString()) throw DecodeError{};
    return v.toString();
}

// Missing and null both mean absent; any other value that is not a string rejects the whole index.
std::optional<QString> optionalString(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isString()) throw DecodeError{};
    return v.toString();
}

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Reads JSON as far as it makes sense and keeps every value finished before that point: an object or an
// array cut short keeps the members it completed, a string, number or word cut short is dropped; a byte
// that is no UTF-8 costs only the letter it was (U+FFFD). Where the strict reader succeeds, this one reads
// the same.
class TolerantReader {
public:
    explicit TolerantReader(QByteArrayView bytes) : m_bytes(bytes) {
        if (m_bytes.startsWith("\xEF\xBB\xBF")) m_at = 3; // a byte-order mark
    }

    // Returns nullopt for a value that is cut short or malformed, and sets m_stopped so each
    // enclosing object and array returns what it has so far. Past kMaxDepth levels of nesting it
    // stops instead of going deeper. A byte that opens no other kind of value is tried as a
    // number.
    std::optional<QJsonValue> value(int depth = 0) {
        skipSpace();
        if (m_at >= m_bytes.size() || depth > kMaxDepth) return stop();
        switch (m_bytes[m_at]) {
        case '{':
            return object(depth);
        case '[':
            return array(depth);
        case '"':
            if (auto text = string(false)) return QJsonValue(*text);
            return std::nullopt;
        case 't':
            return word("true", QJsonValue(true));
        case 'f':
            return word("false", QJsonValue(false));
        case 'n':
            return word("null", QJsonValue(QJsonValue::Null));
        default:
            return number();
        }
    }

private:
    // As deep as the strict reader goes.
    static constexpr int kMaxDepth = 1024;

    // m_stopped is never cleared, so the reader takes nothing after its first fault.
    std::nullopt_t stop() {
        m_stopped = true;
        return std::nullopt;
    }

    // Bounds-checked, so callers can test the byte at the end of the input without checking the
    // size first.
    bool at(char c) const { return m_at < m_bytes.size() && m_bytes[m_at] == c; }

    void skipSpace() {
        while (at(' ') || at('\t') || at('\n') || at('\r'))
            ++m_at;
    }

    // Past an opening mark; true when its closing mark follows at once.
    bool opensEmpty(char close) {
        ++m_at;
        skipSpace();
        if (!at(close)) return false;
        ++m_at;
        return true;
    }

    // After a member or an item: true when another follows; the closing mark, or anything else, ends it.
    bool another(char close) {
        // Example: in "[1 x]", the byte after 1 is neither ',' nor ']', so the reader stops and
        // the array keeps [1].
        skipSpace();
        if (at(',')) {
            ++m_at;
            return true;
        }
        if (at(close))
            ++m_at;
        else
            stop();
        return false;
    }

    QJsonValue object(int depth) {
        QJsonObject members;
        if (opensEmpty('}')) return members;
        do {
            skipSpace();
            // A key that does not begin with a quote stops the reader; the nullopt_t from stop()
            // converts to an empty optional, and the object returns the members it has so far.
            const std::optional<QString> key = at('"') ? string(true) : stop();
            skipSpace();
            if (!key || !at(':')) {
                stop();
                return members;
            }
            ++m_at;
            // A member cut short is kept as far as it goes.
            if (const std::optional<QJsonValue> member = value(depth + 1)) members.insert(*key, *member);
            // Once a member has stopped the reader, the object ends here and does not look for a
            // comma.
            if (m_stopped) return members;
        } while (another('}'));
        return members;
    }

    QJsonValue array(int depth) {
        QJsonArray items;
        if (opensEmpty(']')) return items;
        do {
            if (const std::optional<QJsonValue> item = value(depth + 1)) items.append(*item);
            if (m_stopped) return items;
        } while (another(']'));
        return items;
    }

    // key tells object keys from values: only a value keeps the leading U+FEFF strip, so a key
    // keeps that character.
    std::optional<QString> string(bool key) {
        ++m_at;
        QString text;
        // Plain bytes are decoded a run at a time, up to the next quote or escape; a byte-order mark in
        // them is a letter like any other, except where the strict reader drops it: at the start of a
        // value written without escapes.
        qsizetype run = m_at;
        bool plain = true;
        // Stateless keeps no bytes between runs, so a UTF-8 sequence cut off by a quote or
        // backslash becomes U+FFFD and does not merge with the next run; ConvertInitialBom keeps a
        // leading U+FEFF as a character rather than dropping it.
        QStringDecoder utf8(QStringDecoder::Utf8,
                            QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        const auto takeRun = [&] { text += utf8.decode(m_bytes.sliced(run, m_at - run)); };
        while (m_at < m_bytes.size()) {
            const char c = m_bytes[m_at];
            if (c != '"' && c != '\\') {
                ++m_at;
                continue;
            }
            takeRun();
            ++m_at;
            if (c == '"') {
                if (plain && !key && text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
                return text;
            }
            plain = false;
            // A backslash at the very end leaves the loop and stops, so the cut string is dropped.
            if (m_at >= m_bytes.size()) break;
            const char escaped = m_bytes[m_at++];
            if (const qsizetype named = QByteArrayView("bfnrt").indexOf(escaped); named >= 0) {
                text.append(QLatin1Char("\b\f\n\r\t"[named]));
            } else if (escaped == 'u') {
                if (m_at + 4 > m_bytes.size() ||
                    !std::all_of(m_bytes.begin() + m_at, m_bytes.begin() + m_at + 4,
                                 [](char d) { return isHexDigit(QLatin1Char(d)); }))
                    return stop();
                // Four hex digits give at most 0xFFFF, which fits in char16_t.
                text.append(QChar(char16_t(m_bytes.sliced(m_at, 4).toUInt(nullptr, 16))));
                m_at += 4;
            } else {
                // As the strict reader does: any other byte stands for itself ("\"", "\\", "\/").
                text.append(QLatin1Char(escaped));
            }
            run = m_at;
        }
        // The input ended before a closing quote, so the string was cut and is dropped.
        return stop();
    }

    std::optional<QJsonValue> word(QByteArrayView spelled, const QJsonValue& meaning) {
        // Example: "tru" at the end of the input fails this prefix test and stops, so the word is
        // dropped.
        if (!m_bytes.sliced(m_at).startsWith(spelled)) return stop();
        m_at += spelled.size();
        return meaning;
    }

    std::optional<QJsonValue> number() {
        const qsizetype from = m_at;
        const auto inNumber = [](char c) {
            return (c >= '0' && c <= '9') || QByteArrayView("+-.eE").contains(c);
        };
        while (m_at < m_bytes.size() && inNumber(m_bytes[m_at]))
            ++m_at;
        // A number that runs to the end may have been cut.
        if (m_at == from || m_at >= m_bytes.size()) return stop();
        bool read = false;
        const double number = m_bytes.sliced(from, m_at - from).toByteArray().toDouble(&read);
        if (!read) return stop();
        return QJsonValue(number);
    }

    QByteArrayView m_bytes;
    qsizetype m_at = 0;
    bool m_stopped = false;
};

} // namespace

// Upper case without braces: the form isSheetId accepts.
QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool isSheetId(const QString& id) {
    // Only the 36-character 8-4-4-4-12 form passes, with hex digits of either case; a braced UUID
    // fails on its length.
    if (id.size() != 36) return false;
    for (qsizetype i = 0; i < id.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? id[i] != u'-' : !isHexDigit(id[i])) return false;
    }
    return true;
}

// The groups array is written even when index.groups is absent, so decoding the result gives an
// empty list, not nullopt.
QByteArray encode(const Index& index) {
    QJsonArray pages;
    for (const Page& p : index.pages) {
        QJsonObject o;
        o.insert(QStringLiteral("id"), p.id);
        o.insert(QStringLiteral("name"), p.name);
        // An absent optional field leaves out its key, which decode reads back as absent.
        if (p.color) o.insert(QStringLiteral("color"), *p.color);
        o.insert(QStringLiteral("created"), p.created);
        if (p.group) o.insert(QStringLiteral("group"), *p.group);
        o.insert(QStringLiteral("pinned"), p.pinned);
        pages.append(o);
    }
    QJsonArray groups;
    if (index.groups) {
        for (const Group& g : *index.groups) {
            QJsonObject o;
            o.insert(QStringLiteral("id"), g.id);
            o.insert(QStringLiteral("name"), g.name);
            o.insert(QStringLiteral("collapsed"), g.collapsed);
            groups.append(o);
        }
    }
    // QJsonObject keeps its keys sorted, which gives the alphabetical order of the file.
    QJsonObject root;
    root.insert(QStringLiteral("pages"), pages);
    root.insert(QStringLiteral("groups"), groups);
    if (index.selected) root.insert(QStringLiteral("selected"), *index.selected);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<Index> decode(const QByteArray& bytes) {
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    // Bytes that fail to parse, or whose root is not an object, are rejected here.
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject root = doc.object();
    // The accessors of QJsonValue are lenient (a string reads as 0, a number as false), so every
    // type is checked by hand.
    try {
        const QJsonValue pagesValue = root.value(QStringLiteral("pages"));
        if (!pagesValue.isArray()) throw DecodeError{};
        Index index;
        QSet<QString> seen;
        for (const QJsonValue& v : pagesValue.toArray()) {
            if (!v.isObject()) throw DecodeError{};
            const QJsonObject o = v.toObject();
            Page p;
            p.id = requiredString(o, QStringLiteral("id"));
            p.name = requiredString(o, QStringLiteral("name"));
            p.color = optionalString(o, QStringLiteral("color"));
            const QJsonValue created = o.value(QStringLiteral("created"));
            // created is required and must be a number; a sheet without it rejects the whole
            // index.
            if (!created.isDouble()) throw DecodeError{};
            p.created = created.toDouble();
            p.group = optionalString(o, QStringLiteral("group"));
            const QJsonValue pinned = o.value(QStringLiteral("pinned"));
            // A missing or null pinned leaves it false; any other value that is not a bool rejects
            // the index.
            if (pinned.isBool())
                p.pinned = pinned.toBool();
            else if (!pinned.isUndefined() && !pinned.isNull())
                throw DecodeError{};
            // Every field is type-checked before this id test, so a badly typed field rejects the
            // index even on a sheet that would be skipped. Of two sheets with the same id, only
            // the first is kept.
            if (!isSheetId(p.id) || seen.contains(p.id)) continue;
            seen.insert(p.id);
            index.pages.append(p);
        }
        index.selected = optionalString(root, QStringLiteral("selected"));
        const QJsonValue groupsValue = root.value(QStringLiteral("groups"));
        // A missing or null groups leaves index.groups nullopt; an array, even an empty one, makes
        // it present.
        if (!groupsValue.isUndefined() && !groupsValue.isNull()) {
            if (!groupsValue.isArray()) throw DecodeError{};
            QList<Group> groups;
            for (const QJsonValue& v : groupsValue.toArray()) {
                if (!v.isObject()) throw DecodeError{};
                const QJsonObject o = v.toObject();
                Group g;
                g.id = requiredString(o, QStringLiteral("id"));
                g.name = requiredString(o, QStringLiteral("name"));
                const QJsonValue collapsed = o.value(QStringLiteral("collapsed"));
                // collapsed is required in every group, unlike pinned in a sheet.
                if (!collapsed.isBool()) throw DecodeError{};
                g.collapsed = collapsed.toBool();
                groups.append(g);
            }
            index.groups = groups;
        }
        return index;
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

Index salvage(const QByteArray& bytes) {
    // A root that is not an object, or nothing readable at all, gives an empty index.
    const std::optional<QJsonValue> root = TolerantReader(bytes).value();
    Index index;
    if (!root || !root->isObject()) return index;
    const QJsonObject o = root->toObject();
    QSet<QString> seen;
    // toArray and toObject return empty values for the wrong types, so a "pages" that is not an
    // array gives no sheets, and an item that is not an object has no id and is skipped.
    for (const QJsonValue& v : o.value(QStringLiteral("pages")).toArray()) {
        const QJsonObject fields = v.toObject();
        Page p;
        p.id = fields.value(QStringLiteral("id")).toString();
        // The id is tested before any other field is read, and only the first sheet with a given
        // id is kept.
        if (!isSheetId(p.id) || seen.contains(p.id)) continue;
        seen.insert(p.id);
        p.name = fields.value(QStringLiteral("name")).toString();
        if (const QJsonValue color = fields.value(QStringLiteral("color")); color.isString())
            p.color = color.toString();
        if (const QJsonValue created = fields.value(QStringLiteral("created")); created.isDouble())
            p.created = created.toDouble();
        if (const QJsonValue group = fields.value(QStringLiteral("group")); group.isString())
            p.group = group.toString();
        // toBool(false) gives false for a missing pinned or one that is not a bool.
        p.pinned = fields.value(QStringLiteral("pinned")).toBool(false);
        index.pages.append(p);
    }
    if (const QJsonValue groups = o.value(QStringLiteral("groups")); groups.isArray()) {
        QList<Group> read;
        for (const QJsonValue& v : groups.toArray()) {
            // A group needs only a string id; unlike a sheet's id, it is not checked for the UUID
            // form or for repeats.
            const QJsonValue id = v.toObject().value(QStringLiteral("id"));
            if (!id.isString()) continue;
            read.append(Group{id.toString(), v.toObject().value(QStringLiteral("name")).toString(),
                              v.toObject().value(QStringLiteral("collapsed")).toBool(false)});
        }
        index.groups = read;
    }
    if (const QJsonValue selected = o.value(QStringLiteral("selected")); selected.isString())
        index.selected = selected.toString();
    return index;
}

} // namespace VexilUI::PageIndex
