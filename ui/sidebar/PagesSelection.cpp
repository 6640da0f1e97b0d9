// Turning rows into cells, and a chosen sheet row into the sheet the notebook shows.
#include "ui/sidebar/PagesController.h"

#include "ui/notebook/NotebookController.h"
#include "ui/storage/NoteStore.h"

#include <QPainter>

namespace VexilUI {

// Counts a folder's unpinned sheets; any row that is not a folder gives 0. An unfolded folder
// counts the rows right under it until the first row that is not an unpinned sheet of it. A folded
// one lists no such rows, so the library is counted. Example: a folder at row 3, its sheets at
// rows 4 and 5, and a section at 6: end stops at 6, giving 6 - 4 = 2.
int PagesController::groupCount(int row) const {
    const auto g = m_rows.value(row).group();
    if (!g) return 0;
    if (!g->collapsed) {
        int end = row + 1;
        while (end < m_rows.size()) {
            const auto p = m_rows[end].page();
            if (!p || p->group != g->id || p->pinned) break;
            ++end;
        }
        return end - (row + 1);
    }
    int count = 0;
    for (const Page& page : library.pages())
        if (page.group == g->id && !page.pinned) ++count;
    return count;
}

// A pinned sheet stays flush even when it belongs to a folder, and with folders off no sheet is
// indented.
bool PagesController::isIndented(const Page& page) const {
    return foldersEnabled() && page.group.has_value() && !page.pinned;
}

// A fresh cell for the row's kind is configured on each paint. An out-of-range row paints nothing,
// and a heading that is not a Section is the pinned heading.
void PagesController::paintRow(QPainter& painter, const QRect& rect, int row) const {
    if (row < 0 || row >= m_rows.size()) return;
    const Row& r = m_rows[row];
    // A name being edited in place is shown by its field alone, not over the label it replaces.
    const auto edited = [this](const QString& id, bool isGroup) {
        return m_editing && m_editing->id == id && m_editing->isGroup == isGroup;
    };
    if (const auto g = r.group()) {
        GroupCell cell;
        cell.configure(*g, groupCount(row), hiddenOpenPage(*g));
        // Only the name is cleared; the rest of the cell still paints around the field.
        if (edited(g->id, true)) cell.name.clear();
        cell.paint(painter, rect);
    } else if (const auto p = r.page()) {
        PageCell cell;
        cell.configure(*p, isIndented(*p), library.unsavedReason(p->id).has_value());
        if (edited(p->id, false)) cell.name.clear();
        cell.paint(painter, rect);
    } else {
        SectionCell cell;
        if (r.isSection())
            cell.configure(std::get<Section>(r.value).title, true);
        else
            cell.configure(QStringLiteral("Pinned"), false);
        cell.paint(painter, rect);
    }
}

// Configures the same cells as painting, so what is heard matches what is drawn.
QString PagesController::accessibilityLabel(int row) const {
    if (row < 0 || row >= m_rows.size()) return {};
    const Row& r = m_rows[row];
    if (const auto g = r.group()) {
        GroupCell cell;
        cell.configure(*g, groupCount(row), hiddenOpenPage(*g));
        return cell.accessibilityLabel;
    }
    if (const auto p = r.page()) {
        PageCell cell;
        cell.configure(*p, isIndented(*p), library.unsavedReason(p->id).has_value());
        return cell.accessibilityLabel;
    }
    return r.isSection() ? std::get<Section>(r.value).title : QStringLiteral("Pinned");
}

// Finds the folder's name by the sheet's group id; if no folder in the library has that id,
// nothing is said.
QString PagesController::accessibilityLevel(int row) const {
    if (row < 0 || row >= m_rows.size()) return {};
    const auto p = m_rows[row].page();
    if (!p || !isIndented(*p)) return {};
    for (const Group& group : library.groups())
        if (group.id == *p->group) return QStringLiteral("In the folder ") + group.name;
    return {};
}

// The name's place within rect, in rect's coordinates; headings and out-of-range rows get all of
// rect.
QRect PagesController::nameRect(int row, const QRect& rect) const {
    if (row < 0 || row >= m_rows.size()) return rect;
    const Row& r = m_rows[row];
    QRect local;
    if (const auto g = r.group()) {
        GroupCell cell;
        cell.configure(*g, groupCount(row), std::nullopt);
        local = cell.nameRect(rect.size());
    } else if (const auto p = r.page()) {
        PageCell cell;
        cell.configure(*p, isIndented(*p));
        local = cell.nameRect(rect.size());
    } else {
        return rect;
    }
    // The editor keeps the first line's height, centred on the name.
    const int h = std::min(22, local.height());
    // A folder's name is centred 13 px below the row's top, a sheet's on the row's middle.
    // Example: a 30 px sheet row at top 100 with a 16 px name gives top 100 + 15 - 8 = 107, 2 px
    // left of the name and 2 px wider.
    const int centre = r.group() ? 13 : rect.height() / 2;
    return QRect(rect.left() + local.left() - 2, rect.top() + centre - h / 2, local.width() + 2, h);
}

// Only sheet rows can be selected; folders and headings cannot.
bool PagesController::shouldSelectRow(int row) const {
    return row >= 0 && row < m_rows.size() && m_rows[row].page().has_value();
}

// -1 with nothing selected; with several, the first index's row.
int PagesController::selectedRow() const {
    const QModelIndexList selected = m_table->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void PagesController::tableViewSelectionDidChange() {
    // Selection changes made while a reload rebuilds the rows switch no sheet.
    if (m_reloading) return;
    const int row = selectedRow();
    if (row < 0 || row >= m_rows.size()) return;
    const auto p = m_rows[row].page();
    if (!p) return;
    // The sheet is already selected and the notebook shows its store: nothing to switch.
    if (library.selectedID() == p->id && notebook.notes() == library.store(p->id)) return;
    // Up and Down browse the sheets: each one shows, and the focus stays in the list.
    const bool browsing = m_table->isHandlingKey() && m_table->hasFocus();
    library.select(p->id);
    // Switches to what the library reports as selected after select, which may be none.
    if (const auto selected = library.selectedID()) notebook.switchTo(library.store(*selected));
    if (browsing) m_table->setFocus(Qt::OtherFocusReason);
    refreshGroupHeaders();
}

// Marks every folder row as changed and lays the list out again so their heights are remeasured;
// with no folders it does nothing.
void PagesController::refreshGroupHeaders() {
    QList<int> groups;
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].group()) groups.append(i);
    if (groups.isEmpty()) return;
    m_model->rowsChanged(groups);
    // The list measures rows only when it lays them out again.
    m_table->doItemsLayout();
}

} // namespace VexilUI
