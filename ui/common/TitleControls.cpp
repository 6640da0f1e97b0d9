// The wordmark, the title strip's glyph buttons and their shared hover tip.
#include "ui/common/Controls.h"

#include "ui/common/KeyNames.h"
#include "ui/common/SymbolPainter.h"
#include "ui/common/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace VexilUI {

namespace {

// The tip's label and HelpButton's circled glyph both use this font, so they draw at the same
// 11-pixel medium weight.
QFont tipFont() {
    QFont font = QApplication::font();
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    return font;
}

// The dark rounded panel behind a hover tip.
class TipPanel : public QWidget {
public:
    // The tool-tip flags make the panel a separate window above its parent window, one that takes
    // no focus, input or activation.
    explicit TipPanel(QWidget* parent) : QWidget(parent, tipFlags()) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        // A translucent background leaves the corners outside the rounded rectangle clear.
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        label = new QLabel(this);
        label->setFont(tipFont());
        label->setAlignment(Qt::AlignCenter);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, Theme::text());
        label->setPalette(pal);
    }

    static Qt::WindowFlags tipFlags() {
        return Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
               Qt::WindowTransparentForInput;
    }

    QLabel* label = nullptr;

protected:
    // The label covers the whole panel, so its centred alignment centres the text in the panel.
    void resizeEvent(QResizeEvent*) override { label->setGeometry(rect()); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::rgb(0xFFFFFF, 0.1), 1));
        painter.setBrush(QColor(42, 44, 49));
        // The half-pixel inset puts the 1-pixel border on pixel centres, so antialiasing keeps it
        // sharp.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
};

// Hides the wordmark's hint on any mouse press anywhere in the application; passes every event on.
class ClickMonitor : public QObject {
public:
    explicit ClickMonitor(WordmarkLabel* label) : m_label(label) {}

protected:
    // Returning false lets every event go on to its target. The QPointer skips a label that has
    // been destroyed.
    bool eventFilter(QObject*, QEvent* event) override {
        const auto type = event->type();
        if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && m_label)
            m_label->hideHint();
        return false;
    }

private:
    QPointer<WordmarkLabel> m_label;
};

// Gives the wordmark its named action for assistive technology.
class WordmarkAccessible : public QAccessibleWidget {
public:
    explicit WordmarkAccessible(WordmarkLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        const QString own = QAccessibleWidget::text(t);
        // With no accessible name set, the label's shown text serves as the name.
        if (t == QAccessible::Name && own.isEmpty()) return label()->text();
        return own;
    }
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        // An empty action name adds no action.
        if (!label()->accessibilityActionName().isEmpty()) names << label()->accessibilityActionName();
        return names;
    }
    void doAction(const QString& name) override {
        // An empty name never matches, even when no action name is set, so the base class handles
        // it.
        if (!name.isEmpty() && name == label()->accessibilityActionName())
            label()->performAccessibilityAction();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    WordmarkLabel* label() const { return static_cast<WordmarkLabel*>(widget()); }
};

void hideTipOwnedBy(QWidget* widget) {
    HoverTip& tip = HoverTip::shared();
    if (tip.owner() == widget) tip.hide(); // a tip shown for another control is left alone
}

} // namespace

void notifyAccessible(QAccessibleInterface* object, QAccessible::Event type) {
    QAccessibleEvent event(object, type);
    QAccessible::updateAccessibility(&event);
}

// --- HoverTip -----------------------------------------------------------------------------------------

HoverTip& HoverTip::shared() {
    // A function-local static, built on the first call and shared by every control.
    static HoverTip tip;
    return tip;
}

void HoverTip::show(const QString& text, QWidget* view) {
    // A null view or a hidden window shows nothing and leaves the owner unchanged.
    if (!view) return;
    QWidget* window = view->window();
    if (!window || !window->isVisible()) return;
    m_owner = view;

    // m_panel is only ever assigned a TipPanel made below, so the cast holds.
    auto* panel = static_cast<TipPanel*>(m_panel.data());
    if (!panel) {
        panel = new TipPanel(window);
        m_panel = panel;
        m_label = panel->label;
    } else if (panel->parentWidget() != window) {
        // A panel made for another window moves to this one. The flags are passed again with the
        // new parent.
        panel->setParent(window, TipPanel::tipFlags());
    }
    panel->label->setText(text);

    // The width is the text's advance rounded up, plus 8 pixels on each side. Text 100.3 pixels
    // wide gives 117.
    const int w = int(std::ceil(QFontMetricsF(panel->label->font()).horizontalAdvance(text))) + 16;
    const int h = 22;
    const QRect anchor(view->mapToGlobal(QPoint(0, 0)), view->size());
    const QRect frame = window->frameGeometry();
    // With a frame at x 100 and 400 wide and w 117, x is kept between 106 and 377. A view centred
    // at 120 gives 61.5, which becomes 106.
    qreal x = anchor.x() + anchor.width() / 2.0 - w / 2.0;
    x = std::max(x, qreal(frame.x() + 6));
    x = std::min(x, qreal(frame.x() + frame.width() - w - 6)); // the right bound wins when both cannot hold
    // Screen y grows downwards: the tip's top edge lies 6 below the view.
    const int y = anchor.y() + anchor.height() + 6;
    panel->setGeometry(int(std::round(x)), y, w, h);
    panel->show(); // a tooltip window stays above its parent
}

void HoverTip::hide() {
    // Clearing the owner stops hideTipOwnedBy and setHoverText from matching any control. The
    // panel stays for reuse.
    m_owner = nullptr;
    if (m_panel) m_panel->hide();
}

bool HoverTip::isShowing() const {
    return m_panel && m_panel->isVisible();
}

QString HoverTip::text() const {
    // Empty until a tip has first been shown.
    return m_label ? m_label->text() : QString();
}

// --- WordmarkLabel ------------------------------------------------------------------------------------

WordmarkLabel::WordmarkLabel(QWidget* parent) : QLabel(parent) {
    // This runs on every construction, and the factory stays installed once.
    installAccessibleFactoryOf<WordmarkLabel, WordmarkAccessible>();
    setFocusPolicy(Qt::NoFocus);
    // The right-click plays; no menu of the window behind opens with it.
    setContextMenuPolicy(Qt::PreventContextMenu);
    // The hint fires once per entry, and only if the pointer is still over the label.
    m_hintTimer.setSingleShot(true);
    m_hintTimer.setInterval(hintDelay());
    connect(&m_hintTimer, &QTimer::timeout, this, [this] {
        if (m_hovering) HoverTip::shared().show(hintText(), this);
    });
}

// Removes the application-wide filter, and hides a tip this label owns, before the label goes.
WordmarkLabel::~WordmarkLabel() {
    stopTracking();
}

QString WordmarkLabel::hintText() {
    // Window managers take Alt+click for moving windows; the right-click reaches the label everywhere.
    return QStringLiteral("Psst. ") + modifierName(Qt::AltModifier) +
           QStringLiteral(" + click or right-click");
}

int WordmarkLabel::hintDelay() {
    // The delay is read once, at the first call.
    static const int delay = HelpButton::hoverDelay();
    return delay;
}

void WordmarkLabel::setAccessibilityAction(const QString& name, std::function<bool()> handler) {
    m_actionName = name;
    m_actionHandler = std::move(handler);
}

bool WordmarkLabel::performAccessibilityAction() {
    // Without a handler the action answers false.
    return m_actionHandler ? m_actionHandler() : false;
}

void WordmarkLabel::hideHint() {
    m_hintTimer.stop();
    hideTipOwnedBy(this);
}

void WordmarkLabel::removeMonitor() {
    if (!m_clickMonitor) return;
    // The filter is taken off the application before deletion. Clearing the pointer lets the next
    // entry install a fresh one.
    qApp->removeEventFilter(m_clickMonitor);
    delete m_clickMonitor;
    m_clickMonitor = nullptr;
}

void WordmarkLabel::stopTracking() {
    m_hovering = false;
    // Leave, hide and the destructor all end here, so the timer, the tip and the monitor go
    // together.
    hideHint();
    removeMonitor();
}

void WordmarkLabel::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    // Each entry restarts the hint delay. At most one monitor exists, and it watches the whole
    // application, so a press elsewhere hides the hint too.
    m_hovering = true;
    m_hintTimer.start();
    if (!m_clickMonitor) {
        m_clickMonitor = new ClickMonitor(this);
        qApp->installEventFilter(m_clickMonitor);
    }
}

void WordmarkLabel::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    stopTracking();
}

void WordmarkLabel::hideEvent(QHideEvent* event) {
    stopTracking();
    QLabel::hideEvent(event);
}

void WordmarkLabel::mousePressEvent(QMouseEvent* event) {
    // Every press, of any button, hides the hint first.
    hideHint();
    if (event->button() == Qt::RightButton) {
        event->accept();
        if (onOptionClick) onOptionClick();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore(); // falls through to the window behind
        return;
    }
    event->accept();
    // Alt with the left button calls onOptionClick. A plain left press hands the window to the
    // window system to drag; with no native window, nothing happens.
    if (event->modifiers() & Qt::AltModifier) {
        if (onOptionClick) onOptionClick();
    } else if (QWindow* window = this->window()->windowHandle()) {
        window->startSystemMove();
    }
}

void WordmarkLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second click of a fast pair acts like a press, so it moves the window or calls
    // onOptionClick as the first did.
    mousePressEvent(event);
}

// --- HelpButton ---------------------------------------------------------------------------------------

HelpButton::HelpButton(const QString& glyph, QWidget* parent) : QAbstractButton(parent), m_glyph(glyph) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    m_tipTimer.setSingleShot(true);
    m_tipTimer.setInterval(hoverDelay());
    // The tip shows only when the pointer is still over the button and hover text exists when the
    // delay ends.
    connect(&m_tipTimer, &QTimer::timeout, this, [this] {
        if (m_hovering && m_hoverText) HoverTip::shared().show(*m_hoverText, this);
    });
}

HelpButton::~HelpButton() {
    // Hides a tip left owned by this button, so none stays pointing at a destroyed control.
    hideTip();
}

int HelpButton::hoverDelay() {
    return 450;
}

void HelpButton::setGlyph(const QString& glyph) {
    m_glyph = glyph;
    update();
}

void HelpButton::setSymbol(const std::optional<QString>& name) {
    m_symbol = name;
    update();
}

void HelpButton::setHoverText(const std::optional<QString>& text) {
    m_hoverText = text;
    // The accessible description follows the hover text. Absent text clears it.
    setAccessibleDescription(text.value_or(QString()));
    HoverTip& tip = HoverTip::shared();
    // Only a tip already showing for this button is refreshed in place or hidden. Otherwise the
    // new text waits for the next hover.
    if (tip.owner() != this) return;
    if (text)
        tip.show(*text, this);
    else
        tip.hide();
}

QSize HelpButton::sizeHint() const {
    return QSize(18, 18);
}

void HelpButton::scheduleTip() {
    // Each entry restarts the delay. With no hover text, no timer runs.
    m_tipTimer.stop();
    if (m_hoverText) m_tipTimer.start();
}

void HelpButton::hideTip() {
    m_tipTimer.stop();
    hideTipOwnedBy(this);
}

void HelpButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    m_hovering = true;
    // Repaints because the colour depends on hovering.
    update();
    scheduleTip();
}

void HelpButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    m_hovering = false;
    update();
    hideTip();
}

void HelpButton::hideEvent(QHideEvent* event) {
    hideTip();
    QAbstractButton::hideEvent(event);
}

void HelpButton::mousePressEvent(QMouseEvent* event) {
    // The tip hides before the button starts its press handling.
    hideTip();
    QAbstractButton::mousePressEvent(event);
}

void HelpButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = m_hovering ? Theme::text() : Theme::muted();
    if (isDown()) color.setAlphaF(float(Theme::pressedAlpha));
    if (m_symbol && SymbolPainter::draw(painter, *m_symbol, QRectF(rect()), color)) return;

    // An unknown symbol falls back to the circled glyph.
    painter.setPen(QPen(color, 1));
    painter.setBrush(Qt::NoBrush);
    // The 1.5-pixel inset keeps the 1-pixel circle whole and sharp inside the button.
    painter.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    const QFont font = tipFont();
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(m_glyph), metrics.height());
    // Centres a box as wide as the glyph's advance and as tall as the font's height. drawText
    // takes a baseline, so the ascent is added.
    const QPointF topLeft = QRectF(rect()).center() - QPointF(size.width() / 2, size.height() / 2);
    painter.setFont(font);
    painter.drawText(QPointF(topLeft.x(), topLeft.y() + metrics.ascent()), m_glyph);
}

} // namespace VexilUI
