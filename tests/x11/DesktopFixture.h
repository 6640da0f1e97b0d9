#pragma once

#include "XSession.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

// Places in the default 749-wide window at the default text size with the drawer open: the drawer's
// second row, and the band the gutter's line numbers lie in.
inline constexpr QPoint secondDrawerRow{60, 136};
inline constexpr int gutterLeft = 203, gutterRight = 237, contentTop = 50, contentBottom = 480;

// A test on a display of its own: the session starts before the test, and launch() starts vexil on it.
class DesktopFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const QString error = x.start();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    void launch() {
        const QString error = x.launch();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString() << "\n" << x.vexilOutput().toStdString();
    }

    // A sheet of 20,000 short lines, a sum after every three.
    static QString bigSheet() {
        QStringList lines;
        for (int i = 0; i < 20000; ++i)
            lines << (i % 4 == 3 ? QStringLiteral("sum") : QString::number(i % 97) + QStringLiteral(" + 1"));
        return lines.join(u'\n');
    }

    // The bottom rows of the runs of bright pixels in a band of a screenshot, top to bottom, a run cut
    // by the band's bottom left out: the baselines of the text drawn there, when it has no descenders.
    static std::vector<int> inkBottoms(const QImage& shot, const QRect& band) {
        std::vector<int> bottoms;
        bool inside = false;
        const QRect area = band.intersected(shot.rect());
        for (int y = area.top(); y <= area.bottom(); ++y) {
            bool ink = false;
            for (int xx = area.left(); xx <= area.right() && !ink; ++xx)
                ink = qGray(shot.pixel(xx, y)) > 80;
            if (ink) inside = true;
            if (!ink && inside) {
                bottoms.push_back(y - 1);
                inside = false;
            }
        }
        return bottoms;
    }

    // The bottoms of the gutter's line numbers, top to bottom: every line's number sits on its baseline.
    static std::vector<int> numberBaselines(const QImage& shot) {
        return inkBottoms(shot,
                          QRect(QPoint(gutterLeft, contentTop), QPoint(gutterRight - 1, contentBottom - 1)));
    }

    // Waits on files (a sheet is saved half a second after the last edit) and on the screen.
    static constexpr int saveTimeoutMs = 15'000;
    static constexpr int uiTimeoutMs = 15'000;

    // Keeps a screenshot named after the step, for a failure's message.
    std::string shot(const char* step) {
        return x.keepScreenshot(QString::fromLatin1(step).replace(u' ', u'-')).toStdString();
    }

    static std::string escaped(QString text) {
        return text.replace(u'\n', QStringLiteral("\\n")).toStdString();
    }

    // Waits until the sheet's file holds exactly the text; the message shows what it holds instead.
    void expectSheet(const QString& id, const QString& expected, const char* step) {
        const bool saved = XSession::waitFor([&] { return x.sheetText(id) == expected; }, saveTimeoutMs);
        EXPECT_TRUE(saved) << step << ": the sheet file holds \""
                           << escaped(x.sheetText(id).value_or("<none>")) << "\", expected \""
                           << escaped(expected) << "\" (screenshot " << shot(step) << ")";
    }

    // The entry with that id in the list of sheets ("pages") or of folders ("groups").
    QJsonObject entry(const QString& list, const QString& id) const {
        for (const QJsonValue& value : x.index().value(list).toArray())
            if (value[QStringLiteral("id")] == id) return value.toObject();
        return {};
    }
    QJsonObject page(const QString& id) const { return entry(QStringLiteral("pages"), id); }
    QJsonObject folder(const QString& id) const { return entry(QStringLiteral("groups"), id); }

    // The list of sheets as it stands on disk, for a failure's message.
    std::string library() const { return QJsonDocument(x.index()).toJson().toStdString(); }

    // Two sheets: "Holiday" (flight = $400), which is open, and "Groceries" (milk = $3) in the folder "Home",
    // where a search for "milk" finds a sheet inside a folder.
    void seedGroceriesInAFolder(const QString& holiday, const QString& groceries, const QString& home) {
        x.seed({{holiday, QStringLiteral("Holiday"), QStringLiteral("flight = $400")},
                {groceries, QStringLiteral("Groceries"), QStringLiteral("milk = $3"), home}},
               {{home, QStringLiteral("Home"), false}}, holiday);
    }

    // Ctrl+N, and the new sheet it makes: selected, in the list, and none of those listed before. Once it
    // is there the keys before it have been handled (a new sheet saves the open one first). Nothing, with
    // a failure, when none came.
    std::optional<QString> newSheet(const char* step) {
        QStringList before;
        for (const QJsonValue& value : x.index().value(QStringLiteral("pages")).toArray())
            before << value[QStringLiteral("id")].toString();
        x.keys({QStringLiteral("ctrl+n")});
        std::optional<QString> created;
        const bool made = XSession::waitFor(
            [&] {
                created = x.selectedId();
                return created && !before.contains(*created) && !page(*created).isEmpty();
            },
            uiTimeoutMs);
        EXPECT_TRUE(made) << step << ": Ctrl+N made no new sheet (screenshot " << shot(step) << ")";
        return made ? created : std::nullopt;
    }

    void waitForMenus(int count, const char* step) {
        ASSERT_TRUE(XSession::waitFor([&] { return x.openMenus().size() == count; }, uiTimeoutMs))
            << step << ": " << x.openMenus().size() << " menus open, expected " << count << " (screenshot "
            << shot(step) << ")";
    }

    XSession x;
};
