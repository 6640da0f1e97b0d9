/*
 * Implements the drawer's list view, its backdrop, a small set of path-drawn glyphs and three row
 * cells. PagesTable subclasses QListView and hands keys, drags and drops to std::function hooks
 * set by a controller. It keeps heading rows out of keyboard reach and remembers the last drop
 * target it painted. The cells are plain objects: configure fills every field from a Page, Group
 * or title, and paint draws the cell at a rect given by the list's delegate, using the glyph
 * drawer and the shared elided-text helper. setRowsScrolledAway and updateGeometries together
 * extend the scroll range while extra rows are scrolled out of sight during a drag.
 */
#include "ui/sidebar/SidebarCells.h"

#include "ui/common/KeyNames.h"
#include "ui/common/Theme.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>

#include <utility>

namespace VexilUI {

namespace {

// The system palette's highlight colour; it is read on each call and used for the drop indicator
// and for the tint of a folder row holding the open sheet.
QColor accentColor() {
    return QPalette().color(QPalette::Highlight);
}

void drawElided(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                const QColor& color, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    // A rect of zero or negative width draws nothing, which is what a nameRect clamped to zero
    // width gives on a narrow cell.
    if (rect.width() <= 0) return;
    painter.setFont(font);
    painter.setPen(color);
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width());
    painter.drawText(rect, int(align), shown);
}

} // namespace

// --- PagesTable -----------------------------------------------------------------------------------

PagesTable::PagesTable(QWidget* parent) : QListView(parent) {
    // Every constructed table installs the factory that supplies its accessible objects.
    installAccessibleFactory();
}

bool PagesTable::isDeleteKey(int key, Qt::KeyboardModifiers modifiers) {
    // Only Shift, Ctrl, Alt and Meta are looked at, so the keypad bit is ignored and keypad Delete
    // still counts. Shift+Delete gives held == Shift and is not a delete.
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return held == Qt::NoModifier && (key == Qt::Key_Backspace || key == Qt::Key_Delete);
}

bool PagesTable::event(QEvent* event) {
    // Shift+F10 is the list's own, before any shortcut of the window.
    if (claimMenuShortcut(event)) return true;
    // m_menuFromKeyboard holds only while QListView handles this one event, so a context-menu
    // handler reached from it can read isMenuFromKeyboard. The rollback restores the old value on
    // return, and any other event sets it false for its duration.
    const bool keyboardMenu = event->type() == QEvent::ContextMenu &&
                              static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard;
    const QScopedValueRollback<bool> menu(m_menuFromKeyboard, keyboardMenu);
    return QListView::event(event);
}

void PagesTable::keyPressEvent(QKeyEvent* event) {
    // A key the name field passed on (it leaves Return to its parent) belongs to the edit, which the field
    // ends itself; taking the focus away from it first would end it twice.
    if (state() == EditingState) {
        event->accept();
        return;
    }
    // Where the Menu key opens it: at the row with the focus.
    if (openMenuFromShortcut(this, event)) return;
    // Each hook is optional: with the hook unset, its key falls through to the checks below and
    // finally to the list. The delete check comes before Return, the arrows and Up.
    if (onDelete && isDeleteKey(event->key(), event->modifiers())) {
        onDelete();
        event->accept();
        return;
    }
    // Only the keypad bit may be set, so keypad Enter and keypad arrows count as plain, while
    // Shift+Return does not.
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    const int key = event->key();
    if (onEnterSheet && plain && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        onEnterSheet();
        event->accept();
        return;
    }
    // When onFoldKey returns false because the row has nothing to fold, the arrow goes on to the
    // list's own handling.
    if (onFoldKey && plain && (key == Qt::Key_Left || key == Qt::Key_Right) && currentIndex().isValid() &&
        onFoldKey(currentIndex().row(), key == Qt::Key_Right)) {
        event->accept();
        return;
    }
    if (onUpFromTop && plain && key == Qt::Key_Up) {
        // This asks the overridden moveCursor, which skips headings. With row 0 a heading and the
        // cursor on row 1, it returns row 1 again, which equals currentIndex, so the focus leaves
        // through onUpFromTop.
        const QModelIndex above = moveCursor(MoveUp, event->modifiers());
        if (!above.isValid() || above == currentIndex()) {
            onUpFromTop();
            event->accept();
            return;
        }
    }
    // While the base class moves the cursor and changes the selection, isHandlingKey reports true.
    // Selection listeners can use this to tell keyboard browsing from clicks.
    const QScopedValueRollback<bool> handling(m_handlingKey, true);
    QListView::keyPressEvent(event);
}

QModelIndex PagesTable::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    const QModelIndex target = QListView::moveCursor(cursorAction, modifiers);
    // Only a target that lands on a heading is changed.
    if (!target.isValid() || !isHeadingRow(target.row())) return target;
    // A heading is stepped over: on in the direction of travel, else back the other way.
    const bool upwards = cursorAction == MoveUp || cursorAction == MovePrevious ||
                         cursorAction == MovePageUp || cursorAction == MoveEnd;
    const int count = model()->rowCount(rootIndex());
    // There are two passes from the heading, first in the direction of travel and then the
    // opposite one. When both meet only headings, the cursor stays on the current row.
    for (const int step : {upwards ? -1 : 1, upwards ? 1 : -1})
        for (int row = target.row() + step; row >= 0 && row < count; row += step)
            if (!isHeadingRow(row)) return model()->index(row, 0, rootIndex());
    return currentIndex();
}

void PagesTable::mousePressEvent(QMouseEvent* event) {
    // Every press first drops an earlier drag origin, so a row from a previous press can never
    // start a drag.
    m_dragFrom = QPersistentModelIndex();
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    // Only a left press on a row records m_pressRow. Other buttons and empty space store -1, so a
    // later double-click there goes to the base class.
    m_pressRow = index.isValid() && event->button() == Qt::LeftButton ? index.row() : -1;
    // Empty space: the list's own press would clear the selection while the open sheet stays open.
    if (!index.isValid()) {
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    // Only rows with ItemIsDragEnabled become a drag origin. m_pressPos is the point the drag
    // distance in mouseMoveEvent is measured from.
    if (event->button() == Qt::LeftButton && (index.flags() & Qt::ItemIsDragEnabled)) {
        m_dragFrom = index;
        m_pressPos = pos;
    }
    QListView::mousePressEvent(event);
}

void PagesTable::mouseMoveEvent(QMouseEvent* event) {
    // With the left button down the pointer only drags the row it pressed: the list's own handling would
    // drag the selected row instead (folder rows are never selected), or select the rows passed over.
    if (event->buttons() & Qt::LeftButton) {
        // The drag starts once the Manhattan distance from the press reaches startDragDistance;
        // with a distance of 10, a move of (6, 5) starts it. startDrag clears m_dragFrom, so one
        // press starts at most one drag.
        if (m_dragFrom.isValid() && model() &&
            (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance())
            startDrag(model()->supportedDragActions());
        // Moves with the left button down but no drag origin are swallowed as well, which keeps
        // rubber-band selection off.
        event->accept();
        return;
    }
    QListView::mouseMoveEvent(event);
}

void PagesTable::mouseReleaseEvent(QMouseEvent* event) {
    m_dragFrom = QPersistentModelIndex();
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void PagesTable::mouseDoubleClickEvent(QMouseEvent* event) {
    // The first click may have rebuilt the rows (a folder opens or closes, or rows above change height),
    // after which the list no longer knows the row it pressed and takes the second click for a new one:
    // a double-click is on the row its first click landed on.
    if (event->button() == Qt::LeftButton && model() && m_pressRow >= 0 &&
        m_pressRow < model()->rowCount(rootIndex())) {
        // The signal names column 0 of the row the first click hit, not the row now under the
        // pointer.
        emit doubleClicked(model()->index(m_pressRow, 0, rootIndex()));
        event->accept();
        return;
    }
    QListView::mouseDoubleClickEvent(event);
}

bool PagesTable::focusNextPrevChild(bool next) {
    // Tab goes on from the list into the sheet, as Return does.
    if (next && onEnterSheet) {
        onEnterSheet();
        return true;
    }
    return QListView::focusNextPrevChild(next);
}

void PagesTable::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    // Only arrival by Tab or Shift+Tab announces the row; clicks and programmatic focus leave it
    // to the list's own event.
    if (event->reason() != Qt::TabFocusReason && event->reason() != Qt::BacktabFocusReason) return;
    // After the list's own focus event, which names only the list.
    QTimer::singleShot(0, this, [this] {
        if (!hasFocus() || !currentIndex().isValid() || !QAccessible::isActive()) return;
        QAccessibleEvent reached(this, QAccessible::Focus);
        reached.setChild(currentIndex().row());
        QAccessible::updateAccessibility(&reached);
    });
}

QItemSelectionModel::SelectionFlags PagesTable::selectionCommand(const QModelIndex& index,
                                                                 const QEvent* event) const {
    // A click or key move onto a row without ItemIsSelectable keeps the existing selection instead
    // of replacing or clearing it. Invalid indexes still go to the base class.
    if (index.isValid() && !(index.flags() & Qt::ItemIsSelectable)) return QItemSelectionModel::NoUpdate;
    return QListView::selectionCommand(index, event);
}

void PagesTable::setDropRow(int row, DropOperation operation) {
    // lastDropTarget outlives clearDropIndicator, which only hides it, so the target last shown
    // remains readable when the drop arrives.
    lastDropTarget = DropTarget{row, operation};
    m_showIndicator = true;
    viewport()->update();
}

void PagesTable::setRowsScrolledAway(int pixels, int scrolledBefore) {
    // change is the difference from the previous amount, and the scroll bar moves by it from the
    // position before the rows changed. Going from 0 to 24 with scrolledBefore 100 sets 124; going
    // back from 24 to 0 with scrolledBefore 124 sets 100, so the rows under the pointer do not
    // jump.
    const int change = pixels - m_scrolledAway;
    QScrollBar* bar = verticalScrollBar();
    // The added room would show a scroll bar that narrows the rows; none shows unless one did already.
    if (m_scrolledAway == 0) {
        // The policy is saved only when scrolling away begins and restored when the amount returns
        // to 0; calls in between keep the saved one.
        m_barPolicy = verticalScrollBarPolicy();
        if (!bar->isVisible()) setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    m_scrolledAway = pixels;
    doItemsLayout(); // the rows and the scroll range now, not at the next paint
    // This runs after doItemsLayout so that the range, raised in updateGeometries, already
    // includes the added room; otherwise the value would be clamped to the old maximum.
    bar->setValue(scrolledBefore + change);
    if (m_scrolledAway == 0) setVerticalScrollBarPolicy(m_barPolicy);
}

void PagesTable::updateGeometries() {
    QListView::updateGeometries();
    // The added room is the scrolled-away amount placed below the last row by raising the maximum.
    // Every relayout passes through here, so the room lasts while m_scrolledAway is nonzero.
    if (m_scrolledAway > 0) {
        QScrollBar* bar = verticalScrollBar();
        bar->setRange(0, bar->maximum() + m_scrolledAway);
    }
}

void PagesTable::clearDropIndicator() {
    m_showIndicator = false;
    viewport()->update();
}

void PagesTable::startDrag(Qt::DropActions supportedActions) {
    // The origin is taken and cleared in one step. When no left press on a draggable row recorded
    // it, no drag happens.
    const QPersistentModelIndex pressed = std::exchange(m_dragFrom, QPersistentModelIndex());
    if (!pressed.isValid()) return;
    const QModelIndexList indexes{QModelIndex(pressed)};
    // The list's own drag would remove the dragged rows from the model after a move; the controller
    // changes the library instead and rebuilds the rows.
    QMimeData* data = model() ? model()->mimeData(indexes) : nullptr;
    // A model that gives no mime data ends the attempt before onDragStart, so onDragEnd is only
    // called after a matching onDragStart.
    if (!data) return;
    if (onDragStart) onDragStart(indexes);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // A move is requested when the model supports one, otherwise every action it supports, with
    // move as the default. exec blocks until the drag ends, after which the hook runs and the
    // indicator is hidden.
    drag->exec(supportedActions & Qt::MoveAction ? Qt::MoveAction : supportedActions, Qt::MoveAction);
    if (onDragEnd) onDragEnd();
    clearDropIndicator();
}

void PagesTable::dragEnterEvent(QDragEnterEvent* event) {
    // Only the controller's onDragMove decides acceptance, on entry as on every move; without the
    // hook every drag is refused.
    if (onDragMove && onDragMove(event)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void PagesTable::dragMoveEvent(QDragMoveEvent* event) {
    // Near the top or bottom edge the list scrolls on, up to the heading scrolled away for the drag.
    const int y = event->position().toPoint().y();
    // Auto-scroll starts when the pointer is within autoScrollMargin of the top or bottom edge of
    // the viewport.
    if (hasAutoScroll() && (y < autoScrollMargin() || y >= viewport()->height() - autoScrollMargin()))
        startAutoScroll();
    if (onDragMove && onDragMove(event)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        // A position the controller refuses hides the indicator, but lastDropTarget keeps its
        // value.
        clearDropIndicator();
        event->ignore();
    }
}

void PagesTable::dragLeaveEvent(QDragLeaveEvent* event) {
    clearDropIndicator();
    event->accept();
}

void PagesTable::dropEvent(QDropEvent* event) {
    // The indicator is hidden before the controller handles the drop; acceptance again comes only
    // from onDrop.
    clearDropIndicator();
    if (onDrop && onDrop(event)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void PagesTable::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    // The indicator is painted after the rows so it lies over them. Nothing is drawn when it is
    // hidden, when no target has been recorded, or when there is no model.
    if (!m_showIndicator || !lastDropTarget || !model()) return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = accentColor();
    const int count = model()->rowCount();
    const int row = lastDropTarget->row;
    // An On target inside the rows gets a 2-pixel rounded outline inset 1 pixel into the row. An
    // On target outside the rows falls through to a line.
    if (lastDropTarget->operation == DropOperation::On && row >= 0 && row < count) {
        painter.setPen(QPen(accent, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(visualRect(model()->index(row, 0))).adjusted(1, 1, -1, -1), 6, 6);
        return;
    }
    // A line goes at the top of the target row. A row outside the range puts it just under the
    // last row: with count 5 and row 5, at the bottom of row 4 plus 1. An empty model puts it at y
    // 0.
    qreal y = 0;
    if (row < count && row >= 0) {
        y = visualRect(model()->index(row, 0)).top();
    } else if (count > 0) {
        y = visualRect(model()->index(count - 1, 0)).bottom() + 1;
    }
    painter.setPen(QPen(accent, 2));
    painter.drawLine(QPointF(4, y), QPointF(viewport()->width() - 4, y));
}

// --- SidebarBackground ----------------------------------------------------------------------------

SidebarBackground::SidebarBackground(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Drawer"));
}

void SidebarBackground::paintBackdrop(QPainter& painter, const QRectF& bounds) {
    // 0.18 × 255 = 45.9, which rounds to an alpha of 46.
    painter.fillRect(bounds, QColor(0, 0, 0, qRound(0.18 * 255)));
    // The divider starts at right() - 1 so its one-pixel width lies inside bounds.
    painter.fillRect(QRectF(bounds.right() - 1, bounds.top(), 1, bounds.height()), Theme::divider());
}

void SidebarBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintBackdrop(painter, QRectF(rect()));
}

// --- Symbols --------------------------------------------------------------------------------------

bool SidebarSymbols::draw(QPainter& painter, const QString& name, const QRectF& bounds, const QColor& color,
                          qreal pointSize) {
    // Shapes are built around the origin in units of pointSize and then moved to the centre of
    // bounds; the size of bounds does not scale them. Unknown names return false and paint
    // nothing.
    const qreal s = pointSize;
    QPainterPath fill;
    QPainterPath stroke;
    if (name == u"pin.fill") {
        // Head, collar and needle of a push pin, tilted.
        fill.addRoundedRect(QRectF(-s * 0.3, -s * 0.5, s * 0.6, s * 0.45), 1, 1);
        fill.addRect(QRectF(-s * 0.45, -s * 0.1, s * 0.9, s * 0.15));
        stroke.moveTo(0, 0.05 * s);
        stroke.lineTo(0, s * 0.5);
    } else if (name == u"folder.fill" || name == u"folder.badge.plus") {
        // The folder is 1.2 × 0.9 of the point size, 14.4 × 10.8 at size 12. Its tab takes the
        // left 38 to 48 percent of the width, and the +1 moves its top edge down a pixel.
        const qreal w = s * 1.2, h = s * 0.9;
        QPainterPath folder;
        folder.moveTo(-w / 2, -h / 2 + 1);
        folder.lineTo(-w / 2 + w * 0.38, -h / 2 + 1);
        folder.lineTo(-w / 2 + w * 0.48, -h / 2 + h * 0.18);
        folder.lineTo(w / 2, -h / 2 + h * 0.18);
        folder.lineTo(w / 2, h / 2);
        folder.lineTo(-w / 2, h / 2);
        folder.closeSubpath();
        if (name == u"folder.fill") {
            fill = folder;
        } else {
            // The badge variant strokes the outline and adds a plus sign whose arm lengths come
            // from h.
            stroke = folder;
            stroke.moveTo(0, -h * 0.05);
            stroke.lineTo(0, h * 0.35);
            stroke.moveTo(-h * 0.2, h * 0.15);
            stroke.lineTo(h * 0.2, h * 0.15);
        }
    } else if (name == u"chevron.right") {
        stroke.moveTo(-s * 0.2, -s * 0.4);
        stroke.lineTo(s * 0.2, 0);
        stroke.lineTo(-s * 0.2, s * 0.4);
    } else if (name == u"chevron.down") {
        stroke.moveTo(-s * 0.4, -s * 0.2);
        stroke.lineTo(0, s * 0.2);
        stroke.lineTo(s * 0.4, -s * 0.2);
    } else {
        return false;
    }
    // save and restore keep the translation, pen and brush from reaching the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(bounds.center());
    if (!fill.isEmpty()) painter.fillPath(fill, color);
    if (!stroke.isEmpty()) {
        // Chevrons use a 1.6-pixel pen and the other stroked glyphs a 1.2-pixel pen, all with
        // round caps and joins.
        painter.setPen(
            QPen(color, name.startsWith(u"chevron") ? 1.6 : 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(stroke);
    }
    painter.restore();
    return true;
}

// --- PageCell -------------------------------------------------------------------------------------

PageCell::PageCell() = default;

std::optional<QColor> PageCell::dotColor(const std::optional<QString>& hex) {
    // An absent or empty string gives no colour, which dot draws as a ring.
    if (!hex || hex->isEmpty()) return std::nullopt;
    bool ok = false;
    const qulonglong value = hex->toULongLong(&ok, 16);
    // toULongLong accepts a "0x" prefix and surrounding blanks; the library stores bare digits only.
    for (QChar c : *hex) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) ok = false;
    }
    // Values up to 0xFFFFFFFF pass, and only the low 24 bits become RGB, with alpha always 1.
    // "FF8000" gives red 1, green 128/255 and blue 0, and "12FF8000" gives the same colour.
    if (!ok || value > 0xFFFFFFFFull) return std::nullopt;
    const auto v = quint32(value);
    return QColor::fromRgbF(((v >> 16) & 0xFF) / 255.0f, ((v >> 8) & 0xFF) / 255.0f, (v & 0xFF) / 255.0f,
                            1.0f);
}

QImage PageCell::dot(const std::optional<QString>& hex, qreal size) {
    // The image is ceil(size) pixels square. With size 10 it is 10 × 10 and the oval is (1, 1, 8,
    // 8).
    const int px = int(std::ceil(size));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF oval(1, 1, size - 2, size - 2);
    if (const auto color = dotColor(hex)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*color);
        painter.drawEllipse(oval);
    } else {
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.25f), 1));
        painter.setBrush(Qt::NoBrush);
        // The ring is inset by half a pixel so its 1-pixel pen stays inside the same oval as the
        // disc.
        painter.drawEllipse(oval.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    return image;
}

void PageCell::configure(const Page& page, bool indented, bool unsaved_) {
    // configure sets every field, so a cell reused for another page carries nothing over from the
    // previous one.
    name = page.name;
    unsaved = unsaved_;
    dotView = dot(page.color, 10);
    // Indented rows place the dot at 29 instead of 8 and show the guide line.
    lead = indented ? 29 : 8;
    guideHidden = !indented;
    pinHidden = !page.pinned;
    nameToPin = page.pinned;
    // The label for a coloured, pinned, unsaved "Notes" reads "Notes, colour labelled, pinned, not
    // saved". The colour part depends on page.color being present, not on dotColor parsing it.
    accessibilityLabel = page.name;
    if (page.color) accessibilityLabel += QStringLiteral(", colour labelled");
    if (page.pinned) accessibilityLabel += QStringLiteral(", pinned");
    if (unsaved) accessibilityLabel += QStringLiteral(", not saved");
}

QRect PageCell::nameRect(const QSize& size) const {
    // The name starts after the dot's 10 pixels plus an 8-pixel gap. An indented, pinned cell 200
    // wide gives left 47 and right 178, a width of 131; unpinned, right is 194.
    const qreal left = lead + 10 + 8;
    // The pin is 10 wide, 8 from the edge; the name stops 4 before it, or 6 before the edge.
    const qreal right = nameToPin ? size.width() - 8 - 10 - 4 : size.width() - 6;
    // The width is clamped to zero, so a very narrow cell yields an empty rect, which drawElided
    // skips.
    return QRectF(left, 0, std::max<qreal>(0, right - left), size.height()).toRect();
}

void PageCell::paint(QPainter& painter, const QRect& rect) const {
    painter.save();
    painter.translate(rect.topLeft());
    const qreal h = rect.height();
    // The guide is 1 pixel wide and centred on x 13. It reaches 1 pixel past the top and bottom so
    // the guides of neighbouring indented rows join.
    if (!guideHidden) painter.fillRect(QRectF(13 - 0.5, -1, 1, h + 2), QColor::fromRgbF(1, 1, 1, 0.16f));
    painter.drawImage(QPointF(lead, h / 2 - 5), dotView);
    drawElided(painter, nameRect(rect.size()), name, Theme::systemFont(13),
               unsaved ? Theme::error() : Theme::text());
    if (!pinHidden)
        SidebarSymbols::draw(painter, QStringLiteral("pin.fill"),
                             QRectF(rect.width() - 18, h / 2 - 5, 10, 10), Theme::pin(), 9);
    painter.restore();
}

// --- GroupCell ------------------------------------------------------------------------------------

GroupCell::GroupCell() = default;

void GroupCell::configure(const Group& group, int count_, const std::optional<Page>& open) {
    // Every field is set here, so a reused cell keeps nothing from the folder it showed before.
    name = group.name;
    count = QString::number(count_);
    chevron = group.collapsed ? QStringLiteral("chevron.right") : QStringLiteral("chevron.down");
    chevronDescription = group.collapsed ? QStringLiteral("Collapsed") : QStringLiteral("Expanded");
    showsOpenPage = open.has_value();
    openHidden = !open;
    openName = open ? open->name : QString();
    openDot = open ? PageCell::dot(open->color, 10) : QImage();
    // The tint is the accent colour at alpha 0.4 × 255 = 102. It is present only when the folder
    // holds the open sheet.
    highlight = open ? std::optional<QColor>(QColor(accentColor().red(), accentColor().green(),
                                                    accentColor().blue(), qRound(0.4 * 255)))
                     : std::nullopt;
    // Folded or not is the row's state, which a screen reader says on its own.
    accessibilityLabel = name + QStringLiteral(" folder, ") + count + QStringLiteral(" sheet") +
                         (count_ == 1 ? QString() : QStringLiteral("s"));
    if (open) accessibilityLabel += QStringLiteral(", contains the open sheet ") + open->name;
}

QRect GroupCell::nameRect(const QSize& size) const {
    const QFontMetricsF countMetrics(Theme::systemFont(12));
    const qreal countWidth = countMetrics.horizontalAdvance(count);
    // The count is right-aligned 8 from the edge, and the name stops 6 before it. At width 200
    // with a count 14 wide, right is 172 and the name rect runs from 47 with width 125 on the
    // first 26-pixel line.
    const qreal right = size.width() - 8 - countWidth - 6;
    return QRectF(47, 0, std::max<qreal>(0, right - 47), 26).toRect();
}

void GroupCell::paint(QPainter& painter, const QRect& rect) const {
    painter.save();
    painter.translate(rect.topLeft());
    if (highlight) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(*highlight);
        painter.drawRoundedRect(QRectF(0, 0, rect.width(), rect.height()), 6, 6);
    }
    // The chevron is centred at (13, 13) and the folder at (34, 13), the middle of the first
    // 26-pixel line.
    SidebarSymbols::draw(painter, chevron, QRectF(13 - 6, 13 - 6, 12, 12), Theme::muted(), 9);
    SidebarSymbols::draw(painter, QStringLiteral("folder.fill"), QRectF(34 - 9, 13 - 9, 18, 18),
                         Theme::muted(), 12);
    drawElided(painter, nameRect(rect.size()), name, Theme::systemFont(13, QFont::DemiBold), Theme::text());
    drawElided(painter, QRectF(0, 0, rect.width() - 8, 26), count, Theme::systemFont(12), Theme::muted(),
               Qt::AlignRight | Qt::AlignVCenter);
    // The open sheet takes a second line centred at y 36: its dot spans x 29 to 39 and its name
    // starts at 47, like the folder's name.
    if (!openHidden) {
        painter.drawImage(QPointF(34 - 5, 36 - 5), openDot);
        drawElided(painter, QRectF(39 + 8, 36 - 13, rect.width() - 8 - 47, 26), openName,
                   Theme::systemFont(13), Theme::text());
    }
    painter.restore();
}

// --- SectionCell ----------------------------------------------------------------------------------

SectionCell::SectionCell() = default;

void SectionCell::configure(const QString& title, bool rule) {
    label = title;
    ruleHidden = !rule;
    accessibilityLabel = title;
}

void SectionCell::paint(QPainter& painter, const QRect& rect) const {
    painter.save();
    painter.translate(rect.topLeft());
    // The rule runs at y 8, inset 8 pixels on both sides.
    if (!ruleHidden) painter.fillRect(QRectF(8, 8, rect.width() - 16, 1), QColor::fromRgbF(1, 1, 1, 0.12f));
    const QFont font = Theme::systemFont(13, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(Theme::muted());
    // The baseline is placed so descenders end 4 pixels above the cell bottom: the title sits low
    // and the rule high.
    painter.drawText(QPointF(8, rect.height() - 4 - metrics.descent()), label);
    painter.restore();
}

} // namespace VexilUI
