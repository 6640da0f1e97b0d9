// The program as a screen reader finds it: its accessible tree read over AT-SPI (a private D-Bus session,
// at-spi2-core's bus, Qt's bridge always on), the focus events it sends, and its actions done through that
// tree, each step checking its effect on the screen as well.
#include "AtSpi.h"
#include "DesktopFixture.h"

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QThread>
#include <gtest/gtest.h>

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

    // A focus event naming an object with that role (and that name, unless empty).
    static bool isFocusOf(const QJsonObject& event, const QString& role, const QString& name = {}) {
        return event.value(QStringLiteral("type")).toString() ==
                   QLatin1String("object:state-changed:focused") &&
               event.value(QStringLiteral("detail1")).toInt() == 1 &&
               event.value(QStringLiteral("role")).toString() == role &&
               (name.isEmpty() || event.value(QStringLiteral("name")).toString() == name);
    }
    static std::string outline(const QList<QJsonObject>& events) {
        std::string out;
        for (const QJsonObject& event : events)
            out += QJsonDocument(event).toJson(QJsonDocument::Compact).toStdString() + "\n";
        return out;
    }
    void listen(const QStringList& events) {
        QString error;
        ASSERT_TRUE(atspi.listen(events, &error)) << error.toStdString();
    }
    // Waits until an event heard from the index on is taken; the events heard, for a failure's message.
    bool waitForEvent(const std::function<bool(const QJsonObject&)>& take, qsizetype from = 0,
                      int timeoutMs = uiTimeoutMs) {
        return XSession::waitFor(
            [&] {
                const QList<QJsonObject> heard = atspi.heard();
                return std::any_of(heard.begin() + std::min(from, heard.size()), heard.end(), take);
            },
            timeoutMs);
    }
    // Waits until the object with that role and name has the focus.
    void expectFocus(const QString& role, const QString& name, const char* step) {
        expectObject(role, name, step, [](const QJsonObject& object) {
            return AtSpi::hasState(object, QStringLiteral("focused"));
        });
    }
    // Listens for notifications as they show. Their names are read as the events come, and the bridge tells
    // a name's change only to those listening for it.
    void listenForNotices() {
        listen({QStringLiteral("object:state-changed:showing"),
                QStringLiteral("object:property-change:accessible-name")});
    }
    // A notification heard with a name the predicate takes.
    static bool isNotice(const QJsonObject& event, const std::function<bool(const QString&)>& name) {
        return event.value(QStringLiteral("role")).toString() == QLatin1String("notification") &&
               name(event.value(QStringLiteral("name")).toString());
    }

    // The focus events heard from the index on, once no new one came for a while.
    QList<QJsonObject> settledFocusEvents(qsizetype from = 0) {
        qsizetype count = atspi.heard().size();
        for (int round = 0; round < 20; ++round) {
            QThread::msleep(700);
            if (std::exchange(count, atspi.heard().size()) == count) break;
        }
        QList<QJsonObject> focus;
        const QList<QJsonObject> heard = atspi.heard();
        for (qsizetype i = std::min(from, heard.size()); i < heard.size(); ++i)
            if (heard[i].value(QStringLiteral("detail1")).toInt() == 1 &&
                heard[i].value(QStringLiteral("type")).toString() ==
                    QLatin1String("object:state-changed:focused"))
                focus.append(heard[i]);
        return focus;
    }

    static double current(const QJsonObject& object) {
        return object.value(QStringLiteral("value"))[QStringLiteral("current")].toDouble(-1);
    }

    AtSpi atspi{x};
};

// The drawer: a folder's row is expandable and collapsed. Settings: each number is a spin button named by
// its label and holding its value, which the arrows step. The game: a panel described by its score.
// About: its icon is a button whose Press action plays the GIF in a pop-up that shows on the screen and
// in the tree.
TEST_F(AccessibilityDesktop, DrawerSettingsTheGameAndTheAboutIconAreReadAndUsedThroughTheTree) {
    x.seed({{sheet1, QStringLiteral("Sheet 1"), QStringLiteral("2 + 3")},
            {sheet2, QStringLiteral("Sheet 2"), QString(), folder1}},
           {{folder1, QStringLiteral("Travel"), true}}, sheet1);
    ASSERT_NO_FATAL_FAILURE(launch());
    expectObject(QStringLiteral("push button"), QStringLiteral("About VEXIL"), "main window in the tree");

    const QJsonObject folder =
        expectObject(QStringLiteral("list item"), QStringLiteral("Travel folder, 1 sheet"), "folder row");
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
    expectObject(
        QStringLiteral("panel"), QStringLiteral("Snake game. Arrow keys to steer, Escape to close."),
        "the game", [](const QJsonObject& object) {
            return object.value(QStringLiteral("description")).toString().startsWith(QLatin1String("Score "));
        });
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
    expectFocus(QStringLiteral("text"), QStringLiteral("Sheet"), "the sheet");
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

// A screen reader speaks what the focus events name. They come only from what has the keys: a new sheet
// named with Return and typed into ends on the sheet's text whatever the drawer rebuilds meanwhile, and no
// row claims the focus; typing in the drawer's search and turning folders off in Settings rebuild the rows
// without a focus event from them.
TEST_F(AccessibilityDesktop, FocusEventsComeOnlyFromWhatHasTheKeys) {
    x.seed({{sheet1, QStringLiteral("Sheet 1"), QStringLiteral("2 + 3")},
            {sheet2, QStringLiteral("Sheet 2"), QString()}},
           {}, sheet1);
    ASSERT_NO_FATAL_FAILURE(launch());
    expectFocus(QStringLiteral("text"), QStringLiteral("Sheet"), "the sheet");
    ASSERT_NO_FATAL_FAILURE(listen({QStringLiteral("object:state-changed:focused")}));
    const auto rowFocus = [](const QJsonObject& event) {
        return isFocusOf(event, QStringLiteral("list item"));
    };

    const std::optional<QString> created = newSheet("Ctrl+N");
    ASSERT_TRUE(created);
    // The name field is heard last while it has the keys.
    QList<QJsonObject> focus = settledFocusEvents();
    ASSERT_FALSE(focus.isEmpty());
    EXPECT_TRUE(isFocusOf(focus.last(), QStringLiteral("text"), QStringLiteral("Name"))) << outline(focus);
    x.keys({QStringLiteral("Return")});
    x.type(QStringLiteral("rent = 1200"));
    x.keys({QStringLiteral("Return")});
    x.type(QStringLiteral("food = 300"));
    x.keys({QStringLiteral("Up"), QStringLiteral("Down")});
    expectSheet(*created, QStringLiteral("rent = 1200\nfood = 300"), "typed into the new sheet");
    focus = settledFocusEvents();
    ASSERT_FALSE(focus.isEmpty());
    EXPECT_TRUE(isFocusOf(focus.last(), QStringLiteral("text"), QStringLiteral("Sheet"))) << outline(focus);
    EXPECT_TRUE(std::none_of(focus.begin(), focus.end(), rowFocus)) << outline(focus);
    const std::optional<QJsonObject> tree = atspi.tree();
    ASSERT_TRUE(tree);
    const QList<QJsonObject> focusedRows = AtSpi::findAll(*tree, [](const QJsonObject& object) {
        return object.value(QStringLiteral("role")).toString() == QLatin1String("list item") &&
               AtSpi::hasState(object, QStringLiteral("focused"));
    });
    EXPECT_TRUE(focusedRows.isEmpty()) << AtSpi::outline(*tree).toStdString();

    qsizetype mark = atspi.heard().size();
    x.keys({QStringLiteral("ctrl+alt+f")});
    x.type(QStringLiteral("Sheet 1"));
    expectObject(
        QStringLiteral("list"), QStringLiteral("Drawer"), "the search's rows",
        [](const QJsonObject& list) { return list.value(QStringLiteral("children")).toArray().size() <= 2; });
    focus = settledFocusEvents(mark);
    ASSERT_FALSE(focus.isEmpty());
    EXPECT_TRUE(isFocusOf(focus.last(), QStringLiteral("text"), QStringLiteral("Search the Drawer")))
        << outline(focus);
    EXPECT_TRUE(std::none_of(focus.begin(), focus.end(), rowFocus)) << outline(focus);

    x.keys({QStringLiteral("Escape"), QStringLiteral("ctrl+comma")});
    expectFocus(QStringLiteral("spin button"), QStringLiteral("Text Size:"), "Settings");
    const QString folders = QStringLiteral("Organise Sheets in Folders");
    const auto checkBoxFocused = [&] {
        const std::optional<QJsonObject> read = atspi.tree();
        const std::optional<QJsonObject> box =
            read ? AtSpi::find(*read, QStringLiteral("check box"), folders) : std::nullopt;
        return box && AtSpi::hasState(*box, QStringLiteral("focused"));
    };
    for (int tab = 0; tab < 10 && !checkBoxFocused(); ++tab)
        x.keys({QStringLiteral("Tab")});
    ASSERT_TRUE(checkBoxFocused()) << "Tab reached no folders check box (screenshot " << shot("folders")
                                   << ")";
    mark = atspi.heard().size();
    x.keys({QStringLiteral("space")});
    expectObject(QStringLiteral("check box"), folders, "folders turned off", [](const QJsonObject& object) {
        return !AtSpi::hasState(object, QStringLiteral("checked"));
    });
    focus = settledFocusEvents(mark);
    EXPECT_TRUE(std::none_of(focus.begin(), focus.end(), rowFocus)) << outline(focus);
}

// Moving between the menus with the keys moves the focus to the item made active in the menu reached, and
// leaves it there: F10 opens the application's menu, Right goes on to File, then to Edit.
TEST_F(AccessibilityDesktop, MenusAreToldAsTheKeysMoveBetweenThem) {
    x.seed({{sheet1, QStringLiteral("Sheet 1"), QStringLiteral("6 * 7")}}, {}, sheet1);
    ASSERT_NO_FATAL_FAILURE(launch());
    x.type(QStringLiteral(" + 1")); // something to undo
    expectSheet(sheet1, QStringLiteral("6 * 7 + 1"), "typed");
    ASSERT_NO_FATAL_FAILURE(listen({QStringLiteral("object:state-changed:focused")}));
    x.keys({QStringLiteral("F10")});
    ASSERT_NO_FATAL_FAILURE(waitForMenus(1, "F10"));
    EXPECT_TRUE(waitForEvent([](const QJsonObject& event) {
        return isFocusOf(event, QStringLiteral("menu item"), QStringLiteral("About VEXIL"));
    })) << outline(atspi.heard());
    qsizetype mark = atspi.heard().size();
    x.keys({QStringLiteral("Right")});
    EXPECT_TRUE(waitForEvent(
        [](const QJsonObject& event) {
            return isFocusOf(event, QStringLiteral("menu item"), QStringLiteral("New Sheet"));
        },
        mark))
        << outline(atspi.heard());
    QList<QJsonObject> focus = settledFocusEvents(mark);
    ASSERT_FALSE(focus.isEmpty());
    EXPECT_TRUE(isFocusOf(focus.last(), QStringLiteral("menu item"), QStringLiteral("New Sheet")))
        << outline(focus);
    mark = atspi.heard().size();
    x.keys({QStringLiteral("Right")});
    const bool undo = waitForEvent(
        [](const QJsonObject& event) {
            return isFocusOf(event, QStringLiteral("menu item"), QStringLiteral("Undo"));
        },
        mark);
    focus = settledFocusEvents(mark);
    EXPECT_TRUE(undo) << outline(focus);
    ASSERT_FALSE(focus.isEmpty());
    EXPECT_TRUE(isFocusOf(focus.last(), QStringLiteral("menu item"), QStringLiteral("Undo")))
        << outline(focus);
    x.keys({QStringLiteral("Escape"), QStringLiteral("Escape")});
    ASSERT_NO_FATAL_FAILURE(waitForMenus(0, "Escape"));
}

// An unfinished line's error stays hidden while it is typed, but the caret moved onto the line hears it
// and finds it among the results.
TEST_F(AccessibilityDesktop, AnUnfinishedLineIsHeardWhenTheCaretMovesOntoIt) {
    x.seed({{sheet1, QStringLiteral("Sheet 1"), QStringLiteral("12 +\n2 * 3")}}, {}, sheet1);
    ASSERT_NO_FATAL_FAILURE(launch());
    expectFocus(QStringLiteral("text"), QStringLiteral("Sheet"), "the sheet");
    ASSERT_NO_FATAL_FAILURE(listenForNotices());
    const QString error = QStringLiteral("Line 1: Expected a value");
    const auto holdsTheError = [&](const QJsonObject& group) {
        return AtSpi::find(group, QStringLiteral("label"), error).has_value();
    };
    // Below the line its error shows; moved onto it, the caret hears it.
    x.keys({QStringLiteral("ctrl+End")});
    expectObject(QStringLiteral("panel"), QStringLiteral("Results"), "the caret below the line",
                 holdsTheError);
    x.keys({QStringLiteral("Up")});
    EXPECT_TRUE(waitForEvent([&](const QJsonObject& event) {
        return isNotice(event, [&](const QString& name) { return name == error; });
    })) << outline(atspi.heard());
    expectObject(QStringLiteral("panel"), QStringLiteral("Results"), "the error among the results",
                 holdsTheError);
}

// The game card's description holds its score and best, says when the game is over, and is announced as
// it changes.
TEST_F(AccessibilityDesktop, TheGameCardDescribesItsScore) {
    x.seed({{sheet1, QStringLiteral("Sheet 1"), QString()}}, {}, sheet1);
    ASSERT_NO_FATAL_FAILURE(launch());
    act(QStringLiteral("label"), QStringLiteral("VEXIL"), QStringLiteral("Play Snake"), "wordmark");
    const QString name = QStringLiteral("Snake game. Arrow keys to steer, Escape to close.");
    expectObject(QStringLiteral("panel"), name, "the game", [](const QJsonObject& object) {
        return object.value(QStringLiteral("description")).toString() == QLatin1String("Score 0, Best 0");
    });
    // Straight on into the wall: the end is announced, as every change of the description is.
    ASSERT_NO_FATAL_FAILURE(listenForNotices());
    x.keys({QStringLiteral("Up")});
    expectObject(QStringLiteral("panel"), name, "the game over", [](const QJsonObject& object) {
        const QString description = object.value(QStringLiteral("description")).toString();
        return description.startsWith(QLatin1String("Game Over")) &&
               description.contains(QLatin1String("Score "));
    });
    EXPECT_TRUE(waitForEvent([](const QJsonObject& event) {
        return isNotice(
            event, [](const QString& name) { return name.startsWith(QLatin1String("Game Over. Score ")); });
    })) << outline(atspi.heard());
    x.keys({QStringLiteral("Escape")});
}

// The drawer's folders from the keys, as in a tree: Left on a sheet in a folder goes to the folder, Left
// folds it and Right unfolds it; the row's state says which, its name does not.
TEST_F(AccessibilityDesktop, LeftAndRightFoldAndUnfoldAFolderRow) {
    x.seed({{sheet1, QStringLiteral("Sheet 1"), QStringLiteral("2 + 3")},
            {sheet2, QStringLiteral("Sheet 2"), QStringLiteral("4 + 5"), folder1}},
           {{folder1, QStringLiteral("Travel"), false}}, sheet2);
    ASSERT_NO_FATAL_FAILURE(launch());
    x.keys({QStringLiteral("ctrl+alt+f"), QStringLiteral("Down")});
    expectObject(
        QStringLiteral("list item"), QStringLiteral("Sheet 2"), "the open sheet's row",
        [](const QJsonObject& object) { return AtSpi::hasState(object, QStringLiteral("focused")); });
    const QString travel = QStringLiteral("Travel folder, 1 sheet");
    const auto folderIs = [](const char* state) {
        return [state](const QJsonObject& object) {
            return AtSpi::hasState(object, QStringLiteral("focused")) &&
                   AtSpi::hasState(object, QString::fromLatin1(state));
        };
    };
    x.keys({QStringLiteral("Left")});
    expectObject(QStringLiteral("list item"), travel, "Left: its folder", folderIs("expanded"));
    x.keys({QStringLiteral("Left")});
    // Folded, it says which sheet it hides.
    expectObject(QStringLiteral("list item"), travel + QStringLiteral(", contains the open sheet Sheet 2"),
                 "Left: folded", folderIs("collapsed"));
    EXPECT_TRUE(XSession::waitFor([&] { return folder(folder1).value(QStringLiteral("collapsed")).toBool(); },
                                  uiTimeoutMs))
        << library();
    x.keys({QStringLiteral("Right")});
    expectObject(QStringLiteral("list item"), travel, "Right: unfolded", folderIs("expanded"));
    const QJsonObject inside = expectObject(QStringLiteral("list item"), QStringLiteral("Sheet 2"), "inside");
    EXPECT_EQ(inside.value(QStringLiteral("description")).toString(), QStringLiteral("In the folder Travel"));

    // Into the sheet and back: Shift+Tab names the row it reaches.
    x.keys({QStringLiteral("Down"), QStringLiteral("Return")});
    expectFocus(QStringLiteral("text"), QStringLiteral("Sheet"), "the sheet");
    ASSERT_NO_FATAL_FAILURE(listen({QStringLiteral("object:state-changed:focused")}));
    x.keys({QStringLiteral("shift+Tab")});
    EXPECT_TRUE(waitForEvent([](const QJsonObject& event) {
        return isFocusOf(event, QStringLiteral("list item"), QStringLiteral("Sheet 2"));
    })) << outline(atspi.heard());
}

// Smaller things a screen reader hears: "No Matches" in the drawer's search and "Not found" in the find
// bar as notifications, the find field and the fields' clear buttons named, the Help button never told
// collapsed, and Settings' fields described by their unit and range.
TEST_F(AccessibilityDesktop, NoMatchesNotFoundHelpAndSettingsAreHeard) {
    x.seed({{sheet1, QStringLiteral("Sheet 1"), QStringLiteral("6 * 7")}}, {}, sheet1);
    ASSERT_NO_FATAL_FAILURE(launch());
    expectFocus(QStringLiteral("text"), QStringLiteral("Sheet"), "the sheet");
    ASSERT_NO_FATAL_FAILURE(listenForNotices());
    // Shown, not gone.
    const auto notice = [](const char* name) {
        return [name](const QJsonObject& event) {
            return event.value(QStringLiteral("detail1")).toInt() == 1 &&
                   isNotice(event, [&](const QString& heard) { return heard == QLatin1String(name); });
        };
    };
    const auto hasClearButton = [](const QJsonObject& field) {
        return AtSpi::find(field, QStringLiteral("push button"), QStringLiteral("Clear")).has_value();
    };

    x.keys({QStringLiteral("ctrl+alt+f")});
    x.type(QStringLiteral("zzz"));
    EXPECT_TRUE(waitForEvent(notice("No Matches"))) << outline(atspi.heard());
    expectObject(QStringLiteral("text"), QStringLiteral("Search the Drawer"), "the search's clear button",
                 hasClearButton);
    x.keys({QStringLiteral("Escape")});

    x.keys({QStringLiteral("ctrl+f")});
    expectObject(QStringLiteral("text"), QStringLiteral("Find"), "the find field",
                 [&](const QJsonObject& object) {
                     return AtSpi::hasState(object, QStringLiteral("focused")) && hasClearButton(object);
                 });
    x.type(QStringLiteral("qqq"));
    EXPECT_TRUE(waitForEvent(notice("Not found"))) << outline(atspi.heard());
    x.keys({QStringLiteral("Escape")});

    // The Help button is never told collapsed, as it would stay while Help opens.
    x.keys({QStringLiteral("ctrl+question")});
    expectFocus(QStringLiteral("text"), QStringLiteral("Help"), "Help");
    const std::optional<QJsonObject> tree = atspi.tree();
    ASSERT_TRUE(tree);
    const std::optional<QJsonObject> button =
        AtSpi::find(*tree, QStringLiteral("push button"), QStringLiteral("Help"));
    ASSERT_TRUE(button) << AtSpi::outline(*tree).toStdString();
    EXPECT_FALSE(AtSpi::hasState(*button, QStringLiteral("collapsed")) ||
                 AtSpi::hasState(*button, QStringLiteral("expandable")))
        << AtSpi::outline(*button).toStdString();
    x.keys({QStringLiteral("Escape")});

    x.keys({QStringLiteral("ctrl+comma")});
    for (const auto& [field, description] : {std::pair{"Text Size:", "pt (11 to 30)"},
                                             std::pair{"Max Decimal Places:", "(0 to 12, display only)"},
                                             std::pair{"CSS em/rem Base:", "px (8 to 96)"}})
        expectObject(QStringLiteral("spin button"), QString::fromUtf8(field), field,
                     [&](const QJsonObject& object) {
                         return object.value(QStringLiteral("description")).toString() ==
                                QString::fromUtf8(description);
                     });
    x.keys({QStringLiteral("Escape")});
}

} // namespace
} // namespace accessibility_desktop
