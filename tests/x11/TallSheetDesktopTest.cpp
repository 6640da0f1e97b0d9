// Tall sheets in the real program: each opens editable at its end, a key typed into one and a quit
// signal after it are answered at once, and the sheet's file stays whole with the key.
#include "DesktopFixture.h"

#include <gtest/gtest.h>

namespace {

const QString sheetId = QStringLiteral("55555555-5555-4555-8555-555555555555");

struct TallSheet {
    const char* what;
    QString text;
};

void PrintTo(const TallSheet& sheet, std::ostream* out) {
    *out << sheet.what;
}

class TallSheetDesktop : public DesktopFixture, public ::testing::WithParamInterface<TallSheet> {};

TEST_P(TallSheetDesktop, AKeyAndAQuitSignalAreAnsweredAndTheFileStaysWhole) {
    const TallSheet& sheet = GetParam();
    x.seed({{sheetId, QStringLiteral("Tall"), sheet.text}}, {}, sheetId);
    ASSERT_NO_FATAL_FAILURE(launch());

    // Typed where the caret is, at the end. The signal comes once the program has taken the key: a key
    // still queued behind a busy program when the signal comes may be handled after it, or never.
    x.type(QStringLiteral("1"));
    std::optional<QString> onDisk;
    EXPECT_TRUE(XSession::waitFor([&] { return (onDisk = x.sheetText(sheetId)) == sheet.text + u'1'; },
                                  saveTimeoutMs))
        << sheet.what << ": the key was not saved; the file holds " << onDisk.value_or(QString()).size()
        << " characters, " << sheet.text.size() << " before the key";
    x.sendTerm();
    EXPECT_TRUE(x.waitForExit(1'000)) << sheet.what << ": SIGTERM was not answered within a second";
    onDisk = x.sheetText(sheetId);
    ASSERT_TRUE(onDisk.has_value()) << sheet.what << ": the sheet's file is gone";
    EXPECT_TRUE(*onDisk == sheet.text + u'1') << sheet.what << ": the file holds " << onDisk->size()
                                              << " characters, " << sheet.text.size() << " before the key";
}

// A line in the middle of 1.5 million, reached through the find bar: the key typed there is saved
// in its place, and the file is whole after a quit signal.
using TallSheetEditDesktop = DesktopFixture;

TEST_F(TallSheetEditDesktop, AKeyTypedInTheMiddleOfATallSheetIsSavedInItsPlace) {
    QString text = QStringLiteral("7\n").repeated(750'000) + QStringLiteral("middle\n") +
                   QStringLiteral("7\n").repeated(749'999);
    x.seed({{sheetId, QStringLiteral("Tall"), text}}, {}, sheetId);
    ASSERT_NO_FATAL_FAILURE(launch());

    x.keys({QStringLiteral("ctrl+f")});
    x.type(QStringLiteral("middle"));
    x.keys({QStringLiteral("Escape"), QStringLiteral("End")});
    x.type(QStringLiteral("1"));
    text.insert(750'000 * 2 + 6, u'1');
    std::optional<QString> onDisk;
    EXPECT_TRUE(XSession::waitFor([&] { return (onDisk = x.sheetText(sheetId)) == text; }, saveTimeoutMs))
        << "the key did not land after \"middle\": the file holds " << onDisk.value_or(QString()).size()
        << " characters, \"" << onDisk.value_or(QString()).mid(750'000 * 2 - 4, 16).toStdString()
        << "\" there";
    x.sendTerm();
    EXPECT_TRUE(x.waitForExit(1'000)) << "SIGTERM was not answered within a second";
    EXPECT_EQ(x.sheetText(sheetId), text) << "the file changed on the way out";
}

std::string nameOf(const ::testing::TestParamInfo<TallSheet>& info) {
    static const char* const names[] = {"ShortLines", "WrappingLines", "FiveMegabytes"};
    return names[info.index];
}

// Far taller than Qt's fixed point of 2^25 pixels at the default text size, line by line; lines that
// wrap; and 5 MB of short lines.
INSTANTIATE_TEST_SUITE_P(
    Sheets, TallSheetDesktop,
    ::testing::Values(
        TallSheet{"1.5 million short lines", QStringLiteral("7\n").repeated(1'500'000)},
        TallSheet{
            "100,000 lines that wrap",
            QStringLiteral("the price of 12 apples at 0.35 each plus 7% tax is about\n").repeated(100'000)},
        TallSheet{"5 MB of short lines",
                  QStringLiteral("a = 5\na * 2\n3 + 4\nsum\n12 / 4\nnote\n7 km\navg\n").repeated(120'000)}),
    nameOf);

} // namespace
