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
