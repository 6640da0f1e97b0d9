// Where a popup opens on a screen's area: at the point when it fits, flipped at the far edges, and whole.
#include "ui/common/MenuPlacement.h"

#include <gtest/gtest.h>

using namespace VexilUI;

namespace {

const QRect area(0, 0, 1280, 800);
const QSize menu(200, 230);

} // namespace

TEST(MenuPlacement, AMenuOpensAtThePointFlippedAtTheFarEdgesAndWhole) {
    const struct {
        QPoint at;
        QPoint expected;
        const char* where;
    } cases[] = {
        {{100, 100}, {100, 100}, "room to the right and below"},
        {{1080, 570}, {1080, 570}, "just fits"},
        {{1256, 194}, {1056, 194}, "at the right edge: left of the point"},
        {{100, 700}, {100, 470}, "at the bottom: above the point"},
        {{1270, 790}, {1070, 560}, "in the corner: both"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(menuPosition(c.at, menu, area), c.expected) << c.where;
    // Flipped off the near edge, it is moved back onto the area; larger than the area, its corner stays on.
    EXPECT_EQ(menuPosition({150, 100}, {1200, 230}, area), QPoint(0, 100));
    EXPECT_EQ(menuPosition({10, 10}, {1400, 900}, area), QPoint(0, 0));
    EXPECT_EQ(menuPosition({1250, 790}, menu, QRect()), QPoint(1250, 790)) << "no area known";
}

TEST(MenuPlacement, APopupIsKeptWholeOnAnAreaThatNeedNotStartAtZero) {
    const QRect second(1280, 40, 1920, 1040); // a second screen, under a panel
    const struct {
        QPoint topLeft;
        QSize size;
        QPoint expected;
    } cases[] = {
        {{1500, 300}, {400, 600}, {1500, 300}},
        {{1200, 10}, {400, 600}, {1280, 40}},
        {{3100, 900}, {400, 600}, {2800, 480}},
        {{3100, 900}, {2000, 1200}, {1280, 40}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keptOnArea(c.topLeft, c.size, second), c.expected);
    EXPECT_EQ(keptOnArea({-5, -5}, {10, 10}, QRect()), QPoint(-5, -5));
}
