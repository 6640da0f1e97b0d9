// Backdrop, labels, status buttons and the drawer's edge handle.
#include "ui/common/Controls.h"

#include "ui/common/Theme.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QWindow>

#include <cmath>

namespace VexilUI {

namespace {

// Hands the drag to the window system through startSystemMove; this does nothing when the widget's
// window has no native window yet.
void moveWindow(QWidget* widget) {
    if (QWindow* window = widget->window()->windowHandle()) window->startSystemMove();
}

class NoticeLabelAccessible : public QAccessibleWidget {
public:
    explicit NoticeLabelAccessible(NoticeLabel* label)
        : QAccessibleWidget(label, QAccessible::Notification) {}
    // Without an accessible name of its own, the notification is named by the label's visible
    // text.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

} // namespace

NoticeLabel::NoticeLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    installAccessibleFactoryOf<NoticeLabel, NoticeLabelAccessible>();
}

void NoticeLabel::announce() {
    // Nothing is announced while the label is hidden, empty or no assistive technology listens.
    if (!isVisible() || text().isEmpty() || !QAccessible::isActive()) return;
    QAccessibleInterface* notice = QAccessible::queryAccessibleInterface(this);
    // Named first, so that what the notification says as it shows is its text now.
    notifyAccessible(notice, QAccessible::NameChanged);
    notifyAccessible(notice, QAccessible::ObjectShow);
}

void nameClearButton(QWidget* lineEdit) {
    // Only the line edit's direct tool-button children are named, and a name already set is kept.
    for (QToolButton* button : lineEdit->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        if (button->accessibleName().isEmpty()) button->setAccessibleName(QStringLiteral("Clear"));
}

void fillInBands(QPainter& painter, const QRectF& rect, const QColor& color) {
    // The rectangle is filled in strips 64 pixels high; a rectangle 150 high gets strips of 64, 64
    // and 22.
    constexpr qreal band = 64;
    for (qreal y = rect.top(); y < rect.bottom(); y += band)
        painter.fillRect(QRectF(rect.left(), y, rect.width(), std::min(band, rect.bottom() - y)), color);
}

// --- TintView -----------------------------------------------------------------------------------------

TintView::TintView(QWidget* parent) : QWidget(parent) {}

void TintView::setSolid(bool solid) {
    m_solid = solid;
    update();
}

void TintView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    QColor tint = Theme::tintBase();
    // Solid paints the tint fully opaque; otherwise it takes the theme's tint alpha.
    tint.setAlphaF(m_solid ? 1.0f : float(Theme::tintAlpha));
    fillInBands(painter, event->rect(), tint);
}

void TintView::mousePressEvent(QMouseEvent* event) {
    // A left press in the top titleStripHeight pixels moves the window; every other press is
    // ignored and goes on to the parent.
    if (event->button() == Qt::LeftButton && event->position().y() < titleStripHeight) {
        moveWindow(this);
        event->accept();
        return;
    }
    event->ignore();
}

// --- Labels -------------------------------------------------------------------------------------------

PassthroughLabel::PassthroughLabel(QWidget* parent) : QLabel(parent) {
    // Mouse events pass through the label to the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {}

void ElidedLabel::setTextColor(const QColor& color) {
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
}

QSize ElidedLabel::minimumSizeHint() const {
    // A zero minimum width lets layouts squeeze the label, and shownText() elides what no longer
    // fits.
    return QSize(0, QLabel::minimumSizeHint().height());
}

void ElidedLabel::setElision(Qt::TextElideMode mode, qsizetype keptTail) {
    // An unchanged setting skips the repaint.
    if (m_elideMode == mode && m_keptTail == keptTail) return;
    m_elideMode = mode;
    m_keptTail = keptTail;
    update();
}

QString ElidedLabel::shownText() const {
    const QFontMetrics metrics = fontMetrics();
    const int width = contentsRect().width();
    const QString full = text();
    if (metrics.horizontalAdvance(full) <= width) return full;
    // The tail is kept only when it is shorter than the whole text; otherwise the whole text is
    // elided in the usual way.
    if (m_keptTail <= 0 || m_keptTail >= full.size()) return metrics.elidedText(full, m_elideMode, width);
    const QString tail = full.right(m_keptTail);
    const int room = width - metrics.horizontalAdvance(tail);
    // Too narrow for any words before it: the tail alone, as much of it as fits.
    if (room < metrics.horizontalAdvance(QStringLiteral("\u2026 ")))
        return metrics.elidedText(tail, Qt::ElideRight, width);
    // With keptTail 4 and the text "Weekly notes (12)", the tail "(12)" stays whole and "Weekly
    // notes " is elided to fit the width left beside it.
    return metrics.elidedText(full.left(full.size() - m_keptTail), m_elideMode, room) + tail;
}

// The label paints shownText() itself, so text() keeps the full string while only what fits is
// drawn.
void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(contentsRect(), int(alignment()), shownText());
}

// --- StatusButton -------------------------------------------------------------------------------------

StatusButton::StatusButton(QWidget* parent) : QAbstractButton(parent), m_titleColor(Theme::muted()) {
    setCursor(Qt::PointingHandCursor);
    // Clicking the button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

void StatusButton::setTitleFont(const QFont& font) {
    setFont(font);
    updateGeometry();
    update();
}

void StatusButton::setTitleColor(const QColor& color) {
    m_titleColor = color;
    update();
}

void StatusButton::setTitleAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    update();
}

QSize StatusButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // Two pixels of padding on each side and one above and below the text.
    return QSize(metrics.horizontalAdvance(text()) + 4, metrics.height() + 2);
}

QSize StatusButton::minimumSizeHint() const {
    return QSize(0, sizeHint().height());
}

void StatusButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor color = m_titleColor;
    // A disabled button draws its title at half its opacity.
    if (!isEnabled()) color.setAlphaF(color.alphaF() * 0.5f);
    painter.setFont(font());
    painter.setPen(color);
    // The padding is given up before any letter: rounding the frame to whole pixels may take one.
    const int flags = int((m_alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
    if (QFontMetricsF(font()).horizontalAdvance(text()) <= width()) {
        painter.drawText(rect(), flags, text());
        return;
    }
    // When the text does not fit, the padding comes back and the text is elided to the narrower
    // area.
    const QRect area = rect().adjusted(2, 0, -2, 0);
    painter.drawText(area, flags, fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}

// --- DrawerEdgeView -----------------------------------------------------------------------------------

DrawerEdgeView::DrawerEdgeView(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::SplitHCursor);
}

void DrawerEdgeView::setOwner(QObject* context, DrawerEdgeOwner owner) {
    m_context = context;
    m_owner = std::move(owner);
}

void DrawerEdgeView::paintEvent(QPaintEvent*) {
    if (!m_isDragging) return; // idle, the handle shows only its cursor
    QPainter painter(this);
    painter.fillRect(QRectF(width() / 2.0 - 0.5, 0, 1, height()), Theme::muted());
}

void DrawerEdgeView::mousePressEvent(QMouseEvent* event) {
    // Every press is accepted, so none of them reach the widgets behind the handle.
    event->accept();
    if (event->button() != Qt::LeftButton || !hasOwner()) return;
    // Window coordinates: the handle itself moves while the drawer grows.
    m_startX = event->scenePosition().x();
    // Without a sidebarFullWidth callback the drag starts from a width of zero.
    m_startWidth = m_owner.sidebarFullWidth ? m_owner.sidebarFullWidth() : 0;
    m_isDragging = true;
    update();
}

void DrawerEdgeView::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || !hasOwner() || !m_owner.defaultSidebarWidth) return;
    // A double click sets the drawer back to its default width when the owner supplies one.
    m_owner.setDrawerWidth(m_owner.defaultSidebarWidth());
}

void DrawerEdgeView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!m_isDragging || !hasOwner()) return;
    // The new width is the start width plus the distance moved: starting at 240 with the press at
    // x 300, a move to x 340 asks for 280.
    m_owner.setDrawerWidth(m_startWidth + event->scenePosition().x() - m_startX);
}

void DrawerEdgeView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Any button's release ends the drag, and the repaint takes the guide line away.
    m_isDragging = false;
    update();
}

} // namespace VexilUI
