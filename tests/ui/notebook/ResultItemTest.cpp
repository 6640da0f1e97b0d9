#include "ui/notebook/ResultItem.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

using VexilUI::ResultItem;

// The results column keeps one item a line: a pointer, whatever the text.
static_assert(sizeof(ResultItem) == sizeof(void*));

TEST(ResultItem, KeepsItsTextAndWhetherItIsAnError) {
    const QString longText(300'000, u'7');
    struct Case {
        QString text;
        bool isError;
    } const cases[] = {
        {QString(), false},
        {QString(), true}, // an error with no message is still an error
        {QStringLiteral("42"), false},
        {QStringLiteral("Unknown name 'flour'"), true},
        {QStringLiteral("0.00042 \u20BF \U0001F600"), false}, // outside the basic plane
        {longText, false},
    };
    for (const Case& c : cases) {
        const ResultItem item(c.text, c.isError);
        EXPECT_EQ(item.text(), c.text) << c.text.left(40).toStdString();
        EXPECT_EQ(item.view(), c.text);
        EXPECT_EQ(item.isError(), c.isError) << c.text.left(40).toStdString();
    }
    EXPECT_EQ(ResultItem(), ResultItem(QString(), false));
    EXPECT_TRUE(ResultItem().text().isEmpty());
    EXPECT_FALSE(ResultItem().isError());
}

// Copies share the text and outlive the item they were made from; items made apart compare by what
// they show.
TEST(ResultItem, CopiesShareTheTextAndCompareByWhatTheyShow) {
    std::optional<ResultItem> first(ResultItem(QStringLiteral("12.5 km"), false));
    const ResultItem copy = *first;
    EXPECT_TRUE(copy.sharesWith(*first));
    ResultItem assigned;
    assigned = copy;
    EXPECT_TRUE(assigned.sharesWith(copy));
    first.reset();
    EXPECT_EQ(copy.text(), QStringLiteral("12.5 km"));
    EXPECT_EQ(assigned.view(), QStringLiteral("12.5 km"));

    ResultItem moved = std::move(assigned);
    EXPECT_TRUE(moved.sharesWith(copy));
    EXPECT_TRUE(assigned.text().isEmpty()); // NOLINT(bugprone-use-after-move): a moved item is empty

    const ResultItem apart(QStringLiteral("12.5 km"), false);
    EXPECT_FALSE(apart.sharesWith(copy));
    EXPECT_EQ(apart, copy);
    EXPECT_NE(ResultItem(QStringLiteral("12.5 km"), true), copy);
    EXPECT_NE(ResultItem(QStringLiteral("12.5 kg"), false), copy);
    EXPECT_NE(ResultItem(QString(), true), ResultItem());
}

// A summary's error names a line of its block: the item keeps the line it was made at, reads the line
// named where it stands now, and differs from an equal text made at another line.
TEST(ResultItem, ASummarysErrorNamesItsLineWhereTheItemStandsNow) {
    const ResultItem summary(QStringLiteral("line4 has an error"), true, 5);
    EXPECT_EQ(summary.madeAt(), 5);
    EXPECT_EQ(summary.textAt(5), QStringLiteral("line4 has an error"));
    EXPECT_EQ(summary.textAt(8), QStringLiteral("line7 has an error"));
    EXPECT_EQ(ResultItem(QStringLiteral("Can't total dates or times (line2)"), true, 3).textAt(13),
              QStringLiteral("Can't total dates or times (line12)"));
    EXPECT_EQ(ResultItem(QStringLiteral("Unknown name 'line4'"), true, 5).textAt(8),
              QStringLiteral("Unknown name 'line4'"));
    EXPECT_EQ(ResultItem(QStringLiteral("line4 has an error"), true).textAt(8),
              QStringLiteral("line4 has an error"));
    EXPECT_NE(summary, ResultItem(QStringLiteral("line4 has an error"), true, 6));
    EXPECT_EQ(summary, ResultItem(QStringLiteral("line4 has an error"), true, 5));
}
