// The drawer's commands on sheets and folders, renaming in place, and the context menu.
#include "ui/sidebar/PagesController.h"

#include "ui/common/MenuPlacement.h"
#include "ui/notebook/NotebookController.h"
#include "ui/notebook/NotebookTextView.h"
#include "ui/storage/NoteStore.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>

namespace VexilUI {

namespace {

// Dynamic property under which menuNeedsUpdate stores each action's Command as an int. commandOf
// reads it back, and the validation pass skips any action without it.
const char* const commandProperty = "pagesCommand";

// A represented pair: a sheet id and an optional string (a colour or a folder id).
struct Pair {
    QString id;
    // Left empty when the action carries no string. The "No Folder" item passes std::nullopt here
    // to take a sheet out of its folder.
    std::optional<QString> value;
};

// Packs the pair as a two-element QVariantList. An absent value becomes an invalid QVariant, which
// pairOf turns back into std::nullopt.
QVariant pairData(const QString& id, const std::optional<QString>& value) {
    return QVariantList{id, value ? QVariant(*value) : QVariant()};
}

// Gives nullopt unless the data is exactly a two-element list whose first element is a string, so
// actions that carry a bare string id are refused here.
std::optional<Pair> pairOf(const QAction* item) {
    if (!item) return std::nullopt;
    const QVariantList list = item->data().toList();
    if (list.size() != 2 || list[0].typeId() != QMetaType::QString) return std::nullopt;
    Pair pair{list[0].toString(), std::nullopt};
    // Any valid, non-null second element becomes the value. For example, {"a1", invalid} gives
    // value nullopt, which moveToGroup takes as "no folder".
    if (list[1].isValid() && !list[1].isNull()) pair.value = list[1].toString();
    return pair;
}

// Reads an action's data as one string id. A null action gives nullopt, as does data that is a
// list or empty, like the "New Sheet" item's QVariant().
std::optional<QString> stringOf(const QAction* item) {
    if (!item || item->data().typeId() != QMetaType::QString) return std::nullopt;
    return item->data().toString();
}

} // namespace

// Callers check that the property is set before calling. The int stored by menuNeedsUpdate is cast
// straight back to Command.
PagesController::Command PagesController::commandOf(const QAction* item) {
    return Command(item->property(commandProperty).toInt());
}

// With a sender, the target is the sheet whose id the action carries; a missing or unknown id
// falls back to the library's selected sheet. Without a sender, as from the delete key, it is the
// sheet on the list's selected row, and nullopt when that row is a folder or heading.
std::optional<Page> PagesController::targetPage(const QAction* sender) const {
    if (sender) {
        if (const auto id = stringOf(sender)) {
            for (const Page& page : library.pages())
                if (page.id == *id) return page;
        }
        return library.selected();
    }
    const int row = selectedRow();
    if (row >= 0 && row < m_rows.size()) return m_rows[row].page();
    return std::nullopt;
}

// The order matters. A pending rename is committed and the open sheet's text flushed before the
// search is cleared and the list rebuilt, so neither is lost when the new sheet takes over. The
// argument is not used.
void PagesController::newPage(const QAction*) {
    commitEditing();
    if (notebook.notes()) notebook.notes()->flush();
    {
        // The blocker keeps textChanged from running applySearch, which would rebuild the list
        // with the old filter. m_query is cleared by hand instead, and the single reload below
        // covers both.
        const QSignalBlocker block(m_searchField);
        m_searchField->clear();
    }
    m_query.clear();
    library.create(std::nullopt, foldersEnabled());
    reload(true);
    // The new sheet is opened and put into renaming only if the library reports a selected sheet
    // after the reload.
    if (const auto selected = library.selectedID()) {
        notebook.switchTo(library.store(*selected));
        beginRename(*selected);
    }
}

// Beeps and does nothing when folders are turned off. A sender carrying a sheet id, the "Move To ▸
// New Folder" item, places that sheet in the new folder before the rebuild, so the folder and its
// member appear together.
void PagesController::newGroup(const QAction* sender) {
    if (!foldersEnabled()) {
        beep();
        return;
    }
    commitEditing();
    {
        // As in newPage, the search is emptied without triggering applySearch, so the new folder
        // cannot be hidden by a filter.
        const QSignalBlocker block(m_searchField);
        m_searchField->clear();
    }
    m_query.clear();
    const Group group = library.createGroup();
    if (const auto id = stringOf(sender)) library.place(*id, group.id);
    reload(true);
    beginRenameGroup(group.id);
}

// The edit is recorded before the editor opens, so the closeEditor handler in build can tell this
// edit from a later one. Closed-field text left over from an earlier edit is dropped. The table's
// edit triggers are off, so edit() here is the only way a name field opens.
void PagesController::startEditing(int row, const QString& id, bool isGroup) {
    m_editing = Editing{id, isGroup};
    m_closedFieldText.reset();
    const QModelIndex index = m_model->index(row);
    m_table->scrollTo(index);
    m_table->edit(index);
    // When a line edit is found on the row, it takes the focus and all its text is selected, so
    // typing replaces the whole name.
    if (auto* field = qobject_cast<QLineEdit*>(m_table->indexWidget(index))) {
        field->setFocus();
        field->selectAll();
    }
}

// Unknown ids are ignored. A sheet in a collapsed folder has no row, so that folder is expanded
// and the list rebuilt first. Pinned sheets show in the pinned block whatever their folder, so
// they skip this. If the sheet still has no row, for example because the search filtered it out,
// nothing is edited.
void PagesController::beginRename(const QString& id) {
    const auto it = std::find_if(library.pages().begin(), library.pages().end(),
                                 [&](const Page& p) { return p.id == id; });
    if (it == library.pages().end()) return;
    if (!it->pinned && it->group) {
        const QString groupId = *it->group;
        const auto g = std::find_if(library.groups().begin(), library.groups().end(),
                                    [&](const Group& group) { return group.id == groupId; });
        if (g != library.groups().end() && g->collapsed) {
            library.setCollapsed(groupId, false);
            reload(true);
        }
    }
    if (const auto row = rowOfPage(id)) startEditing(*row, id, false);
}

void PagesController::beginRenameGroup(const QString& id) {
    // A folder with no row, such as one hidden by a search that matched none of its sheets, is not
    // edited.
    if (const auto row = rowOfGroup(id)) startEditing(*row, id, true);
}

void PagesController::renameClicked(int clickedRow, bool fromTable) {
    // clickedRow is -1 when no row was hit, and the selected row is used instead. Headings and
    // section titles fall through both branches and do nothing.
    const int row = clickedRow >= 0 ? clickedRow : selectedRow();
    if (row < 0 || row >= m_rows.size()) return;
    if (const auto p = m_rows[row].page()) {
        beginRename(p->id);
    } else if (const auto g = m_rows[row].group()) {
        // The double click's first click has toggled the folder already; toggle it back.
        if (fromTable && m_query.isEmpty()) toggleGroup(g->id);
        // The condition matches rowClicked, which toggles a folder only on a table click made
        // while no search is active.
        beginRenameGroup(g->id);
    }
}

void PagesController::renameFromMenu(const QAction* sender) {
    const auto id = stringOf(sender);
    if (!id) return;
    // The id may belong to a folder or a sheet. Folders are looked for both among the rows and in
    // the library, so a folder the list is not showing is still renamed as a folder rather than
    // taken for a sheet.
    if (rowOfGroup(*id) || std::any_of(library.groups().begin(), library.groups().end(),
                                       [&](const Group& g) { return g.id == *id; }))
        beginRenameGroup(*id);
    else
        beginRename(*id);
}

void PagesController::renameSelected() {
    if (const auto selected = library.selectedID()) beginRename(*selected);
}

// Ends the current edit once. m_editing is cleared before the library is touched, so a second
// commit, such as the queued one from the closeEditor handler, finds nothing to do. The focus then
// goes back to the sheet's text.
void PagesController::controlTextDidEndEditing(const QString& text) {
    if (!m_editing) return;
    const Editing editing = *m_editing;
    m_editing.reset();
    m_closedFieldText.reset();
    if (editing.isGroup)
        library.renameGroup(editing.id, text);
    else
        library.rename(editing.id, text);
    reload(true);
    notebook.textView()->setFocus();
}

// Takes the text from the editor still open on the edited row. Once the list has closed that
// editor, it uses m_closedFieldText instead, and with neither the rename is committed with an
// empty string.
void PagesController::commitEditing() {
    if (!m_editing) return;
    const std::optional<int> row = m_editing->isGroup ? rowOfGroup(m_editing->id) : rowOfPage(m_editing->id);
    const auto* field = row ? qobject_cast<QLineEdit*>(m_table->indexWidget(m_model->index(*row))) : nullptr;
    // A field the list has closed already (Return, the focus gone) left its text behind.
    controlTextDidEndEditing(field ? field->text() : m_closedFieldText.value_or(QString()));
}

// Reached with a null sender from the table's delete key. It beeps and stops when there is no
// target or only one sheet is left, so this command never deletes the last sheet. The confirmation
// goes through the replaceable confirmDelete.
void PagesController::deleteSelected(const QAction* sender) {
    const auto page = targetPage(sender);
    if (!page) {
        beep();
        return;
    }
    if (library.pages().size() < 2) {
        beep();
        return;
    }
    if (!confirmDelete(*page)) return;
    // Whether the deleted sheet was the open one is noted before deleting. Only in that case is
    // the notebook switched, after the reload, to whatever the library then reports as selected.
    const bool wasSelected = library.selectedID() == page->id;
    if (!library.deletePage(page->id)) {
        // On failure the list is left untouched, and the library's reason is shown in the notebook
        // when it gives one.
        if (const auto error = library.deleteError())
            notebook.showTrouble(QStringLiteral("Not moved to the Trash: ") + *error);
        return;
    }
    reload(true);
    if (wasSelected) {
        if (const auto selected = library.selectedID()) notebook.switchTo(library.store(*selected));
    }
}

void PagesController::togglePinSelected(const QAction* sender) {
    const auto page = targetPage(sender);
    if (!page) {
        beep();
        return;
    }
    // Flips the target sheet's current pin state and rebuilds the list so the sheet moves into or
    // out of the pinned block.
    library.setPinned(page->id, !page->pinned);
    reload(true);
}

void PagesController::toggleGroup(const QString& id) {
    // An id that matches no folder changes nothing and causes no reload.
    for (const Group& group : library.groups()) {
        if (group.id != id) continue;
        library.setCollapsed(id, !group.collapsed);
        reload(true);
        return;
    }
}

// Returns whether the fold key was consumed, and does nothing while searching, since every shown
// folder is forced open then. On a folder row it toggles only when the folder's state differs from
// the one asked for; for example, unfold on an expanded folder is consumed but changes nothing.
// Folding on an indented sheet moves the current index to its folder row without changing the
// selection.
bool PagesController::foldFromKeys(int row, bool unfold) {
    if (row < 0 || row >= m_rows.size() || !m_query.isEmpty()) return false;
    if (const auto g = m_rows[row].group()) {
        if (g->collapsed == unfold) {
            // m_currentFolder is used up by the next reload, which leaves the current index on
            // this folder instead of moving it to the selected sheet.
            m_currentFolder = g->id;
            toggleGroup(g->id);
        }
        return true;
    }
    const auto p = m_rows[row].page();
    if (unfold || !p || !isIndented(*p)) return false;
    const std::optional<int> folder = rowOfGroup(*p->group);
    if (!folder) return false;
    m_table->selectionModel()->setCurrentIndex(m_model->index(*folder), QItemSelectionModel::NoUpdate);
    return true;
}

void PagesController::toggleFromMenu(const QAction* sender) {
    if (const auto id = stringOf(sender)) toggleGroup(*id);
}

void PagesController::ungroupClicked(const QAction* sender) {
    const auto id = stringOf(sender);
    if (!id) return;
    // The folder named by the action goes away, and the rebuilt list shows its former sheets
    // outside any folder.
    library.ungroup(*id);
    reload(true);
}

void PagesController::moveToGroup(const QAction* sender) {
    const auto pair = pairOf(sender);
    if (!pair) return;
    library.place(pair->id, pair->value);
    // Moving into a folder expands that folder so the moved sheet stays in sight. A nullopt value
    // takes the sheet out of any folder.
    if (pair->value) library.setCollapsed(*pair->value, false);
    reload(true);
}

void PagesController::colorChosen(const QAction* sender) {
    const auto pair = pairOf(sender);
    if (!pair) return;
    // The colour string carried in the action's data is handed to the library as it is.
    library.setColor(pair->id, pair->value);
    reload(true);
}

void PagesController::perform(Command command, const QAction* sender) {
    // The single entry point for menu actions. Each case forwards the triggering action, so the
    // handlers can read the target from its data.
    switch (command) {
    case Command::NewPage:
        newPage(sender);
        break;
    case Command::NewGroup:
        newGroup(sender);
        break;
    case Command::RenameFromMenu:
        renameFromMenu(sender);
        break;
    case Command::RenameSelected:
        renameSelected();
        break;
    case Command::DeleteSelected:
        deleteSelected(sender);
        break;
    case Command::TogglePinSelected:
        togglePinSelected(sender);
        break;
    case Command::ToggleFromMenu:
        toggleFromMenu(sender);
        break;
    case Command::UngroupClicked:
        ungroupClicked(sender);
        break;
    case Command::MoveToGroup:
        moveToGroup(sender);
        break;
    case Command::ColorChosen:
        colorChosen(sender);
        break;
    }
}

// Returns an enabled flag and an optional new title. New Folder is enabled only while folders are
// on. Pin is disabled when there is no target, and is titled Pin or Unpin from the target's
// current state. Every other command gets a default MenuState.
PagesController::MenuState PagesController::validateMenuItem(Command command, const QAction* item) const {
    if (command == Command::NewGroup) return {foldersEnabled(), std::nullopt};
    if (command == Command::TogglePinSelected) {
        const auto page = targetPage(item);
        if (!page) return {false, std::nullopt};
        return {true, page->pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin")};
    }
    return {};
}

void PagesController::menuNeedsUpdate(QMenu& menu, int clickedRow) {
    // The menu is rebuilt from scratch each time it opens. Clearing it deletes the previous
    // actions along with their connections.
    menu.clear();
    // Each action stores its command in the property and its target in its data, and when
    // triggered it calls perform with itself as the sender.
    const auto add = [this](QMenu& into, const QString& title, Command command, const QVariant& data) {
        QAction* action = into.addAction(title);
        action->setProperty(commandProperty, int(command));
        action->setData(data);
        connect(action, &QAction::triggered, this, [this, action, command] { perform(command, action); });
        return action;
    };
    // A row outside the list, including -1 for empty space, is treated like the pinned heading, so
    // it falls into the last branch.
    const Row row = clickedRow >= 0 && clickedRow < m_rows.size() ? m_rows[clickedRow] : Row{PinnedHeader{}};
    if (const auto g = row.group()) {
        add(menu, QStringLiteral("Rename Folder"), Command::RenameFromMenu, g->id);
        // Expand and Collapse are left out while searching, because folders are shown open then
        // whatever their state.
        if (m_query.isEmpty())
            add(menu, g->collapsed ? QStringLiteral("Expand") : QStringLiteral("Collapse"),
                Command::ToggleFromMenu, g->id);
        menu.addSeparator();
        add(menu, QStringLiteral("Remove Folder, Keep Sheets"), Command::UngroupClicked, g->id);
    } else if (const auto p = row.page()) {
        add(menu, p->pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"), Command::TogglePinSelected,
            p->id);
        menu.addSeparator();
        add(menu, QStringLiteral("Rename"), Command::RenameFromMenu, p->id);
        QMenu* colours = menu.addMenu(QStringLiteral("Colour"));
        for (const auto& colour : PageLibrary::colors()) {
            QAction* item = add(*colours, colour.name, Command::ColorChosen, pairData(p->id, colour.hex));
            item->setIcon(QIcon(QPixmap::fromImage(PageCell::dot(colour.hex, 10))));
            item->setCheckable(true);
            // The sheet's current colour is the one item shown checked.
            item->setChecked(colour.hex == p->color);
        }
        QMenu* moveTo = menu.addMenu(QStringLiteral("Move To"));
        // The submenu is always built, but its entry is hidden while folders are off.
        moveTo->menuAction()->setVisible(foldersEnabled());
        // It carries the sheet's id, so newGroup moves this sheet into the folder it creates.
        add(*moveTo, QStringLiteral("New Folder"), Command::NewGroup, p->id);
        if (!library.groups().isEmpty()) {
            moveTo->addSeparator();
            for (const Group& group : library.groups()) {
                QAction* item = add(*moveTo, group.name, Command::MoveToGroup, pairData(p->id, group.id));
                item->setCheckable(true);
                item->setChecked(p->group == group.id);
            }
        }
        // "No Folder" is offered only for a sheet that is already in a folder.
        if (p->group) {
            moveTo->addSeparator();
            add(*moveTo, QStringLiteral("No Folder"), Command::MoveToGroup, pairData(p->id, std::nullopt));
        }
        menu.addSeparator();
        QAction* del = add(menu, QStringLiteral("Delete\u2026"), Command::DeleteSelected, p->id);
        // Disabled for the last sheet, matching deleteSelected's refusal.
        del->setEnabled(library.pages().size() >= 2);
    } else {
        add(menu, QStringLiteral("New Sheet"), Command::NewPage, QVariant());
        if (foldersEnabled()) add(menu, QStringLiteral("New Folder"), Command::NewGroup, QVariant());
    }
    // Validation applies to every item but "Delete…", whose enabled state was decided above.
    const std::function<void(QMenu&)> validate = [&](QMenu& m) {
        for (QAction* action : m.actions()) {
            if (action->menu()) {
                // Submenus are walked recursively, so the Colour and Move To items are validated
                // too.
                validate(*action->menu());
                continue;
            }
            // Separators, and any action without a stored command, are left as they are.
            if (action->isSeparator() || !action->property(commandProperty).isValid()) continue;
            const Command command = commandOf(action);
            if (command == Command::DeleteSelected) continue;
            const MenuState state = validateMenuItem(command, action);
            action->setEnabled(state.enabled);
            if (state.title) action->setText(*state.title);
        }
    };
    validate(menu);
}

void PagesController::showContextMenu(const QPoint& pos) {
    const QModelIndex index = m_table->indexAt(pos);
    // pos is in the viewport's coordinates. A point off every row gives -1, which produces the New
    // Sheet menu.
    menuNeedsUpdate(*m_contextMenu, index.isValid() ? index.row() : -1);
    popupMenu(*m_contextMenu, m_table->viewport()->mapToGlobal(pos), m_table->isMenuFromKeyboard());
}

} // namespace VexilUI
