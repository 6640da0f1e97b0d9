// The program on Qt's Wayland platform, with no X server to fall back to: under weston, its window on a
// headless output at 1x and 2x, and, with weston nested in a private X server so that keys and clicks
// reach it, typing, a result copied and pasted back, and Help placed by its button; under each of weston,
// KWin, mutter and sway nested, typing and the clipboard.
#include "WaylandSession.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <sys/prctl.h>

#include <csignal>

namespace wayland_desktop {
namespace {

constexpr int uiTimeoutMs = 15'000;
constexpr int saveTimeoutMs = 15'000;

std::string text(const QRect& r) {
    return QStringLiteral("%1x%2 at (%3, %4)")
        .arg(r.width())
        .arg(r.height())
        .arg(r.x())
        .arg(r.y())
        .toStdString();
}

// The mean brightness (0 to 255) of a band of rows of the image.
double brightness(const QImage& image, const QRect& band) {
    const QRect r = band.intersected(image.rect());
    if (r.isEmpty()) return -1;
    double sum = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            sum += qGray(image.pixel(x, y));
    return sum / (double(r.width()) * r.height());
}

// The arguments of the last line of a Wayland trace that holds the call, as numbers ("set_size(414,
// 700)" gives 414 and 700); empty when there is none.
QList<int> lastCall(const QString& trace, const QString& call) {
    const qsizetype at = trace.lastIndexOf(call + u'(');
    if (at < 0) return {};
    const qsizetype open = at + call.size() + 1;
    const qsizetype close = trace.indexOf(u')', open);
    QList<int> numbers;
    for (const QString& part : trace.mid(open, close - open).split(u','))
        numbers << part.trimmed().toInt();
    return numbers;
}

// Whether the trace shows a toplevel with that title given a parent: the toplevel's id on the line of its
// title, then a set_parent of the same id naming another toplevel.
bool hasParent(const QString& trace, const QString& title) {
    const QRegularExpression titled(
        QStringLiteral("(xdg_toplevel@\\d+)\\.set_title\\(\"%1\"\\)").arg(QRegularExpression::escape(title)));
    for (auto m = titled.globalMatch(trace); m.hasNext();) {
        const QString id = m.next().captured(1);
        if (trace.contains(QRegularExpression(QRegularExpression::escape(id) +
                                              QStringLiteral("\\.set_parent\\(xdg_toplevel@\\d+\\)"))))
            return true;
    }
    return false;
}

class WaylandDesktop : public ::testing::Test {
protected:
    static void SetUpTestSuite() {}

    // With a trace, the program's Wayland conversation is in its log.
    void start(WaylandSession& session, bool trace = false) {
        const QString error = session.start();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        const QString launched = session.launch(trace);
        ASSERT_TRUE(launched.isEmpty()) << launched.toStdString();
    }

    std::optional<QString> sheet(WaylandSession& session) {
        const auto id = session.x().selectedId();
        return id ? session.x().sheetText(*id) : std::nullopt;
    }

    // The window on the output; the pointer rests on it (where the keyboard follows it on every
    // compositor) and the line is typed into the sheet.
    std::optional<QRect> typeIntoWindow(WaylandSession& session, const QString& line) {
        const std::optional<QRect> window = session.windowsArea(session.screenshot());
        if (!window) return std::nullopt;
        session.x().xdotool({QStringLiteral("mousemove"), QString::number(window->center().x()),
                             QString::number(window->center().y())});
        session.x().type(line);
        expectSheet(session, line, "typed");
        return window;
    }

    void expectClipboard(WaylandSession& session, const QByteArray& expected, const char* step) {
        std::optional<QByteArray> pasted;
        const bool held = XSession::waitFor(
            [&] {
                pasted = session.runClient(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")});
                return pasted == expected;
            },
            uiTimeoutMs);
        EXPECT_TRUE(held) << step << ": the clipboard holds \"" << pasted.value_or("<nothing>").toStdString()
                          << "\" "
                          << XSession::keep(session.screenshot(), QString::fromLatin1(step)).toStdString();
    }

    void expectSheet(WaylandSession& session, const QString& expected, const char* step) {
        const bool saved = XSession::waitFor([&] { return sheet(session) == expected; }, saveTimeoutMs);
        EXPECT_TRUE(saved) << step << ": the sheet holds \""
                           << sheet(session).value_or("<none>").toStdString() << "\", expected \""
                           << expected.toStdString() << "\" (screenshot "
                           << XSession::keep(session.screenshot(), QString::fromLatin1(step)).toStdString()
                           << ")";
    }
};

// Headless, as CI runs it: the window shows natively, twice as large in output pixels at scale 2 (drawn
// at 2x, not scaled up), and the title bar Qt draws where weston leaves decorations to the client is as
// dark as the window.
TEST_F(WaylandDesktop, TheWindowShowsNativelyWithADarkTitleBarAtOneAndTwoTimes) {
    std::optional<QRect> windowAt1x;
    for (const int scale : {1, 2}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        WaylandSession session(WaylandSession::Backend::Headless, scale);
        ASSERT_NO_FATAL_FAILURE(start(session));
        QImage shot;
        std::optional<QRect> window;
        // Settled once two shots agree.
        ASSERT_TRUE(XSession::waitFor(
            [&] {
                const QImage next = session.screenshot();
                const bool same = !shot.isNull() && next == shot;
                shot = next;
                window = session.windowsArea(shot);
                return same && window;
            },
            uiTimeoutMs));
        const std::string kept =
            XSession::keep(shot, QStringLiteral("headless-%1x").arg(scale)).toStdString();
        EXPECT_EQ(shot.size(), QSize(1400, 900) * scale) << kept;
        if (scale == 1)
            windowAt1x = window;
        else if (windowAt1x) {
            EXPECT_NEAR(window->width(), windowAt1x->width() * 2, 4) << text(*window) << " " << kept;
            EXPECT_NEAR(window->height(), windowAt1x->height() * 2, 4) << text(*window) << " " << kept;
        }
        // The title bar: the top 20 points of the window, the program's dark grey, not the light default.
        const QRect titleBar(window->left(), window->top(), window->width(), 20 * scale);
        EXPECT_LT(brightness(shot, titleBar), 60) << "title bar " << text(titleBar) << " " << kept;
    }
}

// Nested, so that weston has a keyboard and a mouse: typed lines get their results (copied with Copy All
// Results and pasted back into the sheet), Help opens right under its "?" button as a popup of the
// window, Escape closes it, and the keys typed next land in the sheet.
TEST_F(WaylandDesktop, TypedLinesGetResultsAndHelpOpensUnderItsButton) {
    WaylandSession session(WaylandSession::Backend::NestedInX);
    ASSERT_NO_FATAL_FAILURE(start(session));
    XSession& x = session.x();
    // With no window manager the X keyboard follows the pointer: it rests on weston's output, in a corner
    // of the background.
    x.xdotool({QStringLiteral("mousemove"), QStringLiteral("3"), QStringLiteral("890")});
    x.type(QStringLiteral("6 * 7"));
    x.keys({QStringLiteral("Return")});
    x.type(QStringLiteral("2 + 3"));
    expectSheet(session, QStringLiteral("6 * 7\n2 + 3"), "typed");
    x.keys({QStringLiteral("ctrl+shift+c"), QStringLiteral("Return"), QStringLiteral("ctrl+v")});
    expectSheet(session, QStringLiteral("6 * 7\n2 + 3\n6 * 7 = 42\n2 + 3 = 5"), "results pasted back");

    QImage before = session.screenshot();
    const std::optional<QRect> window = session.windowsArea(before);
    ASSERT_TRUE(window);
    // The "?" button sits at the right end of the title strip, under the menu bar. Clicked: weston 10
    // refuses a popup's grab that a key press asks for, so from the keyboard Help (as any menu) closes
    // at once there, while other compositors take it.
    const QPoint button(window->right() - 26, window->top() + 62);
    // Weston follows the X pointer once it has entered weston's window anew.
    x.xdotool({QStringLiteral("mousemove"), QStringLiteral("1550"), QStringLiteral("950")});
    x.xdotool({QStringLiteral("mousemove"), QString::number(button.x()), QString::number(button.y())});
    QThread::msleep(300);
    before = session.screenshot(); // with the pointer over the button
    x.xdotool({QStringLiteral("click"), QStringLiteral("1")});
    std::optional<QRect> help;
    const bool shown = XSession::waitFor(
        [&] {
            help = WaylandSession::changedArea(before, session.screenshot());
            return help && help->height() > 200;
        },
        uiTimeoutMs);
    const QImage withHelp = session.screenshot();
    const std::string kept = XSession::keep(withHelp, QStringLiteral("help")).toStdString();
    ASSERT_TRUE(shown) << "Help did not show " << kept;
    // The panel hangs from the button: its top just under it, across the button's column.
    EXPECT_GE(help->top(), button.y()) << text(*help) << " in " << text(*window) << " " << kept;
    EXPECT_LE(help->top(), button.y() + 40) << text(*help) << " in " << text(*window) << " " << kept;
    EXPECT_LT(help->left(), button.x()) << text(*help) << " " << kept;
    EXPECT_GT(help->right(), button.x()) << text(*help) << " " << kept;
    // Its right edge on the button's (9 to the right of its middle), and whole on the output.
    EXPECT_NEAR(help->right(), button.x() + 9, 3) << text(*help) << " " << kept;
    EXPECT_LT(help->bottom(), WaylandSession::outputSize().height() - 1) << text(*help) << " " << kept;
    EXPECT_LT(help->right(), WaylandSession::outputSize().width() - 1) << text(*help) << " " << kept;

    x.keys({QStringLiteral("Escape")});
    const bool closed = XSession::waitFor(
        [&] {
            const auto left = WaylandSession::changedArea(before, session.screenshot());
            return !left || left->height() < 100;
        },
        uiTimeoutMs);
    EXPECT_TRUE(closed) << "Help still shown after Escape "
                        << XSession::keep(session.screenshot(), QStringLiteral("escape")).toStdString();
    x.keys({QStringLiteral("Return")});
    x.type(QStringLiteral("1 + 1"));
    expectSheet(session, QStringLiteral("6 * 7\n2 + 3\n6 * 7 = 42\n2 + 3 = 5\n1 + 1"), "typed after Help");
}

// Under weston Settings and About are dialogs of the window (each toplevel given the window as parent),
// and each time Escape closes one the key typed right after it reaches the sheet. (Weston fades a closed
// window out for about a second; a surface destroyed while shown keeps the keyboard from every window
// until the fade ends.)
TEST_F(WaylandDesktop, SettingsAndAboutAreDialogsOfTheWindowAndGiveTheKeysBack) {
    WaylandSession session(WaylandSession::Backend::NestedInX);
    ASSERT_NO_FATAL_FAILURE(start(session, true));
    XSession& x = session.x();
    const std::optional<QRect> window = session.windowsArea(session.screenshot());
    ASSERT_TRUE(window);
    // The About button ("i") sits 26 left of "?".
    const QPoint about(window->right() - 52, window->top() + 62);
    const auto pointAt = [&](QPoint p) {
        // Weston follows the X pointer once it has entered weston's window anew.
        x.xdotool({QStringLiteral("mousemove"), QStringLiteral("1550"), QStringLiteral("950")});
        x.xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
        QThread::msleep(300);
    };
    pointAt(window->center());
    QString typed;
    QStringList lost;
    for (int round = 1; round <= 5; ++round)
        for (const bool settings : {true, false}) {
            const std::string step = (settings ? "Settings " : "About ") + std::to_string(round);
            SCOPED_TRACE(step);
            if (!settings) pointAt(about);
            QThread::msleep(600); // the About button's hover tip shown, if any
            const QImage alone = session.screenshot();
            if (settings)
                x.keys({QStringLiteral("ctrl+comma")});
            else
                x.xdotool({QStringLiteral("click"), QStringLiteral("1")});
            ASSERT_TRUE(XSession::waitFor(
                [&] {
                    const auto changed = WaylandSession::changedArea(alone, session.screenshot());
                    return changed && changed->height() > 150;
                },
                uiTimeoutMs))
                << "not shown "
                << XSession::keep(session.screenshot(), QStringLiteral("dialog")).toStdString();
            if (round == 1) {
                EXPECT_TRUE(hasParent(session.vexilLog(),
                                      settings ? QStringLiteral("Settings") : QStringLiteral("About VEXIL")))
                    << "no set_parent for its toplevel";
            }
            XSession::keep(session.screenshot(), QString::fromStdString(step).replace(u' ', u'-'));
            x.keys({QStringLiteral("Escape")});
            const QString key = QString::number(round % 10);
            x.type(key);
            if (XSession::waitFor([&] { return sheet(session) == typed + key; }, 5'000))
                typed += key;
            else
                lost << QString::fromStdString(step);
            ASSERT_TRUE(XSession::waitFor(
                [&] {
                    const auto changed = WaylandSession::changedArea(alone, session.screenshot());
                    return !changed || changed->height() < 100;
                },
                uiTimeoutMs))
                << "Escape left it open "
                << XSession::keep(session.screenshot(), QStringLiteral("escape")).toStdString();
        }
    EXPECT_TRUE(lost.isEmpty()) << "the key typed right after Escape was lost after "
                                << lost.join(QStringLiteral(", ")).toStdString() << " (the sheet holds \""
                                << sheet(session).value_or(QStringLiteral("<none>")).toStdString() << "\")";
}

// Where weston leaves the decorations to the program, the title bar Qt draws does what a title bar does:
// a drag moves the window, the corner resizes it, its buttons maximise, restore and close it.
TEST_F(WaylandDesktop, TheTitleBarQtDrawsMovesResizesMaximisesAndCloses) {
    WaylandSession session(WaylandSession::Backend::NestedInX);
    ASSERT_NO_FATAL_FAILURE(start(session));
    XSession& x = session.x();
    const auto pointer = [&](QStringList steps) {
        // Weston follows the X pointer once it has entered weston's window anew.
        x.xdotool({QStringLiteral("mousemove"), QStringLiteral("1550"), QStringLiteral("950")});
        x.xdotool(steps);
        QThread::msleep(300);
    };
    const auto move = [](QPoint p) {
        return QStringList{QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                           QStringLiteral("sleep"), QStringLiteral("0.2")};
    };
    // A press, two steps of motion and a release, with time between them for weston's grab to start.
    const auto drag = [&](QPoint from, QPoint by) {
        pointer(move(from) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")} +
                move(from + by / 2) + move(from + by) +
                QStringList{QStringLiteral("mouseup"), QStringLiteral("1")});
    };
    const auto click = [&](QPoint at) {
        pointer(move(at) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
    };
    // Waits for the windows on the output to settle on a new area; the area, or none.
    const auto settled = [&](const std::optional<QRect>& from) {
        std::optional<QRect> now;
        XSession::waitFor(
            [&] {
                now = session.windowsArea(session.screenshot());
                return now != from;
            },
            uiTimeoutMs);
        QThread::msleep(300);
        return session.windowsArea(session.screenshot());
    };
    const std::optional<QRect> first = session.windowsArea(session.screenshot());
    ASSERT_TRUE(first);

    drag(QPoint(first->center().x(), first->top() + 10), QPoint(-80, 40));
    const std::optional<QRect> moved = settled(first);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->topLeft(), first->topLeft() + QPoint(-80, 40))
        << text(*moved) << " " << XSession::keep(session.screenshot(), QStringLiteral("moved")).toStdString();
    EXPECT_EQ(moved->size(), first->size());

    drag(moved->bottomRight() - QPoint(1, 1), QPoint(60, 40));
    const std::optional<QRect> resized = settled(moved);
    ASSERT_TRUE(resized);
    EXPECT_GT(resized->width(), moved->width() + 40) << text(*resized);
    EXPECT_GT(resized->height(), moved->height() + 20) << text(*resized);

    // The buttons at the title bar's right end: close, then maximise to its left.
    const auto button = [&](const QRect& window, int fromRight) {
        return QPoint(window.right() - fromRight, window.top() + 12);
    };
    click(button(*resized, 41));
    const std::optional<QRect> maximised = settled(resized);
    ASSERT_TRUE(maximised);
    EXPECT_EQ(maximised->size(), QSize(1400, 900))
        << text(*maximised) << " "
        << XSession::keep(session.screenshot(), QStringLiteral("maximised")).toStdString();
    click(button(*maximised, 41));
    const std::optional<QRect> restored = settled(maximised);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->size(), resized->size()) << text(*restored);

    click(button(*restored, 18));
    EXPECT_TRUE(XSession::waitFor([&] { return !session.windowsArea(session.screenshot()); }, uiTimeoutMs))
        << "the window is still shown "
        << XSession::keep(session.screenshot(), QStringLiteral("closed")).toStdString();
}

// Each compositor, nested so that xdotool drives it: the program's window shows, typed lines reach the
// sheet, and a copied result is on the compositor's clipboard.
class EachCompositor : public WaylandDesktop,
                       public ::testing::WithParamInterface<WaylandSession::Compositor> {};

TEST_P(EachCompositor, TheWindowShowsAndTakesTypedLines) {
    WaylandSession session(GetParam(), WaylandSession::Backend::NestedInX);
    ASSERT_NO_FATAL_FAILURE(start(session));
    const std::optional<QRect> window = typeIntoWindow(session, QStringLiteral("6 * 7"));
    ASSERT_TRUE(window);
    const QImage typed = session.screenshot();
    const std::string kept = XSession::keep(typed, QStringLiteral("typed")).toStdString();
    // KWin draws the title bar itself, in the colours of the scheme the program gives it; sway draws its
    // own whatever a window asks.
    if (GetParam() == WaylandSession::Compositor::KWin) {
        const QRect titleBar(window->left(), window->top(), window->width(), 20);
        EXPECT_LT(brightness(typed, titleBar), 60) << "title bar " << text(titleBar) << " " << kept;
    }
    session.x().keys({QStringLiteral("ctrl+alt+c")});
    expectClipboard(session, "42", "copied");
}

// KWin drops a selection set while the keyboard is on no window of the program, as it is after a menu
// closed from the keys until the next key: a copy chosen from the keyboard reaches the clipboard all the
// same. Shift+F10 and Return on a result's line, then Edit ▸ Copy All Results from the keys.
TEST_F(WaylandDesktop, ACopyChosenFromAKeyboardMenuOnKWinReachesTheClipboard) {
    WaylandSession session(WaylandSession::Compositor::KWin, WaylandSession::Backend::NestedInX);
    ASSERT_NO_FATAL_FAILURE(start(session));
    ASSERT_TRUE(typeIntoWindow(session, QStringLiteral("6 * 7")));
    XSession& x = session.x();
    x.keys({QStringLiteral("shift+F10")});
    QThread::msleep(500);
    x.keys({QStringLiteral("Return")});
    expectClipboard(session, "42", "copy result");

    // Edit by its letter; Copy All Results, the sixth item up from its end.
    x.keys({QStringLiteral("alt+e")});
    QThread::msleep(300);
    for (int i = 0; i < 6; ++i)
        x.keys({QStringLiteral("Up")});
    QThread::msleep(300);
    x.keys({QStringLiteral("Return")});
    expectClipboard(session, "6 * 7 = 42", "copy all results");
}

// A later start without a launcher's token, with another window in front: the running program asks the
// compositor for a token of its own surface and activates with it (its trace holds both requests), and
// sway, whose policy leaves the keyboard where it is, marks the window urgent.
// The compositors that offer xdg-activation (weston 10 has none).
class EachActivatingCompositor : public EachCompositor {};

TEST_P(EachActivatingCompositor, ALaterStartWithoutATokenAsksForActivation) {
    WaylandSession session(GetParam(), WaylandSession::Backend::NestedInX);
    if (const QString error = session.start(); !error.isEmpty()) FAIL() << error.toStdString();
    if (const QString error = session.launch(true); !error.isEmpty()) FAIL() << error.toStdString();
    // The cover: a still window of another program, which takes the keyboard. (weston-simple-shm redraws
    // without end and aborts under sway once sway holds both its buffers; sway then hands the keyboard back
    // to the program's window.)
    QProcess cover;
    cover.setProcessChannelMode(QProcess::MergedChannels);
    cover.setProgram(QStringLiteral("weston-flower"));
    cover.setProcessEnvironment(session.clientEnvironment());
    cover.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    cover.start();
    ASSERT_TRUE(cover.waitForStarted(uiTimeoutMs));
    const auto vexilNode = [&]() -> std::optional<QJsonObject> {
        const auto tree =
            session.runClient(QStringLiteral("swaymsg"),
                              {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")});
        if (!tree) return std::nullopt;
        std::function<std::optional<QJsonObject>(const QJsonObject&)> find =
            [&](const QJsonObject& node) -> std::optional<QJsonObject> {
            if (node.value(QStringLiteral("app_id")).toString() == QStringLiteral("vexil")) return node;
            for (const char* children : {"nodes", "floating_nodes"})
                for (const QJsonValue& child : node.value(QLatin1String(children)).toArray())
                    if (auto found = find(child.toObject())) return found;
            return std::nullopt;
        };
        return find(QJsonDocument::fromJson(*tree).object());
    };
    const bool sway = GetParam() == WaylandSession::Compositor::Sway;
    // In front once the program's window has lost the keyboard (its trace says so).
    const auto keyboardLeft = [&] {
        const QString log = session.vexilLog();
        return log.lastIndexOf(QRegularExpression(QStringLiteral(R"(wl_keyboard@\d+\.leave\()"))) >
               log.lastIndexOf(QRegularExpression(QStringLiteral(R"(wl_keyboard@\d+\.enter\()")));
    };
    const bool covered = XSession::waitFor(
        [&] {
            // A cover that ended before it showed is started again.
            if (cover.state() == QProcess::NotRunning) cover.start();
            if (sway) {
                const auto node = vexilNode();
                return node && !node->value(QStringLiteral("focused")).toBool();
            }
            return keyboardLeft();
        },
        2 * uiTimeoutMs);
    ASSERT_TRUE(covered) << "the cover did not take the keyboard "
                         << XSession::keep(session.screenshot(), QStringLiteral("cover")).toStdString();
    QThread::msleep(500);
    const qsizetype before = session.vexilLog().size();

    EXPECT_EQ(session.runAgain({}, 30'000), 0);
    const auto asked = [&] {
        const QString later = session.vexilLog().mid(before);
        return later.contains(QStringLiteral("get_activation_token(")) &&
               later.contains(QRegularExpression(
                   QStringLiteral(R"(xdg_activation_v1@\d+\.activate\("[^"]+", wl_surface)")));
    };
    EXPECT_TRUE(XSession::waitFor(asked, uiTimeoutMs))
        << "no activation request after the later start: "
        << session.vexilLog().mid(before).right(3000).toStdString();
    if (sway) {
        // Sway's focus_on_window_activation is "urgent" unless configured otherwise.
        std::optional<QJsonObject> node;
        EXPECT_TRUE(XSession::waitFor(
            [&] {
                node = vexilNode();
                return node && node->value(QStringLiteral("urgent")).toBool();
            },
            uiTimeoutMs))
            << "sway did not mark the window urgent: "
            << QJsonDocument(node.value_or(QJsonObject()))
                   .toJson(QJsonDocument::Compact)
                   .left(600)
                   .toStdString();
    }
    XSession::keep(session.screenshot(), QStringLiteral("later-start"));
    XSession::stop(&cover, 5'000);
}

// On each compositor Help lies where the program places it, under its button: the compositor's configure
// of the popup is the place and size the positioner asked for, nothing flipped or slid, and it shows on
// the output below the title strip. Settings is a dialog of the window there too. (Weston refuses a
// popup's grab that a key asks for; its Help is clicked open above.)
TEST_P(EachCompositor, HelpLiesUnderItsButtonAndSettingsHasItsWindowAsParent) {
    if (GetParam() == WaylandSession::Compositor::Weston) GTEST_SKIP() << "Help is clicked open under weston";
    WaylandSession session(GetParam(), WaylandSession::Backend::NestedInX);
    ASSERT_NO_FATAL_FAILURE(start(session, true));
    XSession& x = session.x();
    const std::optional<QRect> window = session.windowsArea(session.screenshot());
    ASSERT_TRUE(window);
    x.xdotool({QStringLiteral("mousemove"), QString::number(window->center().x()),
               QString::number(window->bottom() - 10)});
    QThread::msleep(300);
    const QImage before = session.screenshot();
    x.keys({QStringLiteral("ctrl+question")});
    std::optional<QRect> help;
    const bool shown = XSession::waitFor(
        [&] {
            help = WaylandSession::changedArea(before, session.screenshot());
            return help && help->height() > 200 && session.vexilLog().contains(QStringLiteral("xdg_popup@"));
        },
        uiTimeoutMs);
    QThread::msleep(300);
    const QImage withHelp = session.screenshot();
    help = WaylandSession::changedArea(before, withHelp);
    const std::string kept = XSession::keep(withHelp, QStringLiteral("help")).toStdString();
    ASSERT_TRUE(shown) << "Help did not show " << kept;
    const QString trace = session.vexilLog();
    const QList<int> anchor = lastCall(trace, QStringLiteral("set_anchor_rect"));
    const QList<int> size = lastCall(trace, QStringLiteral("set_size"));
    QRegularExpression configure(
        QStringLiteral("xdg_popup@\\d+\\.configure\\((-?\\d+), (-?\\d+), (\\d+), (\\d+)\\)"));
    QRegularExpressionMatch last;
    for (auto m = configure.globalMatch(trace); m.hasNext();)
        last = m.next();
    ASSERT_TRUE(last.hasMatch()) << "no configure of the popup in the trace";
    ASSERT_EQ(anchor.size(), 4) << "no anchor rectangle in the trace";
    ASSERT_EQ(size.size(), 2) << "no popup size in the trace";
    const QList<int> placed{last.captured(1).toInt(), last.captured(2).toInt(), last.captured(3).toInt(),
                            last.captured(4).toInt()};
    EXPECT_EQ(placed, (QList<int>{anchor[0], anchor[1], size[0], size[1]}))
        << "the compositor moved the popup from where it was asked " << kept;
    // On the output, under the title strip (the button's row, 62 below the window's top at most), whole.
    EXPECT_GT(help->top(), window->top() + 40) << text(*help) << " in " << text(*window) << " " << kept;
    EXPECT_LE(help->bottom(), WaylandSession::outputSize().height() - 1) << text(*help) << " " << kept;
    EXPECT_LE(help->right(), WaylandSession::outputSize().width() - 1) << text(*help) << " " << kept;

    x.keys({QStringLiteral("Escape")});
    ASSERT_TRUE(XSession::waitFor(
        [&] {
            const auto left = WaylandSession::changedArea(before, session.screenshot());
            return !left || left->height() < 100;
        },
        uiTimeoutMs))
        << "Help still shown after Escape";
    x.keys({QStringLiteral("ctrl+comma")});
    EXPECT_TRUE(XSession::waitFor([&] { return hasParent(session.vexilLog(), QStringLiteral("Settings")); },
                                  uiTimeoutMs))
        << "Settings has no parent "
        << XSession::keep(session.screenshot(), QStringLiteral("settings")).toStdString();
    QThread::msleep(500);
    XSession::keep(session.screenshot(), QStringLiteral("settings"));
}

INSTANTIATE_TEST_SUITE_P(, EachCompositor,
                         ::testing::Values(WaylandSession::Compositor::Weston,
                                           WaylandSession::Compositor::KWin,
                                           WaylandSession::Compositor::Mutter,
                                           WaylandSession::Compositor::Sway),
                         [](const auto& info) { return WaylandSession::name(info.param).toStdString(); });
INSTANTIATE_TEST_SUITE_P(, EachActivatingCompositor,
                         ::testing::Values(WaylandSession::Compositor::KWin,
                                           WaylandSession::Compositor::Mutter,
                                           WaylandSession::Compositor::Sway),
                         [](const auto& info) { return WaylandSession::name(info.param).toStdString(); });

} // namespace
} // namespace wayland_desktop
