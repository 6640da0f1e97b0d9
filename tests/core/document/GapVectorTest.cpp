#include "core/document/GapVector.h"

#include <gtest/gtest.h>

#include <QString>

#include <random>
#include <vector>

namespace {

using VexilCore::GapVector;

// Edits at places near and far from the last one, each compared with a plain vector: the items
// keep their order, those taken out come back in order and the new ones are empty.
TEST(GapVector, EditsAnywhereKeepEveryItemInOrder) {
    std::mt19937 rng(11);
    GapVector<QString> items;
    std::vector<QString> model;
    std::vector<QString> out;
    int next = 0;
    for (int step = 0; step < 3000; ++step) {
        const size_t at = std::uniform_int_distribution<size_t>(0, model.size())(rng);
        const size_t removed =
            std::uniform_int_distribution<size_t>(0, std::min<size_t>(model.size() - at, 4))(rng);
        const size_t inserted = std::uniform_int_distribution<size_t>(0, step % 500 == 0 ? 300 : 4)(rng);
        items.replace(at, removed, inserted, out);
        ASSERT_EQ(out, std::vector<QString>(model.begin() + ptrdiff_t(at),
                                            model.begin() + ptrdiff_t(at + removed)));
        model.erase(model.begin() + ptrdiff_t(at), model.begin() + ptrdiff_t(at + removed));
        model.insert(model.begin() + ptrdiff_t(at), inserted, QString());
        for (size_t k = 0; k < inserted; ++k) {
            ASSERT_TRUE(items[at + k].isNull()) << step;
            items[at + k] = model[at + k] = QString::number(next++);
        }
        ASSERT_EQ(items.size(), model.size());
        for (size_t i = 0; i < model.size(); ++i)
            ASSERT_EQ(items[i], model[i]) << step << " " << i;
    }
}

} // namespace
