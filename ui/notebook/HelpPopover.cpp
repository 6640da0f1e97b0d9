#include "ui/notebook/HelpPopover.h"

#include "ui/common/Theme.h"
#include "ui/notebook/HelpContent.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace VexilUI {

namespace {

constexpr char anchorProperty[] = "vexilHelpAnchor";

// The panel shown for a button, if any.
HelpPopover* shownPanel(const QWidget* button) {
    if (!button || !button->window()) return nullptr;
    for (HelpPopover* panel : button->window()->findChildren<HelpPopover*>(Qt::FindDirectChildrenOnly))
        if (panel->isVisible() && panel->anchor() == button) return panel;
    return nullptr;
}

// The help button: a push button with a pop-up, whose child, while it shows, is the panel it opened. It
// is not told expandable: Qt's bridge passes on no change of the expanded state, so a screen reader would
// keep reading the state it found first ("collapsed" while Help opens).
class HelpAnchorAccessible : public QAccessibleWidget {
public:
    explicit HelpAnchorAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.hasPopup = true;
        return state;
    }
    int childCount() const override {
        return QAccessibleWidget::childCount() + (shownPanel(widget()) ? 1 : 0);
    }
    QAccessibleInterface* child(int index) const override {
        HelpPopover* panel = shownPanel(widget());
        if (panel && index == QAccessibleWidget::childCount())
            return QAccessible::queryAccessibleInterface(panel);
        return QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        HelpPopover* panel = shownPanel(widget());
        if (panel && child && child->object() == panel) return QAccessibleWidget::childCount();
        return QAccessibleWidget::indexOfChild(child);
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == pressAction())
            static_cast<QAbstractButton*>(widget())->click();
        else
            QAccessibleWidget::doAction(name);
    }
};

// The panel: a pane whose parent is the button that opened it.
class HelpPanelAccessible : public QAccessibleWidget {
public:
    explicit HelpPanelAccessible(HelpPopover* panel) : QAccessibleWidget(panel, QAccessible::Pane) {}

    QAccessibleInterface* parent() const override {
        if (QWidget* anchor = static_cast<HelpPopover*>(widget())->anchor())
            return QAccessible::queryAccessibleInterface(anchor);
        return QAccessibleWidget::parent();
    }
};

QAccessibleInterface* helpAccessibleFactory(const QString&, QObject* object) {
    if (auto* panel = qobject_cast<HelpPopover*>(object)) return new HelpPanelAccessible(panel);
    if (auto* button = qobject_cast<QAbstractButton*>(object);
        button && button->property(anchorProperty).toBool())
        return new HelpAnchorAccessible(button);
    return nullptr;
}

} // namespace

void HelpPopover::exposeUnder(QAbstractButton* button) {
    QAccessible::installFactory(helpAccessibleFactory); // once, however many buttons
    // An interface made before (a name set on the button makes one) would stay the plain button's.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(button))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    button->setProperty(anchorProperty, true);
}

HelpPopover::HelpPopover(QWidget* window) : QWidget(window, Qt::Popup | Qt::FramelessWindowHint) {
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Help"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin, margin, margin, margin);
    // On a screen shorter than the help text the panel scrolls rather than losing its last sections.
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_scroll);
    QWidget* content = HelpContent::makeView(m_scroll);
    m_scroll->setWidget(content);
    content->setAutoFillBackground(false); // setWidget turns it on; the panel paints its own
    if (QWidget* text = textView()) {
        text->setFocusPolicy(Qt::StrongFocus);
        text->setAccessibleName(QStringLiteral("Help"));
    }
}

QWidget* HelpPopover::textView() const {
    return findChild<HelpTextLabel*>();
}

HelpPopover::~HelpPopover() {
    removeMonitor();
}

QRect HelpPopover::placement(const QRect& button, QSize content, const QRect& area, int scrollBarWidth) {
    constexpr int gap = 6;
    constexpr int shortest = 120; // below that the panel shows too little to be of use
    QSize size = content;
    const int top = button.bottom() + 1 + gap;
    const int room = area.isValid() ? area.bottom() + 1 - top : size.height();
    if (size.height() > room) {
        size.setHeight(std::max(room, shortest));
        size.rwidth() += scrollBarWidth;
    }
    int left = button.right() + 1 - size.width();
    if (area.isValid()) left = std::max(area.left(), std::min(left, area.right() + 1 - size.width()));
    return {QPoint(left, top), size};
}

void HelpPopover::showBelow(QWidget* anchor, Opening opening) {
    m_anchor = anchor;
    QSize content = m_scroll->widget() ? m_scroll->widget()->sizeHint() : QSize();
    content += QSize(2 * margin, 2 * margin);
    QRect button;
    QRect area;
    if (anchor) {
        button = QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
        // Where the desktop tells windows where they are (X11), the panel may use the screen below the
        // button; on Wayland only the window's own rectangle is known, and a popup inside it is never
        // slid or flipped by the compositor over its button.
        const QWidget* window = anchor->window();
        area = QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
        if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
            if (const QScreen* screen = anchor->screen()) area = screen->availableGeometry();
    }
    const QRect placed = placement(button, content, area, m_scroll->verticalScrollBar()->sizeHint().width());
    resize(placed.size());
    move(placed.topLeft());
    // A popup gives the focus to its focus widget as it opens.
    if (opening == Opening::Keyboard)
        if (QWidget* text = textView()) text->setFocus(Qt::PopupFocusReason);
    show();
    raise();
    if (!m_monitoring) {
        qApp->installEventFilter(this);
        m_monitoring = true;
    }
}

bool HelpPopover::scrollByKey(const QKeyEvent* event) {
    QScrollBar* bar = m_scroll->verticalScrollBar();
    if (bar->maximum() <= bar->minimum()) return false;
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = mods == Qt::ControlModifier;
    const bool plain = mods == Qt::NoModifier;
    const bool shift = mods == Qt::ShiftModifier;
    const QWidget* text = textView();
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        if (!plain) return false;
        bar->triggerAction(event->key() == Qt::Key_Down ? QAbstractSlider::SliderSingleStepAdd
                                                        : QAbstractSlider::SliderSingleStepSub);
        return true;
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
        if (!plain) return false;
        bar->triggerAction(event->key() == Qt::Key_PageDown ? QAbstractSlider::SliderPageStepAdd
                                                            : QAbstractSlider::SliderPageStepSub);
        return true;
    case Qt::Key_Space:
        // Only inside the panel: a space typed while it merely shows goes on into the sheet.
        if (!(plain || shift) || !text || !text->hasFocus()) return false;
        bar->triggerAction(plain ? QAbstractSlider::SliderPageStepAdd : QAbstractSlider::SliderPageStepSub);
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (!ctrl && !plain) return false;
        bar->triggerAction(event->key() == Qt::Key_End ? QAbstractSlider::SliderToMaximum
                                                       : QAbstractSlider::SliderToMinimum);
        return true;
    default:
        return false;
    }
}

void HelpPopover::removeMonitor() {
    if (m_monitoring) {
        qApp->removeEventFilter(this);
        m_monitoring = false;
    }
}

bool HelpPopover::eventFilter(QObject* watched, QEvent* event) {
    if (!isVisible() || event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Escape closes the panel wherever it is sent, the editor included.
    if (key->key() == Qt::Key_Escape) {
        hide();
        return true;
    }
    // The help text would move only its unseen caret: the keys that read on scroll the panel instead.
    if (watched == textView() && scrollByKey(key)) return true;
    return false;
}

void HelpPopover::keyPressEvent(QKeyEvent* event) {
    QWidget* text = textView();
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    // Opened by a click the panel has no focus yet: Tab moves into it instead of reaching the editor.
    if (plain && text && !text->hasFocus() &&
        (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)) {
        text->setFocus(event->key() == Qt::Key_Tab ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        event->accept();
        return;
    }
    if (scrollByKey(event) || passOnTyping(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool HelpPopover::passOnTyping(QKeyEvent* event) {
    const QString typed = event->text();
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (!plain || typed.isEmpty() || !typed.at(0).isPrint() || !m_typingTarget) return false;
    const QPointer<QWidget> target = m_typingTarget;
    hide();
    if (target) {
        target->setFocus(Qt::PopupFocusReason);
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                       event->nativeVirtualKey(), event->nativeModifiers(), typed, event->isAutoRepeat(),
                       event->count());
        QCoreApplication::sendEvent(target, &copy);
    }
    event->accept();
    return true;
}

void HelpPopover::mousePressEvent(QMouseEvent* event) {
    // A press on the help button closes the panel and goes no further, so the button does not open it
    // again.
    if (m_anchor && !rect().contains(event->position().toPoint())) {
        const QRect anchorArea(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size());
        setAttribute(Qt::WA_NoMouseReplay, anchorArea.contains(event->globalPosition().toPoint()));
    }
    QWidget::mousePressEvent(event);
}

void HelpPopover::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    removeMonitor();
    emit closed();
}

void HelpPopover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::rgb(0xFFFFFF, 0.1), 1));
    painter.setBrush(Theme::rgb(0x1C1D21));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

} // namespace VexilUI
