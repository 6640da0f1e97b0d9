/*
 * Tests the JSON codec for the sheet index. encode writes pretty-printed JSON with sorted keys and
 * leaves out unset optional keys. decode reads strictly and returns nullopt on any type violation,
 * and salvage recovers what it can from bytes that decode rejects. encode followed by decode must
 * give an equal Index, and salvage must equal decode on every input decode accepts. isSheetId
 * decides which ids are allowed, and decode drops pages whose id fails it or repeats an earlier
 * one.
 */
#include "ui/storage/PageIndex.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "ui/storage/QtPrinters.h"

#include <gtest/gtest.h>

using namespace VexilUI;

namespace {

// Uppercase ids in the 8-4-4-4-12 hex form, so every one passes isSheetId; kG is used as a folder
// id.
const QString kA = QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
const QString kB = QStringLiteral("11111111-2222-4333-8444-555555555555");
const QString kG = QStringLiteral("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");

// QJsonObject::keys returns the keys sorted, so these checks compare which keys are present; their
// order in the raw bytes is checked separately through byte offsets.
QStringList keys(const QJsonObject& o) {
    return o.keys();
}

} // namespace

TEST(PageIndex, EncodesTheDocumentedJsonForm) {
    Index index;
    // The name holds a non-ASCII letter, a slash and quotes, so escaping must survive the round
    // trip. The created literal has more digits than a double keeps, and both sides round it the
    // same way.
    index.pages = {Page{kA, QStringLiteral("Budget \u00E9/\"x\""), QStringLiteral("FF6B6B"),
                        1700000000.123456789, kG, true},
                   Page{kB, QStringLiteral("Plain"), std::nullopt, 12.5, std::nullopt, false}};
    index.selected = kB;
    index.groups = QList<Group>{Group{kG, QStringLiteral("Work"), true}};
    const QByteArray bytes = PageIndex::encode(index);

    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    // "selected" appears only because it is set here; the next test shows it left out when it is
    // none.
    EXPECT_EQ(keys(root), (QStringList{"groups", "pages", "selected"}));
    const QJsonArray pages = root.value("pages").toArray();
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(keys(pages[0].toObject()), (QStringList{"color", "created", "group", "id", "name", "pinned"}));
    // No colour and no folder: the keys are left out, but "pinned" is always written.
    EXPECT_EQ(keys(pages[1].toObject()), (QStringList{"created", "id", "name", "pinned"}));
    EXPECT_EQ(pages[1].toObject().value("pinned"), QJsonValue(false));
    // Exact equality: the encoder must write enough digits to give back the same double.
    EXPECT_EQ(pages[0].toObject().value("created").toDouble(), 1700000000.123456789);
    EXPECT_EQ(keys(root.value("groups").toArray()[0].toObject()), (QStringList{"collapsed", "id", "name"}));

    // Keys appear in the file itself in alphabetical order.
    const auto at = [&](const char* key) { return bytes.indexOf(QByteArray("\"") + key + "\":"); };
    EXPECT_LT(at("groups"), at("pages"));
    EXPECT_LT(at("pages"), at("selected"));
    // The first "collapsed" is in the folder list and the first "color" is in the first page; both
    // orders follow from the keys being sorted at every level.
    EXPECT_LT(at("collapsed"), at("color"));
    EXPECT_LT(at("color"), at("created"));
    EXPECT_TRUE(bytes.contains('\n')) << "pretty printed";

    // decode must give back every field, including the optional colour, folder and the folder
    // list.
    EXPECT_EQ(PageIndex::decode(bytes), index);
}

// Index.groups is never set here, yet encode still writes the key, as an empty array.
TEST(PageIndex, AlwaysWritesGroupsAndLeavesOutANoneSelection) {
    Index index;
    index.pages = {Page{kA, QStringLiteral("S"), std::nullopt, 0, std::nullopt, false}};
    const QJsonObject root = QJsonDocument::fromJson(PageIndex::encode(index)).object();
    EXPECT_EQ(keys(root), (QStringList{"groups", "pages"}));
    EXPECT_EQ(root.value("groups"), QJsonValue(QJsonArray()));
}

// Pages without "pinned" read as unpinned, null colour and folder read as nullopt, unknown keys
// are skipped at page and root level, and a missing "groups" reads as nullopt rather than an empty
// list.
TEST(PageIndex, ReadsIndexesOfEarlierVersionsAndIgnoresUnknownKeys) {
    const QString json = QStringLiteral(R"({"pages":[{"id":"%1","name":"Old","created":5,"extra":[1],
        "color":null,"group":null}],"selected":null,"future":true})")
                             .arg(kA);
    const auto index = PageIndex::decode(json.toUtf8());
    ASSERT_TRUE(index);
    ASSERT_EQ(index->pages.size(), 1);
    EXPECT_EQ(index->pages[0], (Page{kA, QStringLiteral("Old"), std::nullopt, 5, std::nullopt, false}));
    EXPECT_EQ(index->groups, std::nullopt);
    EXPECT_EQ(index->selected, std::nullopt);
    // A byte-order mark is accepted.
    EXPECT_TRUE(PageIndex::decode("\xEF\xBB\xBF" + json.toUtf8()));
}

// Each case is malformed in one way only, and decode must reject the whole file rather than skip
// the bad part.
TEST(PageIndex, RejectsEveryTypeViolation) {
    // The three keys every page needs, so cases built on it differ from a valid file by one field.
    const QString page = QStringLiteral(R"("id":"%1","name":"N","created":1)").arg(kA);
    // Lacks "collapsed", so it is valid only where a case adds that key.
    const QString group = QStringLiteral(R"("id":"g","name":"G")");
    const QList<std::pair<const char*, QString>> cases = {
        {"invalid JSON", QStringLiteral("{\"pages\":[")},
        {"trailing garbage", QStringLiteral("{\"pages\":[]} x")},
        {"empty file", QString()},
        {"root is an array", QStringLiteral("[]")},
        {"no pages", QStringLiteral("{\"groups\":[]}")},
        {"pages is an object", QStringLiteral("{\"pages\":{}}")},
        {"page is a string", QStringLiteral("{\"pages\":[\"x\"]}")},
        {"id is a number", QStringLiteral(R"({"pages":[{"id":1,"name":"N","created":1}]})")},
        {"name missing", QStringLiteral(R"({"pages":[{"id":"%1","created":1}]})").arg(kA)},
        {"created missing", QStringLiteral(R"({"pages":[{"id":"%1","name":"N"}]})").arg(kA)},
        {"created is a string",
         QStringLiteral(R"({"pages":[{"id":"%1","name":"N","created":"1"}]})").arg(kA)},
        {"pinned is a string", QStringLiteral(R"({"pages":[{%1,"pinned":"yes"}]})").arg(page)},
        {"pinned is a number", QStringLiteral(R"({"pages":[{%1,"pinned":1}]})").arg(page)},
        {"color is a number", QStringLiteral(R"({"pages":[{%1,"color":5}]})").arg(page)},
        {"group is a bool", QStringLiteral(R"({"pages":[{%1,"group":true}]})").arg(page)},
        {"selected is a number", QStringLiteral(R"({"pages":[{%1}],"selected":3})").arg(page)},
        {"groups is an object", QStringLiteral(R"({"pages":[{%1}],"groups":{}})").arg(page)},
        {"group without collapsed", QStringLiteral(R"({"pages":[{%1}],"groups":[{%2}]})").arg(page, group)},
        {"collapsed is a string",
         QStringLiteral(R"({"pages":[{%1}],"groups":[{%2,"collapsed":"no"}]})").arg(page, group)},
        {"group name is null",
         QStringLiteral(R"({"pages":[{%1}],"groups":[{"id":"g","name":null,"collapsed":false}]})").arg(page)},
    };
    // A null name is rejected, while null colour and folder were accepted in the test above.
    for (const auto& [name, json] : cases)
        EXPECT_EQ(PageIndex::decode(json.toUtf8()), std::nullopt) << name;
}

// Pages whose id fails isSheetId are dropped, and a repeated id keeps only its first page. The
// braced copy of kB is dropped, so its later lowercase form is no duplicate and stays.
TEST(PageIndex, SkipsIdsThatAreNoUuidAndRepeatedIds) {
    const QString json = QStringLiteral(R"({"pages":[
        {"id":"../../x","name":"Escape","created":1},
        {"id":"%1","name":"First","created":2},
        {"id":"%1","name":"Again","created":3},
        {"id":"{%2}","name":"Braced","created":4},
        {"id":"%3","name":"Lower","created":5}],"selected":"../../x"})")
                             .arg(kA, kB, kB.toLower());
    const auto index = PageIndex::decode(json.toUtf8());
    ASSERT_TRUE(index);
    // Of five entries only "First" and "Lower" remain: "Escape" has a path-like id, "Again"
    // repeats kA and "Braced" has braces.
    ASSERT_EQ(index->pages.size(), 2);
    EXPECT_EQ(index->pages[0].name, QStringLiteral("First"));
    EXPECT_EQ(index->pages[1].name, QStringLiteral("Lower"));
}

// Either letter case passes; too short, braced, a non-hex letter, a wrong separator or path
// characters at the end all fail.
TEST(PageIndex, SheetIdsAreUuids) {
    for (const QString& id : {kA, kB.toLower(), QStringLiteral("00000000-0000-0000-0000-000000000000")})
        EXPECT_TRUE(PageIndex::isSheetId(id)) << id.toStdString();
    for (const char* id : {"", "../../x", "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4",
                           "{0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}", "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4G",
                           "0A1B2C3D+4E5F-4A6B-8C7D-9E0F1A2B3C4D", "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3/.."})
        EXPECT_FALSE(PageIndex::isSheetId(QString::fromLatin1(id))) << id;
    // newId must give ids that pass isSheetId, are uppercase and differ from call to call.
    const QString id = PageIndex::newId();
    EXPECT_TRUE(PageIndex::isSheetId(id));
    EXPECT_EQ(id, id.toUpper());
    EXPECT_NE(id, PageIndex::newId());
}

// Unlike decode, salvage returns an Index, and for each page it keeps the readable fields and
// fills bad or missing ones with defaults.
TEST(PageIndex, SalvagesNamesFromAnIndexThatDoesNotDecode) {
    const QString json =
        QStringLiteral(R"({"pages":[{"id":"%1","name":"Taxes","created":"bad"},{"id":"%2","pinned":"yes"}]})")
            .arg(kA, kB);
    EXPECT_EQ(PageIndex::decode(json.toUtf8()), std::nullopt);
    const Index salvaged = PageIndex::salvage(json.toUtf8());
    ASSERT_EQ(salvaged.pages.size(), 2);
    EXPECT_EQ(salvaged.pages[0], (Page{kA, QStringLiteral("Taxes"), std::nullopt, 0, std::nullopt, false}));
    // The second page has no name and a bad "pinned": the name is empty and pinned is false.
    EXPECT_EQ(salvaged.pages[1], (Page{kB, QString(), std::nullopt, 0, std::nullopt, false}));
}

// What can still be read of an index cut short or with a byte that is no UTF-8: every sheet, folder and
// selection written before the damage, and the names around a bad byte.
TEST(PageIndex, SalvagesWhatCanBeReadOfACutOrDamagedIndex) {
    const QString kC = QStringLiteral("CCCCCCCC-2222-4333-8444-555555555555");
    Index written;
    written.groups = QList<Group>{Group{kG, QStringLiteral("Work"), true}};
    written.pages = {Page{kA, QStringLiteral("Taxes"), QStringLiteral("FF6B6B"), 5, kG, true},
                     Page{kB, QStringLiteral("Caf\u00E9"), std::nullopt, 6, std::nullopt, false},
                     Page{kC, QStringLiteral("Last"), std::nullopt, 7, kG, true}};
    written.selected = kB;
    const QByteArray bytes = PageIndex::encode(written);

    // Cut inside the last sheet's name: its id is read, its name is not.
    const QByteArray cut = bytes.left(bytes.indexOf("Last") + 2);
    ASSERT_EQ(PageIndex::decode(cut), std::nullopt);
    Index fromCut = PageIndex::salvage(cut);
    // Keys are sorted, so the folder list precedes the pages and is complete.
    EXPECT_EQ(fromCut.groups, written.groups);
    ASSERT_EQ(fromCut.pages.size(), 3);
    EXPECT_EQ(fromCut.pages[0], written.pages[0]);
    EXPECT_EQ(fromCut.pages[1], written.pages[1]);
    EXPECT_EQ(fromCut.pages[2].id, kC);
    EXPECT_EQ(fromCut.pages[2].name, QString());
    EXPECT_EQ(fromCut.selected, std::nullopt) << "written after the sheets";

    QByteArray badByte = bytes;
    // Swaps the two UTF-8 bytes of the accented letter for a single 0xFF byte, which is not UTF-8.
    badByte.replace(QStringLiteral("Caf\u00E9").toUtf8(), "Caf\xff");
    ASSERT_EQ(PageIndex::decode(badByte), std::nullopt);
    Index expected = written;
    // The bad byte reads as U+FFFD, and nothing else in the index is lost.
    expected.pages[1].name = QStringLiteral("Caf\uFFFD");
    EXPECT_EQ(PageIndex::salvage(badByte), expected);

    // None of these yields an object with a readable page list, so each salvages to a default
    // Index.
    for (const char* garbage : {"", "not json", "[1,2", "{\"pages\":{\"id\":1}}", "\xff\xfe{"})
        EXPECT_EQ(PageIndex::salvage(garbage), Index{}) << garbage;
}

// An index the strict reader takes, however oddly written, salvages to the same.
TEST(PageIndex, SalvageReadsWhatTheStrictReaderReads) {
    // JSON string bodies given as raw bytes: an escape outside standard JSON, escaped surrogate
    // pairs, a raw tab, escaped slash, quote and backslash, a non-UTF-8 byte after a backslash,
    // and byte-order-mark bytes at the start or inside. Whatever decode makes of each, salvage
    // must match it.
    const char* names[] = {R"("Se\ond")",
                           R"("tab\there\u00e9\uD83D\uDE00")",
                           "\"raw\ttab\"",
                           R"("\/\"\\")",
                           "\"Se\\\xAC"
                           "ond\"",
                           "\"\xEF\xBB\xBF"
                           "mark first\"",
                           "\"\xEF\xBB\xBF"
                           "mark first, then an escape\\n\"",
                           "\"mark \xEF\xBB\xBF"
                           "inside\""};
    // Number spellings, several of them outside the strict JSON grammar; salvage must read each to
    // the same double as decode.
    const char* numbers[] = {"1.", ".5", "-0", "1E+2", "9007199254740993"};
    for (const char* name : names) {
        for (const char* number : numbers) {
            // A key written twice counts the second time.
            const QByteArray bytes =
                "\xEF\xBB\xBF { \"pages\" : [ {\"id\":\"" + kA.toUtf8() + "\",\"name\":" + name +
                ",\"created\":" + number + R"(,"pinned":false,"pinned":true} ], )" +
                R"("groups": null, "selected": null, ")" + "\xEF\xBB\xBF" + R"(selected": "x" } )";
            const std::optional<Index> strict = PageIndex::decode(bytes);
            ASSERT_TRUE(strict) << bytes.constData();
            // Compares the whole Index, so names, created, the repeated pin and the null selection
            // must all agree.
            EXPECT_EQ(PageIndex::salvage(bytes), *strict) << bytes.constData();
        }
    }
}
