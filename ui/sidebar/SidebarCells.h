#pragma once

#include "ui/storage/PageIndex.h"

#include <QImage>
#include <QListView>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace VexilUI {

// The model's answer for a folder's row: whether it is expanded (a bool; nothing for other rows). To
// assistive technology the row is then expandable, and expanded or not.
inline constexpr int expandedRole = Qt::UserRole + 1;

// The drawer's list. The Delete keys ask for a delete through onDelete; the last drop target shown is
// remembered so the drop that follows uses exactly what the user saw.
class PagesTable : public QListView {
    Q_OBJECT
public:
    enum class DropOperation { On, Above };
    struct DropTarget {
        int row = 0;
        DropOperation operation = DropOperation::Above;
        bool operator==(const DropTarget&) const = default;
    };

    explicit PagesTable(QWidget* parent = nullptr);
    // Gives the list and its rows their objects for assistive technology (PagesTableAccessible.cpp).
    static void installAccessibleFactory();

    std::function<void()> onDelete;
    // Return, Enter or Tab: the focus goes on into the sheet.
    std::function<void()> onEnterSheet;
    // Up on the first row the keys can reach: the focus goes back to the search field.
    std::function<void()> onUpFromTop;
    // Left (unfold false) or Right on a row, as in a tree: folds or unfolds a folder, or goes from a sheet
    // to its folder; false when the row has nothing to do with it.
    std::function<bool(int row, bool unfold)> onFoldKey;
    // Whether a row is a heading, which the keys step over.
    std::function<bool(int row)> isHeading;
    std::optional<DropTarget> lastDropTarget;
    // A key press is being handled: a selection it makes is the keyboard's browsing.
    bool isHandlingKey() const { return m_handlingKey; }
    // The context menu being asked for comes from the keyboard (Shift+F10 or the Menu key).
    bool isMenuFromKeyboard() const { return m_menuFromKeyboard; }

    // Rows shown above the others only while dragging (the empty "Pinned" heading) are scrolled out of
    // sight, so the rows under the pointer stay where they were; room for that scroll is added under the
    // last row. Zero scrolls back. The scroll position is the one before the rows changed.
    void setRowsScrolledAway(int pixels, int scrolledBefore);
    // The top of a row in the list's content, wherever it is scrolled.
    int rowTop(int row) {
        executeDelayedItemsLayout();
        return rectForIndex(model()->index(row, 0)).top();
    }

    // Records the target, then redraws the indicator.
    void setDropRow(int row, DropOperation operation);
    void clearDropIndicator();

    // Hooks for the drag and drop half of the controller.
    std::function<void(const QModelIndexList&)> onDragStart;
    std::function<void()> onDragEnd;
    std::function<bool(QDropEvent*)> onDragMove;
    std::function<bool(QDropEvent*)> onDrop;

    // Whether a key press counts as a delete request: Delete or Backspace with no Shift, Ctrl, Alt or Meta.
    static bool isDeleteKey(int key, Qt::KeyboardModifiers modifiers);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    // Reached with Tab or Shift+Tab, the row the keys are on is told as well as the list.
    void focusInEvent(QFocusEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    // A right click only opens the context menu: it neither selects nor opens the row under it. A click on
    // empty space leaves the selection alone.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Drags the row the left button pressed, whatever is selected; nothing without one.
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void updateGeometries() override;
    // Rows that cannot be selected leave the selection as it is when clicked.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

private:
    bool isHeadingRow(int row) const { return isHeading && isHeading(row); }

    bool m_showIndicator = false;
    int m_scrolledAway = 0;
    Qt::ScrollBarPolicy m_barPolicy = Qt::ScrollBarAsNeeded;
    bool m_handlingKey = false;
    bool m_menuFromKeyboard = false;
    // The row a left press landed on, while it may still become a drag, and where the press was.
    QPersistentModelIndex m_dragFrom;
    QPoint m_pressPos;
    // The row of the last left press: a double-click belongs to the row its first click hit.
    int m_pressRow = -1;
};

// The drawer's backdrop: black at alpha 0.18 with a divider line at the trailing edge.
class SidebarBackground : public QWidget {
    Q_OBJECT
public:
    explicit SidebarBackground(QWidget* parent = nullptr);
    static void paintBackdrop(QPainter& painter, const QRectF& bounds);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The few glyphs of the drawer, drawn as paths so no icon theme is needed.
namespace SidebarSymbols {
// "pin.fill", "folder.fill", "chevron.right", "chevron.down", "folder.badge.plus"
bool draw(QPainter& painter, const QString& name, const QRectF& bounds, const QColor& color, qreal pointSize);
} // namespace SidebarSymbols

// A row's cell: filled by configure for every row it shows and drawn by the list's delegate.
// Rects are relative to the cell's top left; cells lay themselves out for the size they are given.
class PageCell {
public:
    static inline const QString id = QStringLiteral("PageCell");

    PageCell();
    // unsaved: the sheet's text or entry is not on disk; its name is drawn in the error colour.
    void configure(const Page& page, bool indented, bool unsaved = false);
    // A ring (no colour, or a colour that is not hexadecimal) or a filled disc, inset by 1.
    static QImage dot(const std::optional<QString>& hex, qreal size);
    // The colour a hex string stands for, when it parses as a 32-bit hexadecimal number.
    static std::optional<QColor> dotColor(const std::optional<QString>& hex);

    void paint(QPainter& painter, const QRect& rect) const;
    QRect nameRect(const QSize& size) const;

    QImage dotView;
    QString name;
    bool pinHidden = true;
    bool guideHidden = true;
    qreal lead = 8;         // the dot's distance from the leading edge
    bool nameToPin = false; // the name stops before the pin instead of the edge
    bool unsaved = false;
    QString accessibilityLabel;
};

class GroupCell {
public:
    static inline const QString id = QStringLiteral("GroupCell");

    GroupCell();
    void configure(const Group& group, int count, const std::optional<Page>& open);
    void paint(QPainter& painter, const QRect& rect) const;
    QRect nameRect(const QSize& size) const;

    QString chevron; // the symbol's name
    QString chevronDescription;
    QString name;
    QString count;
    QImage openDot;
    QString openName;
    bool openHidden = true;
    bool showsOpenPage = false;
    std::optional<QColor> highlight;
    QString accessibilityLabel;
};

class SectionCell {
public:
    static inline const QString id = QStringLiteral("SectionCell");

    SectionCell();
    void configure(const QString& title, bool rule);
    void paint(QPainter& painter, const QRect& rect) const;

    QString label;
    bool ruleHidden = false;
    QString accessibilityLabel;
};

} // namespace VexilUI
