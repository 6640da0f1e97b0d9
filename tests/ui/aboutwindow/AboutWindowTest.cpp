/*
 * Checks AboutWindowController through what it exposes: its window, icon view, pop-up panel and
 * accessibility interfaces. Each test builds its own controller from two optionals; the first is a
 * directory where an "about.gif" replaces the drawn animation, the second is the GIF the icon's
 * pop-up plays. The helpers paint frames of one colour, write them into a real GIF through
 * GifFile::write and walk accessibility trees. The fixture gives each test a fresh temporary
 * directory. Timed checks run the event loop through QTest::qWait and qWaitFor, so frames advance
 * only while those waits run.
 */
#include "ui/shell/AboutWindow.h"
#include "core/about/VexilInfo.h"
#include "ui/shell/AboutAnimation.h"
#include "ui/shell/GifFile.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace VexilUI;

namespace {

// Every pixel gets one colour, so two frames differ only when their colours do.
QImage solid(QSize size, QRgb color) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// Writes an animated GIF of `count` frames of one size into path.
bool writeGif(const QString& path, QSize size, int count, double delay) {
    QList<GifFile::Frame> frames;
    // The colours alternate, so neighbouring frames always differ: with count 3 they are
    // 0xFFDFFF57, 0xFF204060, 0xFFDFFF57.
    for (int i = 0; i < count; ++i)
        frames.append({solid(size, i % 2 ? 0xFF204060 : 0xFFDFFF57), delay});
    QFile file(path);
    // True only when the file opened and a non-empty encoding was written; an empty GIF counts as
    // failure.
    return file.open(QIODevice::WriteOnly) && file.write(GifFile::write(frames, 0)) > 0;
}

// The accessible objects under root, depth first, root included.
QList<QAccessibleInterface*> subtree(QAccessibleInterface* root) {
    // Depth first: the root comes first, then each child's whole subtree in child order; null
    // children are skipped.
    QList<QAccessibleInterface*> all{root};
    for (int i = 0; i < root->childCount(); ++i)
        if (QAccessibleInterface* child = root->child(i)) all += subtree(child);
    return all;
}

class AboutTest : public ::testing::Test {
protected:
    // An ASSERT in SetUp stops the test before its body runs when the directory could not be made.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(AboutTest, WindowShowsNameVersionAndCredit) {
    // With both optionals empty there is neither a user GIF nor a pop-up GIF.
    AboutWindowController about(std::nullopt, std::nullopt);
    EXPECT_EQ(about.window()->windowTitle(), QStringLiteral("About VEXIL"));
    EXPECT_EQ(about.window()->width(), 300);
    QStringList texts;
    for (QLabel* label : about.window()->findChildren<QLabel*>())
        texts << label->text();
    // The expected list fixes the label order as name, version, credit, the order findChildren
    // returns them.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("VEXIL"), AboutWindowController::versionString(),
                                  VexilCore::VexilInfo::credit.toString()}));
    // The credit names the maker, on one line.
    const QString credit = texts.value(2);
    EXPECT_TRUE(credit.contains(VexilCore::VexilInfo::maker)) << credit.toStdString();
    EXPECT_FALSE(credit.contains(u'\n') || credit.contains(u'\r')) << credit.toStdString();
    const QString version = AboutWindowController::versionString();
    EXPECT_TRUE(version.startsWith(QStringLiteral("Version "))) << version.toStdString();
    // "Version " is 8 characters, so this requires at least one character of version after it.
    EXPECT_GT(version.size(), 8);
    EXPECT_EQ(about.iconView()->size(), QSize(96, 96));
    EXPECT_TRUE(about.isShowingStaticIcon());
    // Checks the size in device-independent pixels, which holds at any device pixel ratio.
    EXPECT_EQ(about.iconView()->image().deviceIndependentSize(), QSizeF(96, 96));
}

TEST_F(AboutTest, ReduceMotionKeepsTheStaticIcon) {
    AboutWindowController about(std::nullopt, std::nullopt);
    // Passing true asks for reduced motion, so no play is counted and the static icon stays.
    about.playOnce(true);
    EXPECT_EQ(about.playCount(), 0);
    EXPECT_FALSE(about.isAnimating());
    EXPECT_TRUE(about.isShowingStaticIcon());
}

TEST_F(AboutTest, ShowingPlaysTheDrawnAnimationOnceAndRests) {
    AboutWindowController about(std::nullopt, std::nullopt);
    about.show();
    EXPECT_TRUE(about.window()->isVisible());
    EXPECT_EQ(about.playCount(), 1);
    EXPECT_TRUE(about.isAnimating());
    // show puts up the first frame at once, before the event loop has run.
    EXPECT_EQ(about.framesShown(), 1);
    EXPECT_FALSE(about.isShowingStaticIcon());
    // Spins the event loop for up to 10 s until the play ends; every frame of the drawn animation
    // must have been shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !about.isAnimating(); }, 10000));
    EXPECT_EQ(about.framesShown(), AboutAnimation::frameCount);
    EXPECT_TRUE(about.isShowingStaticIcon());
}

TEST_F(AboutTest, UsersOwnGifPlaysInsteadAndShowingAgainRestarts) {
    // Three 32×32 frames with a delay of 0.2 each, in the user's directory, so it takes the drawn
    // animation's place.
    ASSERT_TRUE(writeGif(QDir(dir.path()).filePath(QStringLiteral("about.gif")), {32, 32}, 3, 0.2));
    AboutWindowController about(dir.path(), std::nullopt);
    about.show();
    // By the test's timing, 250 ms passes the first frame's 0.2 delay and lands in the second
    // frame.
    QTest::qWait(250); // into the second frame
    EXPECT_EQ(about.framesShown(), 2);
    // A second show during play counts a new play and goes back to the first frame.
    about.show(); // restarts at frame 0
    EXPECT_EQ(about.playCount(), 2);
    EXPECT_EQ(about.framesShown(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !about.isAnimating(); }, 5000));
    EXPECT_EQ(about.framesShown(), 3);
    EXPECT_TRUE(about.isShowingStaticIcon());
}

TEST_F(AboutTest, ClosingTheWindowStopsThePlay) {
    AboutWindowController about(std::nullopt, std::nullopt);
    about.show();
    ASSERT_TRUE(about.isAnimating());
    // Closing the window itself, not through the controller, also stops the play.
    about.window()->close();
    EXPECT_FALSE(about.isAnimating());
    EXPECT_TRUE(about.isShowingStaticIcon());
    about.show(); // the same window comes back
    EXPECT_TRUE(about.window()->isVisible());
    about.close();
    EXPECT_FALSE(about.window()->isVisible());
    EXPECT_FALSE(about.isAnimating());
}

TEST_F(AboutTest, EscapeClosesTheWindow) {
    AboutWindowController about(std::nullopt, std::nullopt);
    about.show();
    // The key events below reach the window only once it is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(about.window()));
    QTest::keyClick(about.window(), Qt::Key_Escape);
    EXPECT_FALSE(about.window()->isVisible());
    EXPECT_FALSE(about.isAnimating());
}

TEST_F(AboutTest, ClickingTheIconTogglesTheGifPanel) {
    const QString gif = dir.filePath(QStringLiteral("click.gif"));
    // A 480×270 GIF; the pop-up expected below is 240×135, half of it in each dimension.
    ASSERT_TRUE(writeGif(gif, {480, 270}, 2, 0.1));
    AboutWindowController about(std::nullopt, gif);
    about.show();
    QTest::mouseClick(about.iconView(), Qt::LeftButton);
    ASSERT_TRUE(about.isPopupShown());
    EXPECT_EQ(about.popover()->size(), QSize(240, 135));
    ASSERT_NE(about.popupView(), nullptr);
    EXPECT_TRUE(about.popupView()->animates());
    // Kept so the view can still be checked after the panel that holds it closes.
    AnimatedImageView* view = about.popupView();
    about.togglePopup();
    EXPECT_FALSE(about.isPopupShown());
    EXPECT_FALSE(view->animates()); // its GIF rests once the panel closes
    about.togglePopup();
    EXPECT_TRUE(about.isPopupShown()); // a new panel
    // Closing the window also takes the pop-up down.
    about.window()->close();
    EXPECT_FALSE(about.isPopupShown());
}

TEST_F(AboutTest, ClicksWithoutAUsableGifDoNothing) {
    AboutWindowController none(std::nullopt, std::nullopt);
    QTest::mouseClick(none.iconView(), Qt::LeftButton);
    EXPECT_EQ(none.popover(), nullptr);

    const QString broken = dir.filePath(QStringLiteral("broken.gif"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A valid GIF header followed by bytes that are not a GIF, so decoding fails and no pop-up is
    // made.
    file.write("GIF89a not really");
    file.close();
    AboutWindowController unreadable(std::nullopt, broken);
    unreadable.togglePopup();
    EXPECT_EQ(unreadable.popover(), nullptr);
}

// To assistive technology the icon is a button whose press plays the GIF as a click does; the GIF's pop-up
// is in the window's tree, under the icon, while it shows.
TEST_F(AboutTest, TheIconIsAButtonWhosePressShowsTheGifInTheTree) {
    const QString gif = dir.filePath(QStringLiteral("click.gif"));
    ASSERT_TRUE(writeGif(gif, {480, 270}, 2, 0.1));
    AboutWindowController about(std::nullopt, gif);
    about.show();
    // The icon's interface stays valid across the presses below, so its state and children are
    // read again after each one.
    QAccessibleInterface* icon = QAccessible::queryAccessibleInterface(about.iconView());
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->role(), QAccessible::Button);
    EXPECT_EQ(icon->text(QAccessible::Name), QStringLiteral("VEXIL Icon"));
    EXPECT_EQ(icon->text(QAccessible::Description), QStringLiteral("Click to play a GIF"));
    EXPECT_TRUE(icon->state().focusable);
    EXPECT_TRUE(icon->state().hasPopup);
    EXPECT_FALSE(icon->state().expanded);
    QAccessibleActionInterface* actions = icon->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // While the pop-up is hidden the icon has no accessible children.
    EXPECT_EQ(icon->childCount(), 0);

    actions->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(about.isPopupShown());
    EXPECT_TRUE(about.popupView()->animates());
    EXPECT_TRUE(icon->state().expanded);
    ASSERT_EQ(icon->childCount(), 1);
    QAccessibleInterface* shown = icon->child(0);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->object(), about.popupView());
    EXPECT_EQ(shown->role(), QAccessible::Graphic);
    EXPECT_EQ(shown->text(QAccessible::Name), QStringLiteral("Animated GIF"));
    EXPECT_EQ(shown->parent(), icon);
    EXPECT_EQ(icon->indexOfChild(shown), 0);
    // Reached from the window, as a screen reader walks it.
    QStringList names;
    // Walks the window's whole tree, so the pop-up must be reachable from the top and not only
    // from the icon.
    for (QAccessibleInterface* node : subtree(QAccessible::queryAccessibleInterface(about.window())))
        names << node->text(QAccessible::Name);
    EXPECT_TRUE(names.contains(QStringLiteral("Animated GIF"))) << names.join(u'|').toStdString();

    actions->doAction(QAccessibleActionInterface::pressAction()); // a second press closes it
    EXPECT_FALSE(about.isPopupShown());
    EXPECT_FALSE(icon->state().expanded);
    EXPECT_EQ(icon->childCount(), 0);
}

// Space and Return on the focused icon play the GIF as a click does.
TEST_F(AboutTest, SpaceAndReturnOnTheIconPlayTheGif) {
    const QString gif = dir.filePath(QStringLiteral("click.gif"));
    ASSERT_TRUE(writeGif(gif, {480, 270}, 2, 0.1));
    AboutWindowController about(std::nullopt, gif);
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(about.window()));
    EXPECT_EQ(about.window()->focusWidget(), about.iconView()); // the window's one control
    // Key_Enter is the keypad's Enter, checked alongside Return.
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        // Focus is set again before each key so that each key goes to the icon.
        about.iconView()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(about.iconView(), key);
        ASSERT_TRUE(about.isPopupShown());
        about.togglePopup();
        ASSERT_FALSE(about.isPopupShown());
    }
    // A modifier turns Space into something other than a press.
    QTest::keyClick(about.iconView(), Qt::Key_Space, Qt::ControlModifier); // not a press
    EXPECT_FALSE(about.isPopupShown());
    QTest::keyClick(about.iconView(), Qt::Key_Escape); // still closes the window
    EXPECT_FALSE(about.window()->isVisible());
}

// Without a GIF to show, the icon is only an image: no press, no focus.
TEST_F(AboutTest, WithoutAGifTheIconIsAnImage) {
    AboutWindowController about(std::nullopt, std::nullopt);
    QAccessibleInterface* icon = QAccessible::queryAccessibleInterface(about.iconView());
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->role(), QAccessible::Graphic);
    EXPECT_EQ(icon->text(QAccessible::Name), QStringLiteral("VEXIL Icon"));
    EXPECT_FALSE(icon->state().focusable);
    EXPECT_FALSE(icon->state().hasPopup);
    // The icon has an action interface even as an image, but it offers no press.
    EXPECT_FALSE(icon->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    QTest::keyClick(about.iconView(), Qt::Key_Space);
    EXPECT_EQ(about.popover(), nullptr);
}
