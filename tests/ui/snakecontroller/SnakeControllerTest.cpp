/*
 * Checks SnakeController: presenting the overlay on a window, its key handling, timer intervals,
 * storing and flashing of the best score, window events that pause or close the game, click
 * pass-through over the title strip, card geometry, preview rendering, and opening the game
 * through the notebook's wordmark. SnakeFixture builds a window with two line edits, gives the
 * editor the focus and makes the controller's random source always return 0, so start and food
 * positions repeat. Many tests replace snake->game() with a hand-made SnakeGame and call tick() or
 * refresh() directly instead of waiting for the timer. NotebookSnake reuses ControllerFixture and
 * routes the notebook's onPlaySnake to the controller's play.
 */
#include "ui/notebookcontroller/ControllerFixture.h"

#include "ui/common/Controls.h"
#include "ui/snake/SnakeController.h"
#include "ui/snake/SnakeOverlayView.h"
#include "ui/storage/IntStore.h"
#include "ui/storage/Preferences.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace VexilUI;
using State = SnakeGame::State;

namespace {

// A snake controller over a plain window whose editor has the focus.
class SnakeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // An in-memory store under the preferences, so best scores written by the game are read
        // back from it.
        store = std::make_shared<MemoryIntStore>();
        prefs = std::make_shared<Preferences>(store);
        window = std::make_unique<QWidget>();
        window->resize(800, 500);
        // Earlier in the focus chain than the editor, so a restored focus is not an accident of the chain.
        auto* field = new QLineEdit(window.get());
        field->setGeometry(20, 100, 300, 24);
        editor = new QLineEdit(window.get());
        editor->setGeometry(20, 60, 300, 24);
        window->show();
        window->activateWindow();
        // Waits for the window to be active, so the focus calls below take effect.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        editor->setFocus();
        snake = std::make_unique<SnakeController>(prefs);
        // Every random draw gives 0.
        snake->setRandom([](int) { return 0; });
    }

    void TearDown() override {
        // The controller goes first, while the window its overlay lives in still exists.
        snake.reset();
        window.reset();
    }

    void open() {
        snake->present(window.get());
        ASSERT_TRUE(snake->isShowing());
    }

    // A game in play with food right in front of the head.
    SnakeGame playingBesideFood(int score) {
        return SnakeGame(20, 20, {{10, 10}, {9, 10}, {8, 10}}, SnakeDirection::Right, SnakeCell{11, 10},
                         score, State::Playing, snake->random());
    }

    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Keys go to the overlay, as typing does while it has the focus.
        QTest::keyClick(snake->view(), k, modifiers);
    }

    std::shared_ptr<MemoryIntStore> store;
    std::shared_ptr<Preferences> prefs;
    std::unique_ptr<QWidget> window;
    QLineEdit* editor = nullptr;
    std::unique_ptr<SnakeController> snake;
};

TEST_F(SnakeFixture, PresentCoversTheWindowAndTakesTheFocus) {
    open();
    SnakeOverlayView* overlay = snake->view();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->parentWidget(), window.get());
    // The overlay is a child of the window and covers all of it.
    EXPECT_EQ(overlay->geometry(), window->rect());
    EXPECT_TRUE(overlay->hasFocus());
    EXPECT_EQ(snake->game().state(), State::Ready);
    // A fresh game waits in Ready with its head at (10, 10).
    EXPECT_EQ(snake->game().head(), (SnakeCell{10, 10}));
    EXPECT_EQ(overlay->accessibleName(), SnakeController::accessibilityText());
    EXPECT_EQ(overlay->accessibilityValue(), QStringLiteral("Score 0, Best 0"));
    // To assistive technology the game is a group whose description is the score.
    QAccessibleInterface* game = QAccessible::queryAccessibleInterface(overlay);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->role(), QAccessible::Grouping);
    EXPECT_EQ(game->text(QAccessible::Name), SnakeController::accessibilityText());
    EXPECT_EQ(game->text(QAccessible::Value), QStringLiteral("Score 0, Best 0"));
    EXPECT_EQ(game->text(QAccessible::Description), QStringLiteral("Score 0, Best 0"));

    // The overlay follows the window's size.
    window->resize(600, 400);
    EXPECT_EQ(overlay->geometry(), window->rect());

    // A second present on the same window keeps the same overlay.
    editor->setFocus();
    snake->present(window.get());
    EXPECT_EQ(snake->view(), overlay);
    EXPECT_TRUE(overlay->hasFocus());
}

TEST_F(SnakeFixture, PresentOnAnotherWindowMovesTheGame) {
    open();
    // QPointer turns null if the first overlay is deleted, so the check below holds whether it was
    // deleted or only hidden.
    QPointer<SnakeOverlayView> first = snake->view();
    QWidget other;
    other.resize(400, 400);
    snake->present(&other);
    EXPECT_TRUE(snake->isShowing());
    EXPECT_EQ(snake->hostWindow(), &other);
    EXPECT_EQ(snake->view()->parentWidget(), &other);
    EXPECT_FALSE(first && first->isVisible());
    // Closed here, while the local window other still exists.
    snake->close();
}

TEST_F(SnakeFixture, ClosingRestoresTheEditorsFocus) {
    open();
    // Escape closes the game and deletes its overlay.
    key(Qt::Key_Escape);
    EXPECT_FALSE(snake->isShowing());
    EXPECT_EQ(snake->view(), nullptr);
    // Focus goes back to the editor, not to the field that comes earlier in the focus chain.
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(window->focusWidget(), editor);
}

TEST_F(SnakeFixture, KeysStartPauseAndResume) {
    open();
    key(Qt::Key_Space);
    EXPECT_EQ(snake->game().state(), State::Playing);
    key(Qt::Key_Space);
    EXPECT_EQ(snake->game().state(), State::Paused);
    key(Qt::Key_Space);
    EXPECT_EQ(snake->game().state(), State::Playing);
    // Return begins but never pauses.
    key(Qt::Key_Return);
    EXPECT_EQ(snake->game().state(), State::Playing);
    // Space pauses, then Enter resumes, as Return does.
    key(Qt::Key_Space);
    key(Qt::Key_Enter);
    EXPECT_EQ(snake->game().state(), State::Playing);

    // Space in a lost game begins a new one.
    snake->game() = SnakeGame(20, 20, {{0, 0}, {1, 0}, {2, 0}}, SnakeDirection::Left, SnakeCell{5, 5}, 30,
                              State::Over, snake->random());
    key(Qt::Key_Space);
    EXPECT_EQ(snake->game().state(), State::Playing);
    // The new game starts over: score 0, head back at (10, 10).
    EXPECT_EQ(snake->game().score(), 0);
    EXPECT_EQ(snake->game().head(), (SnakeCell{10, 10}));
}

TEST_F(SnakeFixture, SteeringStartsTheGame) {
    struct Case {
        Qt::Key key;
        SnakeDirection heading;
    };
    // Left opposes the starting heading, so after a tick the snake still heads right; Up turns it
    // up, and S and W steer down and up as the arrows do.
    for (const Case& c : {Case{Qt::Key_Left, SnakeDirection::Right}, Case{Qt::Key_Up, SnakeDirection::Up},
                          Case{Qt::Key_S, SnakeDirection::Down}, Case{Qt::Key_W, SnakeDirection::Up}}) {
        open();
        key(c.key);
        EXPECT_EQ(snake->game().state(), State::Playing) << int(c.key);
        // One tick applies the turn before the heading is read.
        snake->tick();
        EXPECT_EQ(snake->game().direction(), c.heading) << int(c.key);
        snake->close();
    }
}

TEST_F(SnakeFixture, CommandKeysCloseAndOtherKeysAreConsumed) {
    // Control with W or Period closes the game.
    for (Qt::Key k : {Qt::Key_W, Qt::Key_Period}) {
        open();
        key(k, Qt::ControlModifier);
        EXPECT_FALSE(snake->isShowing()) << int(k);
    }

    open();
    QString typed;
    // Records any text the user types into the editor.
    QObject::connect(editor, &QLineEdit::textEdited, [&](const QString& t) { typed = t; });
    // Keys sent to the editor while the game shows never reach it.
    QTest::keyClicks(editor, QStringLiteral("xyz"));
    QTest::keyClick(editor, Qt::Key_Left);
    EXPECT_TRUE(typed.isEmpty());
    EXPECT_TRUE(editor->text().isEmpty());
    EXPECT_EQ(snake->game().state(), State::Playing); // the left arrow reached the game
    EXPECT_TRUE(snake->isShowing());
}

// Ctrl+Z is swallowed while the game shows; Ctrl+Q still reaches its action.
TEST_F(SnakeFixture, WindowShortcutsStayQuietExceptQuit) {
    auto* undo = new QAction(window.get());
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    window->addAction(undo);
    auto* quit = new QAction(window.get());
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    window->addAction(quit);
    QSignalSpy undone(undo, &QAction::triggered);
    QSignalSpy quitted(quit, &QAction::triggered);

    open();
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undone.count(), 0);
    EXPECT_TRUE(snake->isShowing());
    key(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quitted.count(), 1);
}

TEST_F(SnakeFixture, TimerFollowsTheStateAndLength) {
    open();
    EXPECT_FALSE(snake->isTimerRunning());
    key(Qt::Key_Space);
    ASSERT_TRUE(snake->timerInterval());
    // Playing at the start length and score 0 ticks at 7 steps a second, an interval of 1/7
    // seconds.
    EXPECT_DOUBLE_EQ(*snake->timerInterval(), 1.0 / 7);

    snake->game() = playingBesideFood(0);
    // Eating one food raises the rate to 7.25 steps a second.
    snake->tick();
    EXPECT_EQ(snake->game().score(), 10);
    ASSERT_TRUE(snake->timerInterval());
    EXPECT_DOUBLE_EQ(*snake->timerInterval(), 1.0 / 7.25);

    key(Qt::Key_Space);
    EXPECT_FALSE(snake->isTimerRunning());
    // With the reduce-motion override, resuming the same game ticks at 5.25, two steps a second
    // slower than 7.25.
    snake->reduceMotionOverride = true;
    key(Qt::Key_Space);
    ASSERT_TRUE(snake->timerInterval());
    EXPECT_DOUBLE_EQ(*snake->timerInterval(), 1.0 / 5.25);

    snake->close();
    // Closing stops the timer.
    EXPECT_FALSE(snake->isTimerRunning());
}

TEST_F(SnakeFixture, TimerTicksTheGame) {
    open();
    key(Qt::Key_Space);
    const SnakeCell start = snake->game().head();
    // The real timer must move the head within 2 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!(snake->game().head() == start), 2000);
}

TEST_F(SnakeFixture, NewBestFlashesOncePerGameOverAStoredBest) {
    prefs->setSnakeBest(50);
    open();
    // The best as it stood when the round began, kept to judge a new best against.
    EXPECT_EQ(snake->bestAtRoundStart(), 50);
    snake->game() = playingBesideFood(50);
    snake->tick();
    // Eating from 50 gives 60, which beats the stored 50 and is written at once.
    EXPECT_EQ(snake->game().score(), 60);
    EXPECT_EQ(prefs->snakeBest(), 60);
    EXPECT_TRUE(snake->isNewBest());
    EXPECT_TRUE(snake->isFlashingNewBest());
    EXPECT_TRUE(snake->isFlashTimerRunning());
    // The spoken value shows the new best together with the score.
    EXPECT_EQ(snake->view()->accessibilityValue(), QStringLiteral("Score 60, Best 60"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(snake->view())->text(QAccessible::Description),
              QStringLiteral("Score 60, Best 60"));

    // The second food of the same game does not flash again.
    snake->game() = playingBesideFood(60);
    snake->tick();
    EXPECT_EQ(prefs->snakeBest(), 70);
    EXPECT_TRUE(snake->isNewBest());
}

TEST_F(SnakeFixture, FirstGameWithoutABestNeverFlashes) {
    open();
    snake->game() = playingBesideFood(0);
    snake->tick();
    // With no stored best, the first food still stores 10 but is not flagged as a new best and
    // starts no flash.
    EXPECT_EQ(prefs->snakeBest(), 10);
    EXPECT_FALSE(snake->isNewBest());
    EXPECT_FALSE(snake->isFlashTimerRunning());
}

TEST_F(SnakeFixture, LostGameStoresItsScore) {
    prefs->setSnakeBest(50);
    QSignalSpy changed(prefs.get(), &Preferences::didChange);
    open();
    // A lost game with 90 points; refresh alone makes the controller store it.
    snake->game() = SnakeGame(20, 20, {{0, 0}, {1, 0}, {2, 0}}, SnakeDirection::Left, SnakeCell{5, 5}, 90,
                              State::Over, snake->random());
    snake->refresh();
    EXPECT_EQ(store->intForKey(QStringLiteral("snakeBest")), 90);
    // One write of the new best, so one didChange.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(snake->view()->accessibilityValue(), QStringLiteral("Score 90, Best 90"));
    // The words travel in the description, which says the game is over; no number stands for them.
    QAccessibleInterface* game = QAccessible::queryAccessibleInterface(snake->view());
    EXPECT_EQ(game->text(QAccessible::Description), QStringLiteral("Game Over. Score 90, Best 90"));
    // The game has no value interface, so no number is offered to assistive technology.
    EXPECT_EQ(game->valueInterface(), nullptr);
    snake->close();
    EXPECT_EQ(changed.count(), 1); // unchanged values are not written again
}

TEST_F(SnakeFixture, DeactivationAndMenusPauseWindowEventsClose) {
    open();
    key(Qt::Key_Space);
    // Deactivating the window pauses a running game.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(window.get(), &deactivate);
    EXPECT_EQ(snake->game().state(), State::Paused);

    // Space resumes; a popup menu opening pauses it again.
    key(Qt::Key_Space);
    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    menu.popup(QPoint(0, 0));
    EXPECT_EQ(snake->game().state(), State::Paused);
    menu.hide();

    // A close event on the window closes the game.
    QCloseEvent closing;
    QApplication::sendEvent(window.get(), &closing);
    EXPECT_FALSE(snake->isShowing());

    open();
    window->setWindowState(Qt::WindowMinimized);
    // Minimising the window closes the game; the state is polled for up to a second.
    QTRY_VERIFY_WITH_TIMEOUT(!snake->isShowing(), 1000);
}

TEST_F(SnakeFixture, ClicksOutsideTheCardCloseTitleStripClicksPassThrough) {
    auto* button = new QPushButton(QStringLiteral("B"), window.get());
    // A button in the window's top strip, where clicks must pass through the overlay.
    button->setGeometry(700, 2, 40, 20);
    button->show();
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    open();
    SnakeOverlayView* overlay = snake->view();

    // The click at (720, 12) lands on the button under the overlay and leaves the game open.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(720, 12));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(snake->isShowing());

    QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->cardRect().center().toPoint());
    EXPECT_TRUE(snake->isShowing());
    // A right click outside the card keeps the game open; only a left click outside closes it.
    QTest::mouseClick(overlay, Qt::RightButton, {}, QPoint(5, 400));
    EXPECT_TRUE(snake->isShowing());
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 400));
    EXPECT_FALSE(snake->isShowing());
}

// With a menu bar across the window's top, the strip that stays clickable and the card are measured
// from the top of the title strip below the bar, not from the window's top.
TEST_F(SnakeFixture, UnderAMenuBarTheStripAndTheCardStartBelowIt) {
    constexpr int bar = 25;
    window->setContentsMargins(0, bar, 0, 0);
    auto* button = new QPushButton(QStringLiteral("i"), window.get());
    button->setGeometry(700, bar + 5, 18, 18);
    button->show();
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    open();
    SnakeOverlayView* overlay = snake->view();
    EXPECT_EQ(overlay->geometry(), window->contentsRect());
    // The card's top sits at least 34 pixels below the bar, the same 34 the card geometry test
    // finds.
    EXPECT_GE(overlay->mapToParent(overlay->cardRect().topLeft().toPoint()).y(), bar + 34);

    // A click in the strip below the bar still reaches the button there.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->mapFromParent(QPoint(709, bar + 14)));
    EXPECT_EQ(clicked.count(), 1) << "the strip's button took no click";
    EXPECT_TRUE(snake->isShowing());

    // The overlay follows changes of both the contents margins and the window size.
    window->setContentsMargins(0, 30, 0, 0);
    EXPECT_EQ(overlay->geometry(), window->contentsRect());
    window->resize(640, 420);
    EXPECT_EQ(overlay->geometry(), window->contentsRect());
}

TEST_F(SnakeFixture, DestroyingTheControllerTakesTheOverlayAndTimers) {
    open();
    key(Qt::Key_Space);
    QPointer<SnakeOverlayView> overlay = snake->view();
    // Destroying the controller deletes its overlay and stops its timers.
    snake.reset();
    EXPECT_TRUE(overlay.isNull());
    // Typing then reaches the editor, so nothing of the game still takes the keys.
    QTest::keyClicks(editor, QStringLiteral("ok"));
    EXPECT_EQ(editor->text(), QStringLiteral("ok"));
}

TEST(SnakeOverlayGeometry, CardScalesIntoTheSpaceBelowTheTitleStrip) {
    struct Case {
        QSizeF bounds;
        QRectF card;
    };
    // The card keeps 9 by 10 and is centred across: in 392 wide, a 360 card leaves 16 each side;
    // in 1000 wide it starts at (1000 - 360) / 2 = 320; in 212 wide a 180 by 200 card again starts
    // at 16.
    for (const Case& c : {Case{{392, 450}, {16, 34, 360, 400}}, Case{{212, 250}, {16, 34, 180, 200}},
                          Case{{40, 40}, {2, 9, 36, 40}}, Case{{1000, 450}, {320, 34, 360, 400}}}) {
        EXPECT_EQ(SnakeOverlayView::cardRect(c.bounds), c.card)
            << c.bounds.width() << "x" << c.bounds.height();
    }
}

TEST(SnakeRender, ImagesHaveTheRequestedPixelsAndInk) {
    // A fractional size 180.4 by 200.5 yields an image of 180 by 201 pixels, with ink at its
    // centre.
    const QImage preview = SnakeController::renderPreview(SnakeStyle::Pixel, QSizeF(180.4, 200.5));
    ASSERT_FALSE(preview.isNull());
    EXPECT_EQ(preview.size(), QSize(180, 201));
    EXPECT_GT(qAlpha(preview.pixel(90, 100)), 0);
    // A zero size still yields a 1 by 1 image.
    EXPECT_EQ(SnakeController::renderPreview(SnakeStyle::Rounded, QSizeF(0, 0)).size(), QSize(1, 1));
}

// --- Through the notebook --------------------------------------------------------------------------------

// The game wired to the wordmark the way the application delegate wires it.
class NotebookSnake : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        snake = std::make_unique<SnakeController>(prefs);
        // The notebook's play request goes to the game controller, with the window to cover.
        controller->onPlaySnake = [this](QWidget* window) { return snake->play(window); };
    }
    void TearDown() override {
        snake.reset();
        ControllerFixture::TearDown();
    }

    std::unique_ptr<SnakeController> snake;
};

TEST_F(NotebookSnake, AccessibilityActionOpensTheGameOverTheSheet) {
    show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    view()->setFocus();
    // The wordmark's accessibility action opens the game over the notebook window, focused.
    EXPECT_TRUE(controller->wordmark()->performAccessibilityAction());
    ASSERT_TRUE(snake->isShowing());
    EXPECT_EQ(snake->view()->parentWidget(), window.get());
    EXPECT_TRUE(snake->view()->hasFocus());

    // Typing goes to the game, not the sheet.
    type("12");
    // Typed digits go to the game, so the sheet's text stays empty.
    EXPECT_TRUE(text().isEmpty());
    QTest::keyClick(snake->view(), Qt::Key_Escape);
    EXPECT_FALSE(snake->isShowing());
    // Escape closes the game and gives the focus back to the sheet's view.
    EXPECT_EQ(window->focusWidget(), view());
}

TEST_F(NotebookSnake, AltClickOnTheWordmarkOpensTheGame) {
    show();
    QTest::mouseClick(controller->wordmark(), Qt::LeftButton, Qt::AltModifier);
    EXPECT_TRUE(snake->isShowing());
    // Again while it shows: still the one game.
    SnakeOverlayView* overlay = snake->view();
    // A second request while the game shows keeps the same overlay.
    controller->playSnake();
    EXPECT_EQ(snake->view(), overlay);
}

TEST_F(NotebookSnake, BestScoreGoesToTheNotebooksPreferences) {
    show();
    controller->playSnake();
    snake->game() = SnakeGame(20, 20, {{10, 10}, {9, 10}, {8, 10}}, SnakeDirection::Right, SnakeCell{11, 10},
                              0, State::Playing, [](int) { return 0; });
    snake->tick();
    // The game shares the notebook's preferences, so eating the food stores 10 there.
    EXPECT_EQ(prefs->snakeBest(), 10);
}

} // namespace
