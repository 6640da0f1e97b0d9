/*
 * Runs a snake game as an overlay on a host window's content. present builds a fresh game and a
 * SnakeOverlayView, installs an application-wide event filter and two connections, and close
 * undoes all of it, records the best score and hands the focus back. While the game shows,
 * eventFilter takes the host window's keys and handleKey turns them into steer, begin, pause or
 * close. Every change ends in refresh, which keeps a precise timer matched to the game's speed,
 * stops it outside play and updates the overlay; tick advances the game on each timeout. render
 * draws a SnakeArt frame into an image, either of the current game or of a fixed preview.
 */
#include "ui/snake/SnakeController.h"

#include "ui/snake/SnakeOverlayView.h"
#include "ui/storage/Preferences.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTimer>

#include <chrono>
#include <cmath>

namespace VexilUI {

namespace {

// The played game and the preview both use a board of 20 × 20 cells.
constexpr int boardSide = 20;

// The event's characters ignoring modifiers, lowercased.
QString keyCharacters(const QKeyEvent* event) {
    // Letters come from the key code, so with Ctrl held, when the event text is a control
    // character or empty, Ctrl+Q still yields "q". Escape yields character 27, and other keys fall
    // back to the lowercased event text.
    const int key = event->key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return QString(QChar(u'a' + (key - Qt::Key_A)));
    if (key == Qt::Key_Period) return QStringLiteral(".");
    if (key == Qt::Key_Space) return QStringLiteral(" ");
    if (key == Qt::Key_Escape) return QString(QChar(27));
    return event->text().toLower();
}

bool isCommand(const QKeyEvent* event) {
    // Only Control counts as the command modifier.
    return event->modifiers().testFlag(Qt::ControlModifier);
}

} // namespace

const QString& SnakeController::accessibilityText() {
    static const QString text = QStringLiteral("Snake game. Arrow keys to steer, Escape to close.");
    return text;
}

bool SnakeController::isQuitKey(const QKeyEvent* event) {
    // filterKey lets this key through unfiltered, so the application's own quit handling still
    // receives it.
    return isCommand(event) && keyCharacters(event) == u"q";
}

SnakeController::SnakeController(std::shared_ptr<Preferences> prefs, QObject* parent)
    : QObject(parent), m_prefs(std::move(prefs)), m_random(&SnakeGame::systemRandom),
      m_game(boardSide, boardSide, m_random) {}

SnakeController::~SnakeController() {
    // Timers, the filter and the connections are removed before the overlay goes, so none of them
    // fires into a half-destroyed controller.
    stopTimer();
    stopFlashTimer();
    removeWatchers();
    // An overlay left behind would cover the sheet with nothing to close it.
    delete m_overlay.data();
}

void SnakeController::setRandom(SnakeGame::Random random) {
    // An empty Random falls back to systemRandom. The current game takes it at once, and the fresh
    // game built by each present uses it too.
    m_random = random ? std::move(random) : SnakeGame::Random(&SnakeGame::systemRandom);
    m_game.setRandom(m_random);
}

bool SnakeController::reduceMotion() const {
    // The platform offers no reduce-motion setting here.
    return reduceMotionOverride.value_or(false);
}

void SnakeController::setStyle(SnakeStyle) {
    if (m_overlay) m_overlay->update();
}

std::optional<double> SnakeController::timerInterval() const {
    // No value while no timer runs; otherwise the seconds per move that refresh last set.
    if (!m_timer) return std::nullopt;
    return m_timerInterval;
}

int SnakeController::storedBest() const {
    return m_prefs->snakeBest();
}

void SnakeController::recordBest() {
    // Writes only when the score beats the stored best, so repeated calls with the same score
    // change nothing.
    if (m_game.score() > storedBest()) m_prefs->setSnakeBest(m_game.score());
}

// --- Showing and hiding ------------------------------------------------------------------------------

QRect SnakeController::contentFrame(const QWidget* window) {
    // The window's content, below the menu bar it holds on top: the title strip that stays clickable
    // and the card are measured from the strip's top.
    return window->contentsRect();
}

// Returns whether the game shows after the call. When it already shows, the given window is only
// raised and activated.
bool SnakeController::play(QWidget* window) {
    if (!m_isShowing) {
        present(window);
    } else {
        window->raise();
        window->activateWindow();
    }
    return m_isShowing;
}

void SnakeController::present(QWidget* window) {
    if (m_isShowing) {
        // For the same window the open game only takes the focus back. For another window the old
        // game is closed first.
        if (m_overlay && m_hostWindow == window) {
            m_overlay->setFocus(Qt::OtherFocusReason);
            return;
        }
        close();
    }
    // A null window shows nothing, even after an earlier game was closed above.
    if (!window) return;

    m_hostWindow = window;
    m_previousResponder = window->focusWidget();

    // Each present starts a new game and reads the stored best again as the threshold for the
    // new-best flash.
    m_game = SnakeGame(boardSide, boardSide, m_random);
    m_isNewBest = false;
    m_isFlashingNewBest = false;
    m_bestAtRoundStart = storedBest();

    auto* overlay = new SnakeOverlayView(this, window);
    overlay->setGeometry(contentFrame(window));
    overlay->raise();
    overlay->show();
    m_overlay = overlay;

    m_isShowing = true;
    overlay->setFocus(Qt::OtherFocusReason);

    // Keys, the window's closing, minimising and deactivation, menus and resizes all come through one
    // application filter.
    qApp->installEventFilter(this);
    // A filter on qApp sees events for every object, which is why filterKey and several cases
    // check for the host window.
    m_isMonitoring = true;
    m_observers.append(
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            // Any application state other than active closes the game, not just pauses it.
            if (state != Qt::ApplicationActive) close();
        }));
    m_observers.append(connect(m_prefs.get(), &Preferences::didChange, this, [this] {
        if (m_overlay) m_overlay->update();
    }));

    refresh();
}

void SnakeController::close() {
    // The guard makes close run once. m_isShowing is cleared first, so calls made by events during
    // the teardown return at once.
    if (!m_isShowing) return;
    m_isShowing = false;
    stopTimer();
    stopFlashTimer();
    removeWatchers();
    recordBest();

    if (SnakeOverlayView* overlay = m_overlay) {
        m_overlay = nullptr;
        overlay->hide();
        // The overlay may be handling the very event that closes the game.
        overlay->deleteLater();
    }

    if (QWidget* window = m_hostWindow) {
        QWidget* previous = m_previousResponder;
        // The focus goes back only while the earlier widget is still set and still belongs to the
        // host window.
        if (previous && previous->window() == window) previous->setFocus(Qt::OtherFocusReason);
    }
    m_previousResponder = nullptr;
    m_hostWindow = nullptr;
}

void SnakeController::removeWatchers() {
    // m_isMonitoring keeps the filter from being removed twice.
    if (m_isMonitoring) {
        qApp->removeEventFilter(this);
        m_isMonitoring = false;
    }
    for (const QMetaObject::Connection& connection : std::as_const(m_observers))
        disconnect(connection);
    m_observers.clear();
}

// --- Events ------------------------------------------------------------------------------------------

bool SnakeController::isHostEvent(QObject* watched) const {
    auto* widget = qobject_cast<QWidget*>(watched);
    // Any widget whose top-level window is the host counts, including its child widgets.
    return widget && m_hostWindow && widget->window() == m_hostWindow;
}

bool SnakeController::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        // Key events return filterKey's answer; every other event returns false and goes on to its
        // target.
        return filterKey(watched, static_cast<QKeyEvent*>(event));
    case QEvent::Close:
        if (m_isShowing && watched == m_hostWindow) close();
        break;
    case QEvent::WindowStateChange:
        if (m_isShowing && watched == m_hostWindow && m_hostWindow->isMinimized()) close();
        break;
    case QEvent::WindowDeactivate:
        // Deactivation only pauses, while closing or minimising the host closes the game.
        if (watched == m_hostWindow) pause();
        break;
    case QEvent::Show:
        // Any QMenu shown anywhere in the application pauses the game.
        if (qobject_cast<QMenu*>(watched)) pause();
        break;
    case QEvent::Resize:
    case QEvent::ContentsRectChange:
        // The overlay follows the host's contents rect through resizes and contents changes.
        if (m_overlay && watched == m_hostWindow) m_overlay->setGeometry(contentFrame(m_hostWindow));
        break;
    default:
        break;
    }
    return false;
}

bool SnakeController::filterKey(QObject* watched, QKeyEvent* event) {
    // Key events also pass the platform window on their way to the focus widget; take them there.
    if (!m_isShowing || !m_hostWindow || !isHostEvent(watched)) return false;
    if (isQuitKey(event)) return false;
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Accepting keeps the window's shortcuts from firing; the key then arrives as a key press.
        event->accept();
        return true;
    case QEvent::KeyPress:
        handleKey(event);
        return true;
    // Key releases for the host window are swallowed too.
    default:
        return true;
    }
}

bool SnakeController::handleKey(QKeyEvent* event) {
    if (!m_isShowing) return false;
    // Events that are not presses are consumed without action.
    if (event->type() != QEvent::KeyPress) return true;
    const QString characters = keyCharacters(event);

    if (isCommand(event)) {
        // With Ctrl held, only Ctrl+W and Ctrl+. close the game. Every other Ctrl combination,
        // arrows included, is consumed and does nothing.
        if (characters == u"w" || characters == u".") close();
        return true;
    }

    switch (event->key()) {
    case Qt::Key_Left:
        steer(SnakeDirection::Left);
        return true;
    case Qt::Key_Right:
        steer(SnakeDirection::Right);
        return true;
    case Qt::Key_Down:
        steer(SnakeDirection::Down);
        return true;
    case Qt::Key_Up:
        steer(SnakeDirection::Up);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return calls begin in every state except Playing; while playing it only refreshes.
        if (m_game.state() != SnakeGame::State::Playing) begin();
        refresh();
        return true;
    default:
        break;
    }
    // Space toggles pause while playing or paused, and starts a round from Ready or Over.
    if (event->key() == Qt::Key_Space || characters == u" ") {
        switch (m_game.state()) {
        case SnakeGame::State::Playing:
        case SnakeGame::State::Paused:
            m_game.togglePause();
            break;
        case SnakeGame::State::Ready:
        case SnakeGame::State::Over:
            begin();
            break;
        }
        refresh();
    } else if (event->key() == Qt::Key_Escape || characters == QString(QChar(27))) {
        close();
    } else if (characters == u"w") {
        // W, A, S and D steer like the arrow keys, and every other key is consumed without effect.
        steer(SnakeDirection::Up);
    } else if (characters == u"a") {
        steer(SnakeDirection::Left);
    } else if (characters == u"s") {
        steer(SnakeDirection::Down);
    } else if (characters == u"d") {
        steer(SnakeDirection::Right);
    }
    return true;
}

// --- Play --------------------------------------------------------------------------------------------

void SnakeController::steer(SnakeDirection direction) {
    switch (m_game.state()) {
    // A finished round ignores steering; only Return or Space starts the next one.
    case SnakeGame::State::Over:
        return;
    case SnakeGame::State::Playing:
        m_game.turn(direction);
        break;
    case SnakeGame::State::Ready:
    case SnakeGame::State::Paused:
        // Starts or resumes even when the turn itself is refused.
        m_game.turn(direction);
        m_game.start();
        break;
    }
    refresh();
}

void SnakeController::begin() {
    if (m_game.state() == SnakeGame::State::Over) {
        // After a finished round the best is recorded and read again, so the new-best flash can
        // fire once more in the next round.
        recordBest();
        m_bestAtRoundStart = storedBest();
        m_isNewBest = false;
        m_isFlashingNewBest = false;
    }
    m_game.start();
}

void SnakeController::pause() {
    if (!m_isShowing || m_game.state() != SnakeGame::State::Playing) return;
    m_game.togglePause();
    refresh();
}

void SnakeController::tick() {
    // A step that ate calls scored, and the refresh after every step can retime the timer as the
    // snake's length changes.
    if (m_game.step() == SnakeGame::StepResult::Ate) scored();
    refresh();
}

void SnakeController::scored() {
    recordBest();
    // The flash fires at most once per round, and only when an earlier best above 0 exists and the
    // score now exceeds it. With a best of 10 at the start, a score of 10 does not flash and 11
    // does; with a best of 0 there is never a flash.
    if (m_isNewBest || m_bestAtRoundStart <= 0 || m_bestAtRoundStart >= m_game.score()) return;
    m_isNewBest = true;
    m_isFlashingNewBest = true;
    // An earlier flash timer is removed before the new one is made.
    stopFlashTimer();
    m_flashTimer = new QTimer(this);
    m_flashTimer->setSingleShot(true);
    m_flashTimer->setInterval(newBestFlashDuration);
    connect(m_flashTimer, &QTimer::timeout, this, [this] {
        m_isFlashingNewBest = false;
        stopFlashTimer();
        if (m_overlay) m_overlay->update();
    });
    m_flashTimer->start();
}

void SnakeController::refresh() {
    if (m_game.state() == SnakeGame::State::Over) {
        recordBest();
        // The flash timer is left to run out.
        m_isFlashingNewBest = false;
    }
    if (!m_isShowing || m_game.state() != SnakeGame::State::Playing) {
        stopTimer();
    } else {
        // The interval is one second divided by the moves per second for the current length; at 8
        // moves a second it is 0.125 seconds, set as 125 ms.
        const double wanted = 1.0 / SnakeGame::movesPerSecond(m_game.length(), reduceMotion());
        // The timer is rebuilt only when the wanted interval changes by more than 1e-9, so steps
        // at a constant speed keep the same running timer instead of restarting it each move.
        if (!m_timer || std::abs(m_timerInterval - wanted) > 1e-9) {
            stopTimer();
            m_timer = new QTimer(this);
            m_timer->setTimerType(Qt::PreciseTimer);
            m_timer->setInterval(std::chrono::milliseconds(std::llround(wanted * 1000)));
            connect(m_timer, &QTimer::timeout, this, &SnakeController::tick);
            m_timer->start();
            m_timerInterval = wanted;
        }
    }
    if (m_overlay) {
        // Taking the larger of score and stored best means the label never shows a best below the
        // current score.
        const int best = std::max(m_game.score(), storedBest());
        m_overlay->setAccessibilityValue(QStringLiteral("Score %1, Best %2").arg(m_game.score()).arg(best),
                                         m_game.state() == SnakeGame::State::Over);
        m_overlay->update();
    }
}

void SnakeController::stopTimer() {
    // Deleting a null pointer does nothing, so stopTimer can be called when no timer exists.
    delete m_timer;
    m_timer = nullptr;
    m_timerInterval = 0;
}

void SnakeController::stopFlashTimer() {
    if (!m_flashTimer) return;
    // May run from the flash timer's own timeout.
    m_flashTimer->stop();
    m_flashTimer->deleteLater();
    m_flashTimer = nullptr;
}

// --- Images ------------------------------------------------------------------------------------------

QImage SnakeController::render(const SnakeArt::Frame& frame, QSizeF size) {
    // The image is rounded to whole pixels, at least 1 × 1, and the painter is scaled so the frame
    // fills the requested size. A size of 100.4 × 50.6 gives a 100 × 51 image scaled by about
    // 0.996 and 1.008.
    const int pixelWidth = std::max(1, int(std::round(size.width())));
    const int pixelHeight = std::max(1, int(std::round(size.height())));
    QImage image(pixelWidth, pixelHeight, QImage::Format_ARGB32_Premultiplied);
    // An image that could not be allocated returns an empty QImage.
    if (image.isNull()) return {};
    image.fill(Qt::transparent);
    // A zero or negative size gives a 1 × 1 transparent image with nothing drawn.
    if (size.width() <= 0 || size.height() <= 0) return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(pixelWidth / size.width(), pixelHeight / size.height());
    SnakeArt::draw(painter, frame, QRectF(QPointF(0, 0), size));
    return image;
}

QImage SnakeController::renderCurrent(QSizeF size) const {
    return render(SnakeArt::Frame{m_game, SnakeStyle::Pixel, storedBest(), m_isNewBest, m_isFlashingNewBest},
                  size);
}

QImage SnakeController::renderPreview(SnakeStyle style, QSizeF size) {
    // The preview is a fixed game in the Playing state, so it depends neither on the random source
    // nor on the stored best, and shows a best of 340.
    SnakeGame game(boardSide, boardSide,
                   {{12, 7}, {12, 8}, {12, 9}, {12, 10}, {11, 10}, {10, 10}, {9, 10}, {8, 10}},
                   SnakeDirection::Up, SnakeCell{15, 4}, 70, SnakeGame::State::Playing);
    return render(SnakeArt::Frame{game, style, 340, false, false}, size);
}

} // namespace VexilUI
