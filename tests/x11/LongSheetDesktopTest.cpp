// Long sheets in the real program: switched to, edited in their middle, and shown in a window whose
// width changes. What the view shows is read from the screen and from the results it copies; what was
// typed is read from disk.
#include "DesktopFixture.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

const QString shortId = QStringLiteral("66666666-6666-4666-8666-666666666666");
const QString longId = QStringLiteral("77777777-7777-4777-8777-777777777777");

// Where the text of a line is, in the default window.
constexpr int textX = 300;
// Right of every result's text start, left of the scroll bar: in every result's hit area.
constexpr int resultFromRight = 30;

// The digits of a text, as a number (a result may group its digits).
qint64 digitsOf(const QString& text) {
    QString digits;
    for (const QChar c : text)
        if (c.isDigit()) digits += c;
    return digits.toLongLong();
}

// What a line of the form "a+b" or "a*b" comes to.
std::optional<qint64> valueOf(const QString& line) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)([+*])(\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch()) return std::nullopt;
    const qint64 a = match.captured(1).toLongLong(), b = match.captured(3).toLongLong();
    return match.captured(2) == u'+' ? a + b : a * b;
}

class LongSheetDesktop : public DesktopFixture {
protected:
    // The height of the context menu that opens on a right-click there; 0 when none opened.
    int menuHeightAt(QPoint point) {
        x.click(point, 3);
        QStringList menus;
        if (!XSession::waitFor([&] { return (menus = x.openMenus()).size() == 1; }, uiTimeoutMs)) return 0;
        const std::optional<QSize> size = x.windowSize(menus.first());
        return size ? size->height() : 0;
    }

    void closeMenu(const QStringList& keys) {
        x.keys(keys);
        waitForMenus(0, "the context menu stayed open");
    }

    // Pasted into the new sheet, whose name is left as it is: the lines of that sheet once it holds as
    // many as expected.
    QStringList pasted(const QString& into, qsizetype lines, const char* step) {
        x.keys({QStringLiteral("Escape")});
        x.keys({QStringLiteral("ctrl+v")});
        std::optional<QString> text;
        EXPECT_TRUE(XSession::waitFor(
            [&] {
                text = x.sheetText(into);
                return text && text->count(u'\n') + 1 == lines;
            },
            4 * saveTimeoutMs)) // tens of thousands of lines pasted, each evaluated
            << step << ": the pasted sheet did not come to " << lines << " lines";
        return text.value_or(QString()).split(u'\n');
    }

    // Each line of the form "a+b" or "a*b" shows its own value in the results copied ("line = value").
    static void expectEachResultOfItsLine(const QStringList& lines, const QStringList& results) {
        int wrong = 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const std::optional<qint64> value = valueOf(lines[i]);
            const QString expected = lines[i] + QStringLiteral(" = ");
            if (value && results[i].startsWith(expected) &&
                digitsOf(results[i].mid(expected.size())) == *value)
                continue;
            if (++wrong <= 5)
                ADD_FAILURE() << "line " << (i + 1) << " \"" << lines[i].toStdString() << "\" shows \""
                              << results[i].toStdString() << "\"";
        }
        EXPECT_EQ(wrong, 0);
    }
};

// Ten thousand lines and a short sheet that is open. Switched to from the drawer, the long sheet shows
// its end at once: the result in its top row is one of its last lines', and the first key typed lands
// at the end of its last line.
TEST_F(LongSheetDesktop, SwitchingToALongSheetShowsItsEndAndTypesThere) {
    QStringList lines;
    for (int i = 0; i < 10000; ++i)
        lines << (i % 5 == 4   ? QString()
                  : i % 7 == 6 ? QStringLiteral("prose word %1").arg(i)
                               : QStringLiteral("%1+1000").arg(i));
    lines << QStringLiteral("7*7");
    const QString text = lines.join(u'\n');
    x.seed(
        {{shortId, QStringLiteral("Short"), QStringLiteral("1+1")}, {longId, QStringLiteral("Long"), text}},
        {}, shortId);
    ASSERT_NO_FATAL_FAILURE(launch());

    x.click(secondDrawerRow);
    ASSERT_TRUE(XSession::waitFor([this] { return x.selectedId() == longId; }, uiTimeoutMs))
        << "the click on the second drawer row did not open the long sheet";

    // The rows shown, each tried for a result: a menu with the result's commands is taller than the
    // editor's own.
    std::vector<int> rows;
    ASSERT_TRUE(
        XSession::waitFor([&] { return (rows = numberBaselines(x.screenshot())).size() > 5; }, uiTimeoutMs))
        << "no line numbers shown (screenshot " << shot("switched") << ")";
    const int plain = menuHeightAt({textX, rows[1] - 6});
    ASSERT_GT(plain, 0) << "no context menu in the text";
    closeMenu({QStringLiteral("Escape")});
    bool copied = false;
    for (size_t i = 1; i < rows.size() && !copied; ++i) {
        const int height = menuHeightAt({749 - resultFromRight, rows[i] - 6});
        ASSERT_GT(height, 0) << "no context menu on row " << i;
        copied = height > plain + 20;
        closeMenu(copied ? QStringList{QStringLiteral("Down"), QStringLiteral("Return")} // "Copy Result"
                         : QStringList{QStringLiteral("Escape")});
    }
    ASSERT_TRUE(copied) << "no row shows a result (screenshot " << shot("no result") << ")";

    // The key, then the copied result after it.
    x.type(QStringLiteral("Z"));
    x.keys({QStringLiteral("ctrl+v")});
    const qsizetype lastStart = text.lastIndexOf(u'\n') + 1;
    std::optional<QString> onDisk;
    XSession::waitFor(
        [&] {
            onDisk = x.sheetText(longId);
            return onDisk && onDisk->startsWith(text.left(lastStart) + QStringLiteral("7*7Z")) &&
                   onDisk->size() > text.size() + 2;
        },
        saveTimeoutMs);
    ASSERT_TRUE(onDisk && onDisk->startsWith(text.left(lastStart) + QStringLiteral("7*7Z")))
        << "the key did not land at the end of the last line; the last line on disk: \""
        << escaped(onDisk.value_or("<none>").mid(lastStart)) << "\" (screenshot " << shot("typed") << ")";
    const qint64 value = digitsOf(onDisk->mid(lastStart + 4));
    EXPECT_GE(value, 9000 + 1000) << "the top row's result was line " << (value - 1000) << "'s";
}

// A sheet of 50,000 lines, each with a result, edited in its middle by typing, Return, a paste of 500
// lines, line moves, undo and redo: every result stays with its line, as Copy All Results tells.
TEST_F(LongSheetDesktop, EditsInTheMiddleOfALongSheetKeepEveryResultWithItsLine) {
    QStringList lines;
    for (int i = 0; i < 50000; ++i)
        lines << QStringLiteral("%1+1000").arg(i);
    x.seed({{longId, QStringLiteral("Long"), lines.join(u'\n')}}, {}, longId);
    ASSERT_NO_FATAL_FAILURE(launch());

    // To the middle line through the find bar, then to its end.
    x.keys({QStringLiteral("ctrl+f")});
    x.type(QStringLiteral("25000+1000"));
    x.keys({QStringLiteral("Escape")});
    x.keys({QStringLiteral("End")});
    x.type(QStringLiteral("7"));
    x.keys({QStringLiteral("Return")});
    x.type(QStringLiteral("3*3"));
    // 500 lines copied from here and pasted below them.
    x.keys({QStringLiteral("Home")});
    x.xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("5"),
               QStringLiteral("--repeat"), QStringLiteral("500"), QStringLiteral("shift+Down")});
    x.keys({QStringLiteral("ctrl+c")});
    x.keys({QStringLiteral("Right")});
    x.keys({QStringLiteral("ctrl+v")});
    x.keys({QStringLiteral("ctrl+shift+Up")});
    x.keys({QStringLiteral("ctrl+shift+Up")});
    x.keys({QStringLiteral("ctrl+shift+Up")});
    x.keys({QStringLiteral("ctrl+shift+Down")});
    x.keys({QStringLiteral("ctrl+z")});
    x.keys({QStringLiteral("ctrl+z")});
    x.keys({QStringLiteral("ctrl+shift+z")});

    // Copy All Results, and a new sheet for them: once it is there every edit has been handled and saved.
    x.keys({QStringLiteral("ctrl+shift+c")});
    const std::optional<QString> resultsSheet = newSheet("copied results");
    ASSERT_TRUE(resultsSheet);

    // The edits saved: the typed line, the new one and the pasted ones are there.
    std::optional<QString> onDisk;
    XSession::waitFor(
        [&] {
            onDisk = x.sheetText(longId);
            return onDisk && onDisk->count(u'\n') + 1 == 50000 + 1 + 500;
        },
        saveTimeoutMs);
    ASSERT_TRUE(onDisk) << "the sheet's file is gone";
    const QStringList saved = onDisk->split(u'\n');
    ASSERT_EQ(saved.size(), 50000 + 1 + 500) << "screenshot " << shot("edited");
    EXPECT_EQ(saved.count(QStringLiteral("25000+10007")), 1);
    EXPECT_EQ(saved.count(QStringLiteral("3*3")), 2);

    const QStringList results = pasted(*resultsSheet, saved.size(), "copied results");
    ASSERT_EQ(results.size(), saved.size()) << "screenshot " << shot("results");
    expectEachResultOfItsLine(saved, results);
}

// Lines that wrap in a window made narrower and then wider: every result stays level with its line's
// first row, where the line's number is.
TEST_F(LongSheetDesktop, ResultsStayLevelWithTheFirstRowsOfWrappingLines) {
    QStringList lines;
    for (int i = 0; i < 6; ++i)
        lines << (i % 2 == 0 ? QStringLiteral("%1").arg(i + 1)
                             : QStringLiteral("1 + ").repeated(i * 3) + u'1');
    x.seed({{longId, QStringLiteral("Wrapping"), lines.join(u'\n')}}, {}, longId);
    ASSERT_NO_FATAL_FAILURE(launch());
    // The pointer away from the results, whose hover would colour them.
    x.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), x.window(), QStringLiteral("300"),
               QStringLiteral("20")});

    const std::optional<QSize> initial = x.windowSize(x.window());
    ASSERT_TRUE(initial);
    for (const int width : {initial->width(), 640, 600, 900, initial->width()}) {
        SCOPED_TRACE(width);
        if (width != initial->width() || x.windowSize(x.window())->width() != width) {
            // Asked again until the window takes it: on a loaded machine a request can cross the
            // program's own placing of its new window, which keeps the size it had.
            std::optional<QSize> size;
            ASSERT_TRUE(XSession::waitFor(
                [&] {
                    if ((size = x.windowSize(x.window())) && size->width() == width) return true;
                    x.xdotool({QStringLiteral("windowsize"), x.window(), QString::number(width),
                               QString::number(initial->height())});
                    return false;
                },
                uiTimeoutMs))
                << "the window did not take the width; it is " << (size ? size->width() : -1)
                << " wide (screenshot " << shot("resized") << ")";
        }
        std::vector<int> numbers, results;
        const bool level = XSession::waitFor(
            [&] {
                const QImage shot = x.screenshot();
                numbers = numberBaselines(shot);
                results = inkBottoms(
                    shot, QRect(QPoint(width - 80, contentTop), QPoint(width - 16, contentBottom - 1)));
                if (numbers.size() != 6 || results.size() != 6) return false;
                for (size_t i = 0; i < 6; ++i)
                    if (std::abs(numbers[i] - results[i]) > 1) return false;
                return true;
            },
            uiTimeoutMs);
        EXPECT_TRUE(level) << numbers.size() << " line numbers, " << results.size()
                           << " results; first rows at " << ::testing::PrintToString(numbers)
                           << ", results at " << ::testing::PrintToString(results) << " (screenshot "
                           << shot("wrapped") << ")";
    }
}

} // namespace

// 100,000 lines copied from the middle of a 200,000-line sheet and pasted there, then a key typed after
// them: the file holds every line in its place, and every result stays with its line, as Copy All
// Results tells.
TEST_F(LongSheetDesktop, APasteOfManyLinesInTheMiddleOfATallSheetKeepsEveryResultWithItsLine) {
    constexpr int kLines = 200000, kMiddle = 100000;
    QStringList lines;
    for (int i = 0; i < kLines; ++i)
        lines << (i == kMiddle ? QStringLiteral("%1*1").arg(i) : QStringLiteral("%1+1000").arg(i));
    x.seed({{longId, QStringLiteral("Long"), lines.join(u'\n')}}, {}, longId);
    ASSERT_NO_FATAL_FAILURE(launch());

    // The middle line is the only one with a "*": found at once, then the lines from it to the end copied.
    x.keys({QStringLiteral("ctrl+f")});
    x.type(QStringLiteral("*"));
    x.keys({QStringLiteral("Escape")});
    x.keys({QStringLiteral("Home")});
    x.keys({QStringLiteral("shift+ctrl+End")});
    x.keys({QStringLiteral("ctrl+c")});
    // An empty line above the middle one takes the paste, and a key follows it.
    x.keys({QStringLiteral("Left")});
    x.keys({QStringLiteral("Return")});
    x.keys({QStringLiteral("Up")});
    x.keys({QStringLiteral("ctrl+v")});
    x.type(QStringLiteral("7"));

    QStringList expected = lines.mid(0, kMiddle);
    expected << lines.mid(kMiddle);
    expected.last() += u'7';
    expected << lines.mid(kMiddle);
    std::optional<QString> onDisk;
    const bool saved = XSession::waitFor(
        [&] {
            onDisk = x.sheetText(longId);
            return onDisk && onDisk->size() == expected.join(u'\n').size();
        },
        4 * saveTimeoutMs);
    ASSERT_TRUE(saved) << "the sheet's file holds " << (onDisk ? onDisk->count(u'\n') + 1 : 0)
                       << " lines (screenshot " << shot("pasted") << ")";
    const QStringList savedLines = onDisk->split(u'\n');
    ASSERT_EQ(savedLines.size(), expected.size());
    int misplaced = 0;
    for (qsizetype i = 0; i < expected.size(); ++i)
        if (savedLines[i] != expected[i] && ++misplaced <= 5)
            ADD_FAILURE() << "line " << (i + 1) << " is \"" << savedLines[i].toStdString()
                          << "\", expected \"" << expected[i].toStdString() << "\"";
    ASSERT_EQ(misplaced, 0);

    x.keys({QStringLiteral("ctrl+shift+c")});
    const std::optional<QString> resultsSheet = newSheet("copied results");
    ASSERT_TRUE(resultsSheet);
    const QStringList results = pasted(*resultsSheet, savedLines.size(), "copied results");
    ASSERT_EQ(results.size(), savedLines.size()) << "screenshot " << shot("results");
    expectEachResultOfItsLine(savedLines, results);
}
