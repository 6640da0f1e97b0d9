/*
 * Builds and runs the About window. AboutWindowController owns a fixed-size top-level window
 * holding the icon view and three labels. show() centres the window and plays a frame animation
 * once on the icon, driven by a chain of single-shot timer steps, then puts the static icon back.
 * When a click GIF is set, a click on the icon toggles a pop-up panel holding an AnimatedImageView
 * that loops the GIF. ImageViewAccessible presents the icon as a button and the open pop-up's view
 * as its child. One event filter on the window, the container and the panel handles closing, the
 * panel hiding, and dragging the window.
 */
#include "ui/shell/AboutWindow.h"

#include "core/about/VexilInfo.h"
#include "ui/common/Controls.h"
#include "ui/shell/AboutAnimation.h"
#include "ui/shell/GifFile.h"
#include "ui/shell/WindowPlacement.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace VexilUI {

namespace {

// A file the program ships beside itself: in its resources or in its share folder.
std::optional<QString> shippedFile(const QString& name) {
    // Resources are tried first, then ../share/vexil beside the executable's folder, and the first
    // existing file wins. cleanPath collapses the "..", so a binary in .../bin yields
    // .../share/vexil/<name>.
    const QString candidates[] = {
        QStringLiteral(":/vexil/") + name,
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../share/vexil/") + name),
    };
    for (const QString& path : candidates)
        if (QFileInfo(path).isFile()) return QDir::cleanPath(path);
    return std::nullopt;
}

// A centred label owned by parent. Its size is set in pixels, not points. A secondary label takes
// the palette's PlaceholderText colour as its text colour.
QLabel* label(const QString& text, int pixelSize, bool bold, bool secondary, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    if (secondary) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, pal.color(QPalette::PlaceholderText));
        label->setPalette(pal);
    }
    return label;
}

// A frame as an image of iconSize points whatever its pixel size.
QPixmap pointImage(const QImage& image, int points) {
    QPixmap pixmap = QPixmap::fromImage(image);
    // The ratio is pixel width over points, so a 192-pixel frame at 96 points gets ratio 2 and is
    // laid out at 96 device-independent pixels. A zero-width image keeps its ratio and is not
    // given a ratio of 0.
    if (image.width() > 0) pixmap.setDevicePixelRatio(qreal(image.width()) / points);
    return pixmap;
}

// An image view to assistive technology: a button with a press action when a click does something, an
// image otherwise; the content of the pop-up it opens is its child while that shows.
class ImageViewAccessible : public QAccessibleWidget {
public:
    explicit ImageViewAccessible(ClickableImageView* view) : QAccessibleWidget(view) {}

    // Role and actions read onClick on every query, so setting onClick after construction changes
    // what assistive technology sees.
    QAccessible::Role role() const override {
        return view()->onClick ? QAccessible::Button : QAccessible::Graphic;
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (view()->onClick && view()->opensPopup) {
            state.hasPopup = true;
            state.expandable = true;
            state.expanded = view()->isPopupContentShown();
        }
        return state;
    }
    // The pop-up content names its opener as parent, which matches child() and indexOfChild()
    // below, so the tree reads the same from either end.
    QAccessibleInterface* parent() const override {
        if (ClickableImageView* opener = view()->popupOpener())
            return QAccessible::queryAccessibleInterface(opener);
        return QAccessibleWidget::parent();
    }
    int childCount() const override {
        return QAccessibleWidget::childCount() + (view()->isPopupContentShown() ? 1 : 0);
    }
    // The pop-up content sits one past the widget's own children. With two real children, indices
    // 0 and 1 are real and index 2 is the content while it shows.
    QAccessibleInterface* child(int index) const override {
        const int own = QAccessibleWidget::childCount();
        if (index == own && view()->isPopupContentShown())
            return QAccessible::queryAccessibleInterface(view()->popupContent());
        return QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child && child->object() == view()->popupContent() && view()->isPopupContentShown())
            return QAccessibleWidget::childCount();
        return QAccessibleWidget::indexOfChild(child);
    }
    // The press action is put ahead of the inherited actions.
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (view()->onClick) names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& name) override {
        if (name == pressAction() && view()->onClick)
            view()->onClick();
        else
            QAccessibleWidget::doAction(name);
    }
    // These match the keys keyPressEvent accepts.
    QStringList keyBindingsForAction(const QString& name) const override {
        if (name == pressAction() && view()->onClick)
            return {QStringLiteral("Space"), QStringLiteral("Return")};
        return QAccessibleWidget::keyBindingsForAction(name);
    }

private:
    // The static_cast holds because the constructor only accepts a ClickableImageView.
    ClickableImageView* view() const { return static_cast<ClickableImageView*>(widget()); }
};

// Tells assistive technology that the view's pop-up opened or closed.
void announceExpanded(ClickableImageView* view) {
    // When no assistive client is listening, no event is built.
    if (!QAccessible::isActive()) return;
    // The event carries only which state bit changed; listeners then read the current value
    // through state().
    QAccessible::State changed;
    changed.expanded = true;
    QAccessibleStateChangeEvent event(view, changed);
    QAccessible::updateAccessibility(&event);
}

} // namespace

ClickableImageView::ClickableImageView(QWidget* parent) : QWidget(parent) {
    installAccessibleFactoryOf<ClickableImageView, ImageViewAccessible>();
    // AnimatedImageView resets this to an arrow.
    setCursor(Qt::PointingHandCursor);
}

void ClickableImageView::setPopupContent(ClickableImageView* content) {
    // The old content's back link is cleared only if it still points here. Both links are
    // QPointers, so they become null when either view is destroyed.
    if (m_popupContent && m_popupContent->m_popupOpener == this) m_popupContent->m_popupOpener = nullptr;
    m_popupContent = content;
    if (content) content->m_popupOpener = this;
}

bool ClickableImageView::isPopupContentShown() const {
    return m_popupContent && m_popupContent->isVisible();
}

void ClickableImageView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool press = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
    // Only plain Space, Return or Enter act. KeypadModifier is allowed so the keypad's Enter
    // works. Any other key goes to the base class and propagates as usual.
    if (!onClick || !press || (event->modifiers() & ~Qt::KeypadModifier))
        return QWidget::keyPressEvent(event);
    event->accept();
    if (!event->isAutoRepeat()) onClick(); // a held key presses once
}

void ClickableImageView::focusInEvent(QFocusEvent* event) {
    const Qt::FocusReason reason = event->reason();
    // Only Tab and Backtab focus shows the ring. Focus from a click or from code clears it.
    m_focusFromKeys = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
    update();
    QWidget::focusInEvent(event);
}

void ClickableImageView::focusOutEvent(QFocusEvent* event) {
    m_focusFromKeys = false;
    update();
    QWidget::focusOutEvent(event);
}

void ClickableImageView::setImage(const QPixmap& image) {
    m_image = image;
    update();
}

void ClickableImageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // Accepting stops the press from reaching the container, whose event filter would otherwise
    // start a window move.
    event->accept(); // goes no further, set or not
    if (onClick) onClick();
}

void ClickableImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_focusFromKeys && hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        // The rect is inset by 1 so the 2-pixel pen is not clipped at the widget's edges.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
    if (m_image.isNull()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Scaling uses the device-independent size, so a 192-pixel pixmap with ratio 2 counts as 96.
    // It is fitted keeping aspect and centred: a 240×120 image in a 96×96 view draws as 96×48 with
    // its top at 24.
    const QSizeF size = m_image.deviceIndependentSize().scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.drawPixmap(target, m_image, QRectF(m_image.rect()));
}

AnimatedImageView::AnimatedImageView(QList<QImage> frames, QList<double> delays, QWidget* parent)
    : ClickableImageView(parent), m_frames(std::move(frames)), m_delays(std::move(delays)) {
    setCursor(Qt::ArrowCursor);
    // Single-shot and restarted on every frame, so each frame waits its own delay.
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    // The modulo wraps the last frame back to frame 0.
    connect(&m_timer, &QTimer::timeout, this, [this] { showFrame((m_index + 1) % m_frames.size()); });
    // With no frames nothing is shown and the timer never starts.
    if (!m_frames.isEmpty()) showFrame(0);
}

void AnimatedImageView::showFrame(qsizetype index) {
    m_index = index;
    setImage(QPixmap::fromImage(m_frames[index]));
    // Delays are seconds: 0.04 becomes 40 ms, and a missing delay becomes 100 ms. A single frame
    // shows without starting the timer.
    if (m_frames.size() > 1) m_timer.start(int(std::lround(m_delays.value(index, 0.1) * 1000)));
}

void AnimatedImageView::setAnimates(bool on) {
    if (!on) {
        m_timer.stop();
        return;
    }
    // Resuming reshows the current frame and restarts its full delay. The call does nothing while
    // the timer is already running.
    if (!m_timer.isActive() && m_frames.size() > 1) showFrame(m_index);
}

QString AboutWindowController::credit() {
    return VexilCore::VexilInfo::credit.toString();
}

QString AboutWindowController::versionString() {
    QString text = QStringLiteral("Version ");
#ifdef VEXIL_VERSION
    text += QStringLiteral(VEXIL_VERSION);
#else
    text += QStringLiteral("dev");
#endif
#ifdef VEXIL_BUILD
    text += QStringLiteral(" (") + QStringLiteral(VEXIL_BUILD) + u')';
#endif
    return text;
}

std::optional<QString> AboutWindowController::defaultClickGIF() {
    return shippedFile(QStringLiteral("AboutClick.gif"));
}

AboutWindowController::AboutWindowController(std::optional<QString> dataDirectory,
                                             std::optional<QString> clickGIF, QObject* parent)
    : QObject(parent), m_clickGIF(std::move(clickGIF)), m_dataDirectory(std::move(dataDirectory)) {
    if (const std::optional<QString> icon = shippedFile(QStringLiteral("AppIcon.png")))
        m_staticIcon = QPixmap(*icon);
    // isNull covers both a missing file and one that fails to load. The generated 256-pixel icon
    // then gets ratio 256/96, about 2.67.
    if (m_staticIcon.isNull()) m_staticIcon = QPixmap::fromImage(AboutAnimation::iconImage(256));
    // The resting icon is shown at 96 points, whatever its pixels.
    if (m_staticIcon.width() > 0) m_staticIcon.setDevicePixelRatio(qreal(m_staticIcon.width()) / iconSize);

    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);

    // The window has no parent and is owned by the unique_ptr. The filter sees its Close event.
    m_window = std::make_unique<QWidget>(nullptr, fixedDialogFlags());
    m_window->setWindowTitle(QStringLiteral("About VEXIL"));
    m_window->resize(300, 250);
    m_window->installEventFilter(this);
    closeOnEscape(m_window.get());
    build();
}

AboutWindowController::~AboutWindowController() {
    m_timer.stop();
    // The QPointer check skips the delete when the panel has already been destroyed.
    if (m_popover) delete m_popover.data();
}

void AboutWindowController::build() {
    auto* container = new QWidget(m_window.get());
    container->installEventFilter(this); // dragging the background moves the window

    m_iconView = new ClickableImageView(container);
    m_iconView->setImage(m_staticIcon);
    m_iconView->setFixedSize(iconSize, iconSize);
    m_iconView->setAccessibleName(QStringLiteral("VEXIL Icon"));
    if (m_clickGIF) {
        m_iconView->setAccessibleDescription(QStringLiteral("Click to play a GIF"));
        m_iconView->setFocusPolicy(Qt::StrongFocus); // a button, reached and pressed from the keyboard too
        m_iconView->opensPopup = true;
        // A weak pointer, so a click that arrives after the controller is gone does nothing.
        const QPointer<AboutWindowController> weak(this);
        m_iconView->onClick = [weak] {
            if (weak) weak->togglePopup();
        };
    }

    auto* stack = new QVBoxLayout;
    stack->setSpacing(6);
    stack->addWidget(m_iconView, 0, Qt::AlignHCenter);
    stack->addSpacing(10 - 6);
    stack->addWidget(label(QStringLiteral("VEXIL"), 15, true, false, container), 0, Qt::AlignHCenter);
    stack->addWidget(label(versionString(), 11, false, true, container), 0, Qt::AlignHCenter);
    stack->addWidget(label(credit(), 11, false, true, container), 0, Qt::AlignHCenter);

    auto* column = new QVBoxLayout(container);
    column->setContentsMargins(0, 34, 0, 22);
    column->addLayout(stack);
    container->setFixedWidth(300);

    auto* outer = new QVBoxLayout(m_window.get());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(container);
    // The height comes from the container's size hint, so the window fits the content exactly at
    // the container's 300-pixel width.
    m_window->setFixedSize(300, container->sizeHint().height());
}

bool AboutWindowController::isShowingStaticIcon() const {
    // Copies of a pixmap share its cache key, so the keys match only while the view holds the
    // static icon.
    return m_iconView->image().cacheKey() == m_staticIcon.cacheKey();
}

bool AboutWindowController::isPopupShown() const {
    return m_popover && m_popover->isVisible();
}

void AboutWindowController::show() {
    showCentred(m_window.get());
    playOnce(reduceMotionFlag());
}

void AboutWindowController::playOnce(bool reduceMotion) {
    // Stopping first resets the icon, so a replay always starts from frame 0.
    stop();
    if (reduceMotion) return;
    // The pixel size is at least 96; with device pixel ratio 2 it is 192. Generated frames are
    // cached and rebuilt only when this width changes.
    const int px = int(std::max<qreal>(1, m_window->devicePixelRatioF()) * iconSize);
    if (std::optional<AboutAnimation::CustomFrames> custom = AboutAnimation::customFrames(m_dataDirectory);
        custom && !custom->frames.isEmpty()) {
        m_playFrames = custom->frames;
        m_playDelays = custom->delays;
    } else {
        if (m_cachedFrames.isEmpty() || m_cachedFrames.first().width() != px)
            m_cachedFrames = AboutAnimation::frames(px);
        m_playFrames = m_cachedFrames;
        m_playDelays = QList<double>(m_playFrames.size(), AboutAnimation::frameDelay);
    }
    // With no frames the static icon stays and playCount does not grow.
    if (m_playFrames.isEmpty()) return;
    ++m_playCount;
    m_framesShown = 0;
    m_isAnimating = true;
    showFrame(0);
    // scheduleNext(0) waits out frame 0's delay before showing frame 1.
    scheduleNext(0);
}

void AboutWindowController::showFrame(qsizetype index) {
    m_iconView->setImage(pointImage(m_playFrames[index], iconSize));
    ++m_framesShown;
}

void AboutWindowController::scheduleNext(qsizetype index) {
    // Dropping the previous connection leaves one handler, which holds its own index. With three
    // frames: show 0, wait d0, show 1, wait d1, show 2, wait d2, then stop, so the last frame also
    // gets its delay.
    m_timer.disconnect();
    // The timer belongs to the controller, so it dies with it.
    connect(&m_timer, &QTimer::timeout, this, [this, index] {
        const qsizetype next = index + 1;
        if (next < m_playFrames.size()) {
            showFrame(next);
            scheduleNext(next);
        } else {
            stop();
        }
    });
    // A frame without its own delay uses frameDelay.
    m_timer.start(int(std::lround(m_playDelays.value(index, AboutAnimation::frameDelay) * 1000)));
}

void AboutWindowController::stop() {
    m_timer.stop();
    m_isAnimating = false;
    // The static icon is restored even when no animation was running.
    m_iconView->setImage(m_staticIcon);
}

void AboutWindowController::togglePopup() {
    if (isPopupShown()) {
        m_popover->close();
        return;
    }
    if (!m_clickGIF) return;
    // The GIF is read from disk again on every open.
    const std::optional<GifFile::Animation> gif = GifFile::read(*m_clickGIF);
    if (!gif || gif->frames.isEmpty() || gif->size.width() <= 0) return;
    // The panel is 240 wide and keeps the GIF's aspect: a 480×270 GIF gives h = 135.
    const int h = int(std::lround(double(popupWidth) * gif->size.height() / gif->size.width()));

    QList<double> delays;
    for (const std::optional<double>& delay : gif->delays)
        delays.append(std::max(delay.value_or(0.1), 0.02));
    // The old panel is scheduled for deletion, and its child view goes with it.
    if (m_popover) m_popover->deleteLater();
    // A popup closes on a click outside it; that click must not reach the icon and reopen it.
    auto* panel = new QWidget(m_window.get(), Qt::Popup | Qt::FramelessWindowHint);
    panel->setAttribute(Qt::WA_NoMouseReplay);
    panel->setFixedSize(popupWidth, h);
    // The filter catches this panel's Hide, whether it was closed here or by a click outside.
    panel->installEventFilter(this);
    auto* view = new AnimatedImageView(gif->frames, delays, panel);
    view->setGeometry(0, 0, popupWidth, h);
    view->setAccessibleName(QStringLiteral("Animated GIF"));
    m_iconView->setPopupContent(view);
    m_popover = panel;
    m_popupView = view;

    // Beside the icon's right edge, centred on it.
    const QPoint anchor = m_iconView->mapToGlobal(QPoint(m_iconView->width(), m_iconView->height() / 2));
    // With h = 135 the panel's top sits 67 pixels above the icon's vertical centre.
    panel->move(anchor.x(), anchor.y() - h / 2);
    panel->show();
    announceExpanded(m_iconView);
}

// close() calls this and then closes the window, whose Close event calls it again through the
// filter. The second call only stops and closes once more.
void AboutWindowController::windowWillClose() {
    stop();
    if (m_popover) m_popover->close();
}

void AboutWindowController::close() {
    windowWillClose();
    m_window->close();
}

bool AboutWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window.get() && event->type() == QEvent::Close) {
        windowWillClose();
    } else if (watched == m_popover && event->type() == QEvent::Hide) {
        if (m_popupView) m_popupView->setAnimates(false); // the panel closed: its GIF rests
        announceExpanded(m_iconView);
    } else if (event->type() == QEvent::MouseButtonPress && watched != m_popover) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // windowHandle is null until the native window exists.
        if (mouse->button() == Qt::LeftButton && m_window->windowHandle())
            m_window->windowHandle()->startSystemMove();
    }
    // The base result is returned, so every event is still delivered to its target.
    return QObject::eventFilter(watched, event);
}

} // namespace VexilUI
