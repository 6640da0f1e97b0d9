#include "core/document/GapVector.h"
#include "core/document/Document.h"
#include "core/document/GapText.h"
#include "core/document/LineStarts.h"

#include <gtest/gtest.h>

#include <QString>

#include <random>
#include <vector>

namespace {

using VexilCore::GapText;
using VexilCore::GapVector;
using VexilCore::LineStarts;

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

// Edits near and far from the last one, each made to a plain string as well: the kept text reads
// the same through every view, straddling the gap or not, and compares at both ends as the plain
// one does; its line starts, moved by each edit as the evaluator moves them, are the text's.
TEST(GapText, EditsAnywhereKeepTheTextAndItsLineStarts) {
    std::mt19937 rng(7);
    const auto below = [&](qsizetype n) { return std::uniform_int_distribution<qsizetype>(0, n)(rng); };
    const QString pieces[] = {"a", "\n", "12 + 3\n", "\n\n", "km", "\u00e9\U0001F600", ""};
    GapText text;
    QString model = QStringLiteral("first\nsecond line\n\nlast");
    text.assign(model);
    LineStarts starts(VexilCore::lineStartsOf(model), model.size());
    QString scratch;
    for (int step = 0; step < 4000; ++step) {
        const qsizetype at = below(model.size());
        const qsizetype removed = below(std::min<qsizetype>(model.size() - at, step % 300 == 0 ? 400 : 5));
        QString added;
        for (qsizetype k = below(step % 500 == 0 ? 200 : 3); k > 0; --k)
            added += pieces[below(6)];
        const size_t first = starts.firstAfter(at);
        const size_t last = starts.firstAfter(at + removed, first);
        std::vector<qsizetype> put;
        for (qsizetype i = added.indexOf(u'\n'); i >= 0; i = added.indexOf(u'\n', i + 1))
            put.push_back(at + i + 1);
        text.replace(at, removed, added);
        model.replace(at, removed, added);
        // Now and then the whole text is put in afresh, as a text the owner did not spell out is,
        // sometimes after most of it was taken away, when the gap is longer than the new text.
        if (step % 701 == 700) {
            text.replace(0, text.size(), {});
            text.assign(model);
        }
        starts.replace(first, last, put, model.size());

        ASSERT_EQ(text.size(), model.size()) << step;
        ASSERT_EQ(text.toString(), model) << step;
        const std::vector<qsizetype> expected = VexilCore::lineStartsOf(model);
        ASSERT_EQ(starts.size(), expected.size()) << step;
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(starts[i], expected[i]) << step << " " << i;
        const qsizetype from = below(model.size()), length = below(model.size() - from);
        ASSERT_EQ(text.mid(from, length, scratch), QStringView(model).mid(from, length)) << step;
        QString other = model;
        other.replace(below(model.size()), 0, QStringLiteral("x"));
        const qsizetype prefix = VexilCore::commonPrefixLength(model, other);
        ASSERT_EQ(text.commonPrefixWith(other), prefix) << step;
        const qsizetype limit = std::min(model.size(), other.size()) - prefix;
        ASSERT_EQ(text.commonSuffixWith(other, limit), VexilCore::commonSuffixLength(model, other, limit))
            << step;
    }
}

} // namespace
