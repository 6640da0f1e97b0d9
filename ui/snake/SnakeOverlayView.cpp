/*
 * Paints the dimmed overlay and the game card, and routes input while the game shows. Key presses
 * go to the controller, and window shortcuts are swallowed except quitting. A press in the title
 * strip is passed to the control beneath, which then gets the moves and release of that click. A
 * left click outside the card closes the game. Assistive technology sees a group whose description
 * is the score, and a notice child is created on the first change to announce later changes.
 */
#include "ui/snake/SnakeOverlayView.h"

#include "ui/common/AccessibleNotice.h"
#include "ui/common/Controls.h"
#include "ui/common/Theme.h"
#include "ui/snake/SnakeArt.h"
#include "ui/snake/SnakeController.h"
#include "ui/storage/Preferences.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace VexilUI {

namespace {

// The game to assistive technology: a group named for its keys whose description is the score, told as
// "Score 70, Best 340" (Qt's bridge passes only numbers through a value). Its changes are announced
// through a notification inside it, its last child.
class SnakeOverlayAccessible : public QAccessibleWidget {
public:
    explicit SnakeOverlayAccessible(SnakeOverlayView* view)
        : QAccessibleWidget(view, QAccessible::Grouping) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return view()->accessibilityValue();
        if (t == QAccessible::Description) return view()->accessibilityDescription();
        return QAccessibleWidget::text(t);
    }
    // The notice is added as one extra child after the widget's own children, at index
    // QAccessibleWidget::childCount(); child and indexOfChild use that same index. For example,
    // with two ordinary children the notice is child 2.
    int childCount() const override { return QAccessibleWidget::childCount() + (view()->notice() ? 1 : 0); }
    QAccessibleInterface* child(int index) const override {
        if (view()->notice() && index == QAccessibleWidget::childCount()) return view()->notice();
        return QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child && child == view()->notice()) return QAccessibleWidget::childCount();
        return QAccessibleWidget::indexOfChild(child);
    }

private:
    // The constructor takes a SnakeOverlayView and hands it to QAccessibleWidget, so widget() is
    // always that view and the cast holds.
    SnakeOverlayView* view() const { return static_cast<SnakeOverlayView*>(widget()); }
};

} // namespace

SnakeOverlayView::SnakeOverlayView(SnakeController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    installAccessibleFactoryOf<SnakeOverlayView, SnakeOverlayAccessible>();
    setFocusPolicy(Qt::StrongFocus);
    // The fill in paintEvent is translucent, so the window beneath must still show through.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setCursor(Qt::ArrowCursor);
    setAccessibleName(SnakeController::accessibilityText());
}

QString SnakeOverlayView::accessibilityDescription() const {
    return m_over ? QStringLiteral("Game Over. ") + m_accessibilityValue : m_accessibilityValue;
}

SnakeOverlayView::~SnakeOverlayView() {
    if (m_notice) m_notice->release();
}

QAccessibleInterface* SnakeOverlayView::notice() const {
    return m_notice;
}

void SnakeOverlayView::setAccessibilityValue(const QString& value, bool over) {
    // An unchanged value and game-over state return early, so nothing is announced twice.
    if (value == m_accessibilityValue && over == m_over) return;
    // The first value is read with the game as it takes the focus; each change after is announced.
    const bool change = !m_accessibilityValue.isEmpty();
    m_accessibilityValue = value;
    m_over = over;
    // When no assistive technology is active, the value is still stored, so the description stays
    // current.
    if (!change || !QAccessible::isActive()) return;
    // The notice is made only on the first announced change, and it reads the description through
    // a callback rather than keeping a copy.
    if (!m_notice) m_notice = AccessibleNotice::make(this, [this] { return accessibilityDescription(); });
    m_notice->announce();
}

QRectF SnakeOverlayView::cardRect(QSizeF bounds) {
    const qreal spaceWidth = bounds.width() - 32;
    const qreal spaceHeight = bounds.height() - 50;
    // The fit scale is clamped to [0.1, 1]: the card never grows past 360×400 and never shrinks to
    // nothing in a tiny window.
    const qreal s = std::clamp(
        std::min(spaceWidth / SnakeArt::designWidth, spaceHeight / SnakeArt::designHeight), 0.1, 1.0);
    const qreal midX = 16 + spaceWidth / 2;
    const qreal midY = 34 + spaceHeight / 2;
    // The margins are 16 on each side and 34 above. At s = 0.5 in an 800×600 view, midX = 400 and
    // midY = 309, which gives a card of 180×200 at (310, 209). Only the origin is rounded, to
    // whole pixels.
    return {std::round(midX - 180 * s), std::round(midY - 200 * s), 360 * s, 400 * s};
}

QRectF SnakeOverlayView::cardRect() const {
    return cardRect(QSizeF(size()));
}

void SnakeOverlayView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The dimming is drawn before the controller check, so the window dims even without a
    // controller (alpha 107 of 255).
    painter.fillRect(rect(), QColor(0, 0, 0, qRound(0.42 * 255)));
    if (!m_controller) return;
    const QRectF card = cardRect();
    // The corner radius scales with the card: 6 at full width, 3 at half.
    const qreal radius = card.width() * 6 / 360;

    // A soft shadow below the card: rings fading out over the blur radius, shifted 8 down.
    painter.save();
    painter.setPen(Qt::NoPen);
    constexpr int rings = 12;
    constexpr qreal blur = 24;
    // The rings run from widest to narrowest, each with alpha 11. Overlapping, they build up to
    // about 12 layers at the centre, and the outermost ring reaches 12 past the card's edges.
    for (int i = rings; i >= 1; --i) {
        const qreal spread = blur * i / rings;
        painter.setBrush(QColor(0, 0, 0, qRound(0.5 * 255 / rings)));
        painter.drawRoundedRect(
            card.translated(0, 8).adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2),
            radius + spread / 2, radius + spread / 2);
    }
    painter.setBrush(Theme::ink());
    painter.drawRoundedRect(card, radius, radius);
    painter.restore();

    // The frame is rebuilt from the controller on every paint, so no game state is cached in the
    // view.
    SnakeArt::Frame frame{m_controller->game(), SnakeStyle::Pixel, m_controller->storedBest(),
                          m_controller->isNewBest(), m_controller->isFlashingNewBest()};
    SnakeArt::draw(painter, frame, card);
}

void SnakeOverlayView::keyPressEvent(QKeyEvent* event) {
    // Unhandled keys go to the base class, which lets them propagate to the parent.
    if (m_controller && m_controller->handleKey(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SnakeOverlayView::keyReleaseEvent(QKeyEvent* event) {
    // Releases are always consumed, so none reach the widgets beneath.
    event->accept();
}

bool SnakeOverlayView::event(QEvent* event) {
    // Window shortcuts stay quiet while the game has the keyboard, except quitting.
    if (event->type() == QEvent::ShortcutOverride && m_controller && m_controller->isShowing()) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting a ShortcutOverride makes Qt deliver the key to this widget as an ordinary key
        // press instead of firing a shortcut.
        if (!SnakeController::isQuitKey(key)) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

QWidget* SnakeOverlayView::widgetBeneath(QPointF position) const {
    QWidget* parent = parentWidget();
    if (!parent) return nullptr;
    auto* self = const_cast<SnakeOverlayView*>(this);
    // The overlay is made transparent for a moment so that childAt skips it and finds the control
    // under it; the attribute is restored before returning.
    self->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    QWidget* target = parent->childAt(mapToParent(position).toPoint());
    self->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    return target == this ? nullptr : target;
}

bool SnakeOverlayView::forwardMouse(QMouseEvent* event, QWidget* target) {
    if (!target) return false;
    // Only the local position is mapped into the target's coordinates; every other field is copied
    // as it is.
    const QPointF local = target->mapFromGlobal(event->globalPosition());
    QMouseEvent copy(event->type(), local, event->scenePosition(), event->globalPosition(), event->button(),
                     event->buttons(), event->modifiers(), event->pointingDevice());
    QApplication::sendEvent(target, &copy);
    return true;
}

void SnakeOverlayView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (!m_controller) return;
    const QPointF p = event->position();
    // Any button pressed in the title strip is forwarded, not only the left one, and the target is
    // kept for the rest of the click.
    if (window() && p.y() < titlebarHeight) {
        m_forwardTarget = widgetBeneath(p);
        forwardMouse(event, m_forwardTarget);
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    // A press inside the card does nothing here.
    if (!cardRect().contains(p)) m_controller->close();
}

void SnakeOverlayView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (m_forwardTarget) forwardMouse(event, m_forwardTarget);
}

void SnakeOverlayView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (m_forwardTarget) {
        // The member is cleared before sending, so later moves stop being forwarded; the local
        // copy still names the target for this last event.
        const QPointer<QWidget> target = m_forwardTarget;
        m_forwardTarget = nullptr;
        forwardMouse(event, target);
    }
}

void SnakeOverlayView::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    // Unlike a press, a double click here needs no controller. A double click outside the strip is
    // swallowed.
    if (event->position().y() < titlebarHeight) {
        m_forwardTarget = widgetBeneath(event->position());
        forwardMouse(event, m_forwardTarget);
    }
}

// Wheel and context-menu events are consumed so the sheet beneath neither scrolls nor shows a
// menu.
void SnakeOverlayView::wheelEvent(QWheelEvent* event) {
    event->accept();
}

void SnakeOverlayView::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
}

} // namespace VexilUI
