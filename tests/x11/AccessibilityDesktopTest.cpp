// The program as a screen reader finds it: its accessible tree read over AT-SPI (a private D-Bus session,
// at-spi2-core's bus, Qt's bridge always on), the focus events it sends, and its actions done through that
// tree, each step checking its effect on the screen as well.
#include "AtSpi.h"
#include "DesktopFixture.h"

#include <QImage>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <QFile>
#include <QThread>

#include <algorithm>
#include <sys/stat.h>

// Named, so that the tests of the other files built in the same unit keep their own names.
namespace accessibility_desktop {
namespace {

const QString sheet1 = QStringLiteral("61111111-1111-4111-8111-111111111111");
const QString sheet2 = QStringLiteral("62222222-2222-4222-8222-222222222222");
const QString folder1 = QStringLiteral("63333333-3333-4333-8333-333333333333");

class AccessibilityDesktop : public DesktopFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DesktopFixture::SetUp());
        const AtSpi::Started started = atspi.start();
        if (started.busUnavailable)
            GTEST_SKIP() << "the AT-SPI bus cannot start here, so there is no tree to read: "
                         << started.message.toStdString();
        ASSERT_TRUE(started.ok) << started.message.toStdString();
    }

    void TearDown() override {
        // The program ends before its bus does.
        x.sendTerm();
        x.waitForExit(10'000);
    }

    // Waits for the object with that role and name for which more holds; fails with the tree read last.
    QJsonObject expectObject(const QString& role, const QString& name, const char* step,
                             const std::function<bool(const QJsonObject&)>& more = {}) {
        QJsonObject last;
        const std::optional<QJsonObject> found = atspi.waitFor(
            [&](const QJsonObject& object) {
                return object.value(QStringLiteral("role")).toString() == role &&
                       object.value(QStringLiteral("name")).toString() == name && (!more || more(object));
            },
            uiTimeoutMs, &last);
        EXPECT_TRUE(found.has_value())
            << step << ": no " << role.toStdString() << " \"" << name.toStdString()
            << "\" as expected in the tree:\n"
            << AtSpi::outline(last).toStdString() << "(screenshot " << shot(step) << ")";
        return found.value_or(QJsonObject());
    }

    void act(const QString& role, const QString& name, const QString& action, const char* step) {
        QString error;
        ASSERT_TRUE(atspi.act(role, name, action, &error))
            << step << ": the " << role.toStdString() << " \"" << name.toStdString() << "\" did not "
            << action.toStdString() << " " << error.toStdString();
    }

    static double current(const QJsonObject& object) {
        return object.value(QStringLiteral("value"))[QStringLiteral("current")].toDouble(-1);
    }

    AtSpi atspi{x};
};

// The drawer: a folder's row is expandable and collapsed. Settings: each number is a spin button named by
// its label and holding its value, which the arrows step. The game: a panel whose value is the score.
// About: its icon is a button whose Press action plays the GIF in a pop-up that shows on the screen and
// in the tree.
TEST_F(AccessibilityDesktop, DrawerSettingsTheGameAndTheAboutIconAreReadAndUsedThroughTheTree) {
    x.seed({{sheet1, QStringLiteral("Sheet 1"), QStringLiteral("2 + 3")},
            {sheet2, QStringLiteral("Sheet 2"), QString(), folder1}},
           {{folder1, QStringLiteral("Travel"), true}}, sheet1);
    ASSERT_NO_FATAL_FAILURE(launch());
    expectObject(QStringLiteral("push button"), QStringLiteral("About VEXIL"), "main window in the tree");

    const QJsonObject folder = expectObject(
        QStringLiteral("list item"), QStringLiteral("Travel folder, 1 sheet, collapsed"), "folder row");
    EXPECT_TRUE(AtSpi::hasState(folder, QStringLiteral("expandable")));
    EXPECT_TRUE(AtSpi::hasState(folder, QStringLiteral("collapsed")));
    EXPECT_FALSE(AtSpi::hasState(folder, QStringLiteral("expanded")));
    const QJsonObject open =
        expectObject(QStringLiteral("list item"), QStringLiteral("Sheet 1"), "open sheet's row");
    EXPECT_TRUE(AtSpi::hasState(open, QStringLiteral("selected")));
    EXPECT_FALSE(AtSpi::hasState(open, QStringLiteral("expandable")));

    x.keys({QStringLiteral("ctrl+comma")});
    const QJsonObject textSize = expectObject(
        QStringLiteral("spin button"), QStringLiteral("Text Size:"), "Settings field",
        [](const QJsonObject& object) { return AtSpi::hasState(object, QStringLiteral("focused")); });
    EXPECT_EQ(current(textSize), 15);
    EXPECT_EQ(textSize.value(QStringLiteral("value"))[QStringLiteral("minimum")].toDouble(), 11);
    EXPECT_EQ(textSize.value(QStringLiteral("value"))[QStringLiteral("maximum")].toDouble(), 30);
    EXPECT_EQ(textSize.value(QStringLiteral("text")).toString(), QStringLiteral("15"));
    for (const char* label :
         {"Max Decimal Places:", "Currency Decimals:", "Crypto Decimals:", "CSS em/rem Base:"})
        expectObject(QStringLiteral("spin button"), QString::fromUtf8(label), label);
    x.keys({QStringLiteral("Up")});
    expectObject(QStringLiteral("spin button"), QStringLiteral("Text Size:"), "Up stepped the field",
                 [](const QJsonObject& object) { return current(object) == 16; });
    x.keys({QStringLiteral("Down"), QStringLiteral("Escape")});
    ASSERT_TRUE(XSession::waitFor([&] { return x.activeWindow() == x.window(); }, uiTimeoutMs))
        << "Escape left Settings in front";

    act(QStringLiteral("label"), QStringLiteral("VEXIL"), QStringLiteral("Play Snake"), "wordmark");
    const QJsonObject game = expectObject(
        QStringLiteral("panel"), QStringLiteral("Snake game. Arrow keys to steer, Escape to close."),
        "the game", [](const QJsonObject& object) { return object.contains(QStringLiteral("value")); });
    EXPECT_EQ(current(game), 0);
    x.keys({QStringLiteral("Escape")});

    act(QStringLiteral("push button"), QStringLiteral("About VEXIL"), QStringLiteral("Press"),
        "About button");
    ASSERT_TRUE(XSession::waitFor([&] { return x.windowsNamed(QStringLiteral("^About VEXIL$")).size() == 1; },
                                  uiTimeoutMs))
        << "the About button's Press action showed no About window";
    const QJsonObject icon =
        expectObject(QStringLiteral("push button"), QStringLiteral("VEXIL Icon"), "About icon");
    EXPECT_TRUE(AtSpi::strings(icon.value(QStringLiteral("actions"))).contains(QStringLiteral("Press")));
    EXPECT_TRUE(AtSpi::hasState(icon, QStringLiteral("focusable")));
    EXPECT_EQ(icon.value(QStringLiteral("description")).toString(), QStringLiteral("Click to play a GIF"));
    EXPECT_TRUE(x.openMenus().isEmpty());

    act(QStringLiteral("push button"), QStringLiteral("VEXIL Icon"), QStringLiteral("Press"), "About icon");
    QStringList popups;
    ASSERT_TRUE(XSession::waitFor([&] { return (popups = x.openMenus()).size() == 1; }, uiTimeoutMs))
        << "the icon's Press action showed no pop-up (screenshot " << shot("gif pop-up") << ")";
    EXPECT_EQ(x.windowSize(popups.first()).value_or(QSize()).width(), 240);
    // The GIF plays: its pop-up shows another frame a moment later.
    const QImage first = x.screenshot(popups.first());
    EXPECT_TRUE(XSession::waitFor([&] { return x.screenshot(popups.first()) != first; }, uiTimeoutMs))
        << "the GIF's pop-up shows one still picture";
    expectObject(
        QStringLiteral("push button"), QStringLiteral("VEXIL Icon"), "icon expanded",
        [](const QJsonObject& object) { return AtSpi::hasState(object, QStringLiteral("expanded")); });
    expectObject(
        QStringLiteral("image"), QStringLiteral("Animated GIF"), "GIF in the tree",
        [](const QJsonObject& object) { return AtSpi::hasState(object, QStringLiteral("showing")); });
}

// Help from the keyboard takes the focus, and its text is what a screen reader reads there; after Escape
// the sheet has the focus again. Down from the drawer's search reaches the sheet found in a folder, and
// that row is the focused object.
TEST_F(AccessibilityDesktop, HelpFromTheKeyboardAndTheRowReachedFromTheSearchHaveTheFocus) {
    seedGroceriesInAFolder(sheet1, sheet2, folder1);
    ASSERT_NO_FATAL_FAILURE(launch());
    x.keys({QStringLiteral("ctrl+question")});
    const QJsonObject help = expectObject(
        QStringLiteral("text"), QStringLiteral("Help"), "Help from the keyboard",
        [](const QJsonObject& object) { return AtSpi::hasState(object, QStringLiteral("focused")); });
    EXPECT_TRUE(help.value(QStringLiteral("text")).toString().contains(QStringLiteral("Copy All Results")))
        << help.value(QStringLiteral("text")).toString().left(200).toStdString();
    // A screen reader starts reading at the caret.
    EXPECT_EQ(help.value(QStringLiteral("caret")).toInt(-1), 0);
    x.keys({QStringLiteral("Escape")});
    expectObject(
        QStringLiteral("text"), QStringLiteral("Sheet"), "the sheet after Escape",
        [](const QJsonObject& object) { return AtSpi::hasState(object, QStringLiteral("focused")); });

    x.keys({QStringLiteral("ctrl+alt+f")});
    x.type(QStringLiteral("milk"));
    x.keys({QStringLiteral("Down")});
    expectObject(
        QStringLiteral("list item"), QStringLiteral("Groceries"), "the row reached",
        [](const QJsonObject& object) { return AtSpi::hasState(object, QStringLiteral("focused")); });
}

// A screen reader follows the focus events. Help from the keyboard: no caret move of the help text comes
// before its focus (one would be taken for the focus, and the focus then not read). A menu from the
// keyboard: as it closes the focus is told back in the sheet, so the reader leaves the menu's item gone.
TEST_F(AccessibilityDesktop, TheFocusIsToldAsHelpOpensAndAsAMenuCloses) {
    x.seed({{sheet1, QStringLiteral("Sheet 1"), QStringLiteral("6 * 7")}}, {}, sheet1);
    ASSERT_NO_FATAL_FAILURE(launch());
    expectObject(QStringLiteral("text"), QStringLiteral("Sheet"), "the sheet", [](const QJsonObject& object) {
        return AtSpi::hasState(object, QStringLiteral("focused"));
    });
    QString error;
    ASSERT_TRUE(atspi.listen(
        {QStringLiteral("object:state-changed:focused"), QStringLiteral("object:text-caret-moved")}, &error))
        << error.toStdString();
    const auto focusOf = [](const QJsonObject& event, const QString& role, const QString& name) {
        return event.value(QStringLiteral("type")).toString() ==
                   QLatin1String("object:state-changed:focused") &&
               event.value(QStringLiteral("detail1")).toInt() == 1 &&
               event.value(QStringLiteral("role")).toString() == role &&
               event.value(QStringLiteral("name")).toString() == name;
    };
    const auto outline = [](const QList<QJsonObject>& events) {
        std::string out;
        for (const QJsonObject& event : events)
            out += QJsonDocument(event).toJson(QJsonDocument::Compact).toStdString() + "\n";
        return out;
    };

    x.keys({QStringLiteral("ctrl+question")});
    QList<QJsonObject> heard;
    ASSERT_TRUE(XSession::waitFor(
        [&] {
            heard = atspi.heard();
            return std::any_of(heard.begin(), heard.end(), [&](const QJsonObject& event) {
                return focusOf(event, QStringLiteral("text"), QStringLiteral("Help"));
            });
        },
        uiTimeoutMs))
        << "Help took no focus:\n"
        << outline(heard);
    for (const QJsonObject& event : heard) {
        if (focusOf(event, QStringLiteral("text"), QStringLiteral("Help"))) break;
        EXPECT_FALSE(event.value(QStringLiteral("type")).toString() ==
                         QLatin1String("object:text-caret-moved") &&
                     event.value(QStringLiteral("name")).toString() == QLatin1String("Help"))
            << "the help text's caret moved before its focus came:\n"
            << outline(heard);
    }
    x.keys({QStringLiteral("Escape")});

    x.keys({QStringLiteral("shift+F10")});
    ASSERT_NO_FATAL_FAILURE(waitForMenus(1, "Shift+F10 in the sheet"));
    x.keys({QStringLiteral("Return")});
    ASSERT_NO_FATAL_FAILURE(waitForMenus(0, "Return on Copy Result"));
    EXPECT_TRUE(XSession::waitFor(
        [&] {
            heard = atspi.heard();
            qsizetype item = -1, sheet = -1;
            for (qsizetype i = 0; i < heard.size(); ++i) {
                if (heard[i].value(QStringLiteral("role")).toString() == QLatin1String("menu item") &&
                    heard[i].value(QStringLiteral("detail1")).toInt() == 1)
                    item = i;
                if (focusOf(heard[i], QStringLiteral("text"), QStringLiteral("Sheet"))) sheet = i;
            }
            return item >= 0 && sheet > item;
        },
        uiTimeoutMs))
        << "no focus told back in the sheet after the menu's item:\n"
        << outline(heard);
}

// The results column: what is typed into the sheet gets its result as an object of the results group,
// named by its line, on screen; a line that gets no result has none.
TEST_F(AccessibilityDesktop, TheResultOfWhatIsTypedIsInTheTree) {
    x.seed({{sheet1, QStringLiteral("Sheet 1"), QString()}}, {}, sheet1);
    ASSERT_NO_FATAL_FAILURE(launch());
    x.type(QStringLiteral("6 * 7"));
    expectSheet(sheet1, QStringLiteral("6 * 7"), "typed");
    const QJsonObject results = expectObject(
        QStringLiteral("panel"), QStringLiteral("Results"), "the result of 6 * 7",
        [](const QJsonObject& group) {
            return !AtSpi::findAll(group, [](const QJsonObject& object) {
                        return object.value(QStringLiteral("name")).toString().contains(QStringLiteral("42"));
                    }).isEmpty();
        });
    const QList<QJsonObject> found = AtSpi::findAll(results, [](const QJsonObject& object) {
        return object.value(QStringLiteral("name")).toString().contains(QStringLiteral("42"));
    });
    ASSERT_EQ(found.size(), 1) << AtSpi::outline(results).toStdString();
    EXPECT_EQ(found.first().value(QStringLiteral("role")).toString(), QStringLiteral("label"));
    EXPECT_EQ(found.first().value(QStringLiteral("name")).toString(), QStringLiteral("Line 1: 42"));
    EXPECT_TRUE(AtSpi::hasState(found.first(), QStringLiteral("showing")));

    x.keys({QStringLiteral("Return")});
    x.type(QStringLiteral("2 +"));
    x.keys({QStringLiteral("Return")});
    expectSheet(sheet1, QStringLiteral("6 * 7\n2 +\n"), "an unfinished line");
    expectObject(QStringLiteral("panel"), QStringLiteral("Results"), "the unfinished line's error",
                 [](const QJsonObject& group) {
                     const QJsonArray children = group.value(QStringLiteral("children")).toArray();
                     return children.size() == 2 && children[1][QStringLiteral("name")].toString().startsWith(
                                                        QStringLiteral("Line 2: "));
                 });
}

// A sheet whose file the user made read-only opens read-only and says why in the status row, whose whole
// text a screen reader reads as its tip shows it; keys and quitting leave the file as it was, byte for byte.
TEST_F(AccessibilityDesktop, ASheetMadeReadOnlyIsKeptAsItIsAndSaysWhy) {
    x.seed({{sheet1, QStringLiteral("Sheet 1"), QStringLiteral("rent = $900\nfood = $300")}}, {}, sheet1);
    const QByteArray path = QFile::encodeName(x.sheetPath(sheet1));
    ASSERT_EQ(::chmod(path.constData(), 0444), 0);
    QFile before(x.sheetPath(sheet1));
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    ASSERT_NO_FATAL_FAILURE(launch());
    expectObject(QStringLiteral("status bar"),
                 QStringLiteral("This sheet's file is read-only, so edits won't be saved"), "the reason");
    x.type(QStringLiteral("x = 1"));
    x.keys({QStringLiteral("Return"), QStringLiteral("BackSpace"), QStringLiteral("ctrl+Up")});
    QThread::msleep(1500); // past the save's delay
    x.keys({QStringLiteral("ctrl+q")});
    EXPECT_TRUE(x.waitForExit(15'000)) << x.vexilOutput().toStdString();
    QFile after(x.sheetPath(sheet1));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes);
    struct stat st {};
    ASSERT_EQ(::stat(path.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

} // namespace
} // namespace accessibility_desktop
