// The drawer's list to assistive technology: a list whose items are its rows, each named by the model's
// accessible text and, for a folder, expandable and expanded or collapsed as the folder is. Qt's own
// item-view objects know nothing of expanding outside a tree view.
#include "ui/sidebar/SidebarCells.h"

#include "ui/common/Controls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QItemSelectionModel>
#include <QPointer>

namespace VexilUI {

namespace {

class PagesRowAccessible : public LeafAccessible, public QAccessibleActionInterface {
public:
    PagesRowAccessible(PagesTable* table, int row) : m_table(table), m_row(row) {}

    bool isValid() const override {
        return m_table && m_table->model() && m_row < m_table->model()->rowCount(m_table->rootIndex());
    }
    QWindow* window() const override { return m_table ? m_table->window()->windowHandle() : nullptr; }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_table); }

    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        if (t == QAccessible::Name) {
            const QString label = index().data(Qt::AccessibleTextRole).toString();
            return label.isEmpty() ? index().data(Qt::DisplayRole).toString() : label;
        }
        if (t == QAccessible::Description) return index().data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect local = m_table->visualRect(index());
        if (local.isNull()) return {};
        return local.translated(m_table->viewport()->mapToGlobal(QPoint(0, 0)));
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const QModelIndex at = index();
        const QRect shown(m_table->viewport()->mapToGlobal(QPoint(0, 0)), m_table->viewport()->size());
        if (!shown.intersects(rect())) state.invisible = true;
        if (QItemSelectionModel* selection = m_table->selectionModel()) {
            state.selected = selection->isSelected(at);
            // The current row has the focus only while the list has the keys.
            state.focused = selection->currentIndex() == at && m_table->hasFocus();
        }
        if (at.flags() & Qt::ItemIsSelectable) {
            state.selectable = true;
            state.focusable = true;
        }
        if (const QVariant expanded = at.data(expandedRole); expanded.isValid()) {
            state.expandable = true;
            state.expanded = expanded.toBool();
            state.collapsed = !expanded.toBool();
        }
        return state;
    }

    // What a click on the row does: selecting a sheet, folding or unfolding a folder.
    QStringList actionNames() const override {
        if (!isValid() || !(isFolder() || (index().flags() & Qt::ItemIsSelectable))) return {};
        return {toggleAction()};
    }
    void doAction(const QString& name) override {
        if (name != toggleAction() || !isValid()) return;
        if (isFolder()) {
            if (m_table->onFoldKey) m_table->onFoldKey(m_row, !index().data(expandedRole).toBool());
        } else if (index().flags() & Qt::ItemIsSelectable) {
            m_table->setCurrentIndex(index());
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    int row() const { return m_row; }

private:
    QModelIndex index() const { return m_table->model()->index(m_row, 0, m_table->rootIndex()); }
    bool isFolder() const { return index().data(expandedRole).isValid(); }

    QPointer<PagesTable> m_table;
    int m_row;
};

class PagesTableAccessible : public QAccessibleWidget {
public:
    explicit PagesTableAccessible(PagesTable* table) : QAccessibleWidget(table, QAccessible::List) {}
    ~PagesTableAccessible() override {
        for (const QAccessible::Id id : std::as_const(m_rows))
            QAccessible::deleteAccessibleInterface(id);
    }

    // The rows only: the scroll bars and the viewport are no items of the list.
    int childCount() const override {
        const QAbstractItemModel* model = table()->model();
        return model ? model->rowCount(table()->rootIndex()) : 0;
    }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        // One object per row, kept: a screen reader knows a row by its object.
        if (const auto found = m_rows.constFind(index); found != m_rows.constEnd())
            return QAccessible::accessibleInterface(*found);
        auto* row = new PagesRowAccessible(table(), index);
        m_rows.insert(index, QAccessible::registerAccessibleInterface(row));
        return row;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child || child->role() != QAccessible::ListItem || child->parent() != this) return -1;
        return static_cast<const PagesRowAccessible*>(child)->row();
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QModelIndex at = table()->indexAt(table()->viewport()->mapFromGlobal(QPoint(x, y)));
        return at.isValid() ? child(at.row()) : nullptr;
    }

private:
    PagesTable* table() const { return static_cast<PagesTable*>(widget()); }

    mutable QHash<int, QAccessible::Id> m_rows;
};

} // namespace

void PagesTable::installAccessibleFactory() {
    VexilUI::installAccessibleFactoryOf<PagesTable, PagesTableAccessible>();
}

} // namespace VexilUI
