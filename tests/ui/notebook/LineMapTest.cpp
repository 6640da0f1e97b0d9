#include "ui/notebook/LineMap.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

using VexilUI::LineMap;

namespace {

std::string lines(const LineMap<char>& map) {
    std::string out;
    for (const auto& [line, value] : map)
        out += std::to_string(line) + value + ' ';
    return out;
}

} // namespace

// An edit replaces `removed` lines from `first` with `inserted` new ones: the values of the lines it
// took away go, the values below it follow their lines.
TEST(LineMap, SpliceFollowsTheLinesOfAnEdit) {
    struct Case {
        int first, removed, inserted;
        const char* after;
        bool changed;
    } const cases[] = {
        {2, 0, 0, "0a 2b 5c 9d ", false},  // typing inside a line
        {3, 0, 1, "0a 2b 6c 10d ", true},  // a line break below line 2
        {2, 1, 1, "0a 5c 9d ", true},      // line 2 retyped
        {1, 4, 1, "0a 2c 6d ", true},      // lines 1 to 4 replaced by one
        {9, 1, 3, "0a 2b 5c ", true},      // the last value's line replaced by three
        {10, 0, 5, "0a 2b 5c 9d ", false}, // lines added past every value
        {0, 10, 0, "", true},              // everything gone
    };
    for (const Case& c : cases) {
        LineMap<char> map{{9, 'd'}, {0, 'a'}, {5, 'c'}, {2, 'b'}};
        EXPECT_EQ(map.splice(c.first, c.removed, c.inserted), c.changed) << c.first << ' ' << c.removed;
        EXPECT_EQ(lines(map), c.after) << c.first << ' ' << c.removed << ' ' << c.inserted;
    }
}

TEST(LineMap, KeepsOneValueALineInOrder) {
    LineMap<char> map{{4, 'x'}, {1, 'y'}, {4, 'z'}};
    EXPECT_EQ(lines(map), "1y 4x ");
    map.emplace(2, 'n');
    map.append(9, 'e');
    map.append(3, 'm');  // not after the last: put in its place
    map.emplace(1, 'q'); // already there: kept
    EXPECT_EQ(lines(map), "1y 2n 3m 4x 9e ");
    EXPECT_EQ(map.at(3), 'm');
    EXPECT_EQ(map.count(5), 0u);
    EXPECT_THROW(map.at(5), std::out_of_range);
    map.erase(map.find(2));
    EXPECT_EQ(map.find(2), map.end());
    EXPECT_EQ(lines(map), "1y 3m 4x 9e ");
}

// A search from a place earlier in the map finds what a search of the whole map finds, near or far.
TEST(LineMap, ASearchFromAnEarlierPlaceFindsWhatAWholeSearchFinds) {
    LineMap<char> map;
    for (int line = 0; line < 200; line += 3)
        map.append(line, 'x');
    for (int from = 0; from <= int(map.size()); from += 7)
        for (int line = -1; line <= 202; ++line) {
            const auto start = map.begin() + from;
            const auto whole = map.lower_bound(line);
            if (whole < start) continue; // only lines at or after the start are asked for
            EXPECT_EQ(map.lower_bound(line, start), whole) << from << ' ' << line;
        }
    // An entry put in where the search stopped keeps the map in order.
    map.insert(map.lower_bound(100, map.begin() + 10), 100, 'y');
    EXPECT_EQ(map.at(100), 'y');
    EXPECT_TRUE(std::is_sorted(map.begin(), map.end(),
                               [](const auto& a, const auto& b) { return a.first < b.first; }));
}

// A patch sets, adds and takes away values line by line, the same whether it moves a few entries one by
// one or many (a paste) in one pass: checked against a plain map over random patches of either size.
TEST(LineMap, PatchGivesEachLineItsValueOrNone) {
    std::mt19937 random(53);
    for (const int patchSize : {1, 5, 40, 400}) {
        SCOPED_TRACE(patchSize);
        for (int round = 0; round < 50; ++round) {
            LineMap<char> map;
            std::map<int, char> model;
            for (int line = 0; line < 1000; line += 1 + int(random() % 3)) {
                map.append(line, 'a');
                model[line] = 'a';
            }
            std::set<int> picked;
            while (int(picked.size()) < patchSize)
                picked.insert(int(random() % 1100));
            std::vector<std::pair<int, std::optional<char>>> patch;
            bool expectChanged = false;
            for (const int line : picked) {
                std::optional<char> value;
                if (random() % 3 != 0) value = char('a' + random() % 3);
                patch.emplace_back(line, value);
                const auto it = model.find(line);
                if (value) {
                    expectChanged = expectChanged || it == model.end() || it->second != *value;
                    model[line] = *value;
                } else if (it != model.end()) {
                    expectChanged = true;
                    model.erase(it);
                }
            }
            EXPECT_EQ(map.patch(patch), expectChanged);
            using Entries = std::vector<std::pair<int, char>>;
            const Entries expected(model.begin(), model.end());
            EXPECT_EQ(Entries(map.begin(), map.end()), expected);
        }
    }
}
