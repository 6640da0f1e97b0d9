// The drawer's construction, its view tree, the row model and the search.
#include "ui/sidebar/PagesController.h"

#include "ui/common/Controls.h"
#include "ui/common/KeyNames.h"
#include "ui/common/Theme.h"
#include "ui/notebook/NotebookController.h"
#include "ui/notebook/NotebookTextView.h"
#include "ui/storage/Preferences.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

namespace VexilUI {

namespace {

// Lower-cased, without diacritics: the form both sides of a search are compared in.
QString folded(const QString& text) {
    // Decomposition splits each accented letter into a base letter and combining marks. Dropping
    // the nonspacing marks and then case folding makes "Café" and "cafe" compare equal, both as
    // "cafe".
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing) continue;
        out.append(c);
    }
    return out.toCaseFolded();
}

} // namespace

// --- Row ------------------------------------------------------------------------------------------

std::optional<Page> PagesController::Row::page() const {
    // page() and group() copy the alternative out of the row's variant, and give nullopt when the
    // row holds any other alternative.
    if (const auto* p = std::get_if<Page>(&value)) return *p;
    return std::nullopt;
}

std::optional<Group> PagesController::Row::group() const {
    if (const auto* g = std::get_if<Group>(&value)) return *g;
    return std::nullopt;
}

// --- Model ----------------------------------------------------------------------------------------

PagesModel::PagesModel(PagesController& owner) : QAbstractListModel(nullptr), m_owner(owner) {}

int PagesModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_owner.rows().size());
}

QVariant PagesModel::data(const QModelIndex& index, int role) const {
    const int row = index.row();
    // Out-of-range rows answer an empty QVariant for every role.
    if (!index.isValid() || row < 0 || row >= m_owner.rows().size()) return {};
    const auto& r = m_owner.rows()[row];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (const auto p = r.page()) return p->name;
        if (const auto g = r.group()) return g->name;
        if (r.isSection()) return std::get<PagesController::Section>(r.value).title;
        // The only remaining row kind is the pinned header.
        return QStringLiteral("Pinned");
    case Qt::AccessibleTextRole:
        return m_owner.accessibilityLabel(row);
    case Qt::AccessibleDescriptionRole:
        return m_owner.accessibilityLevel(row);
    case expandedRole:
        if (const auto g = r.group()) return !g->collapsed;
        return {};
    case Qt::ToolTipRole:
        // An empty string when the library gives no unsaved reason, so the sheet shows no tooltip.
        if (const auto p = r.page()) return m_owner.library.unsavedReason(p->id).value_or(QString());
        return {};
    default:
        return {};
    }
}

// An invalid index, such as the empty space below the rows, still accepts drops. Sheets are
// selectable, draggable and editable. Folders are draggable and editable but never selectable.
// Headings are only enabled and accept drops.
Qt::ItemFlags PagesModel::flags(const QModelIndex& index) const {
    const int row = index.row();
    if (!index.isValid() || row < 0 || row >= m_owner.rows().size()) return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
    const auto& r = m_owner.rows()[row];
    if (r.page()) flags |= Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEditable;
    if (r.group()) flags |= Qt::ItemIsDragEnabled | Qt::ItemIsEditable;
    return flags;
}

QModelIndexList PagesModel::match(const QModelIndex& start, int role, const QVariant& value, int hits,
                                  Qt::MatchFlags flags) const {
    // Matches across all rows first (hits -1), then drops headings, then trims to hits. With hits
    // 1, this still finds the first matching sheet or folder rather than stopping at a heading.
    QModelIndexList found = QAbstractListModel::match(start, role, value, -1, flags);
    found.removeIf([this](const QModelIndex& index) {
        const int row = index.row();
        return row >= 0 && row < m_owner.rows().size() && m_owner.rows()[row].isHeading();
    });
    if (hits >= 0 && found.size() > hits) found.resize(hits);
    return found;
}

QStringList PagesModel::mimeTypes() const {
    return {PagesController::rowType};
}

QMimeData* PagesModel::mimeData(const QModelIndexList& indexes) const {
    if (indexes.isEmpty()) return nullptr;
    // Only the first index is dragged. Its payload comes from the controller, and a row without
    // one gives no drag data at all.
    const auto payload = m_owner.pasteboardPayload(indexes.first().row());
    if (!payload) return nullptr;
    auto* data = new QMimeData;
    data->setData(PagesController::rowType, payload->toUtf8());
    return data;
}

Qt::DropActions PagesModel::supportedDragActions() const {
    return Qt::MoveAction;
}

Qt::DropActions PagesModel::supportedDropActions() const {
    return Qt::MoveAction;
}

void PagesModel::resetRows(const std::function<void()>& change) {
    // Swapping m_rows inside the reset means views never see the row list change outside a
    // begin/end pair.
    beginResetModel();
    change();
    endResetModel();
}

void PagesModel::rowsChanged(const QList<int>& rows) {
    for (int row : rows)
        emit dataChanged(index(row), index(row));
}

// --- Delegate -------------------------------------------------------------------------------------

PagesDelegate::PagesDelegate(PagesController& owner) : QStyledItemDelegate(nullptr), m_owner(owner) {}

void PagesDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    // A one-pixel gap above and below each cell makes the two-pixel spacing between rows.
    const QRect cell = option.rect.adjusted(0, 1, 0, -1);
    if (option.state & QStyle::State_Selected) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(Theme::selection());
        painter->drawRoundedRect(QRectF(cell), 6, 6);
        painter->restore();
    }
    // The row's content is drawn between the selection fill and the focus ring, so the ring stays
    // on top of it.
    m_owner.paintRow(*painter, cell, index.row());
    // The row the keyboard is on, while the list has the focus.
    if (option.state & QStyle::State_HasFocus) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(option.palette.color(QPalette::Highlight), 2));
        painter->setBrush(Qt::NoBrush);
        // The ring is inset by one pixel so its two-pixel pen stays inside the cell.
        painter->drawRoundedRect(QRectF(cell).adjusted(1, 1, -1, -1), 6, 6);
        painter->restore();
    }
}

QSize PagesDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The 2 adds back the gaps paint trims from each cell; for example, a sheet row of 30 becomes
    // 32 pixels tall.
    return {option.rect.width(), int(m_owner.heightOfRow(index.row())) + 2};
}

QWidget* PagesDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* editor = new QLineEdit(parent);
    // Frameless, so it sits within the name rectangle that updateEditorGeometry gives it.
    editor->setFrame(false);
    editor->setFont(Theme::systemFont(13));
    editor->setAccessibleName(QStringLiteral("Name"));
    return editor;
}

void PagesDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* field = static_cast<QLineEdit*>(editor);
    field->setText(index.data(Qt::EditRole).toString());
    field->selectAll();
}

void PagesDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const {
    // The commit runs once the editor is closed, so the list is not rebuilt under it.
    editor->setProperty("committed", static_cast<QLineEdit*>(editor)->text());
}

bool PagesDelegate::eventFilter(QObject* object, QEvent* event) {
    // The list would go on to the next row, open that sheet and edit its name too.
    auto* editor = qobject_cast<QWidget*>(object);
    if (editor && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Tab and Backtab commit the text and close the editor with NoHint, so no next editor
        // opens. Every other key goes to the base class.
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

void PagesDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
    // The same trimmed cell as paint, so the field lines up over the drawn name.
    const QRect cell = option.rect.adjusted(0, 1, 0, -1);
    editor->setGeometry(m_owner.nameRect(index.row(), cell));
}

// --- Construction ---------------------------------------------------------------------------------

PagesController::PagesController(PageLibrary& library, NotebookController& notebook, QObject* parent)
    : QObject(parent), library(library), notebook(notebook) {
    // The default confirmation. It returns true only when Delete is clicked; closing the box
    // counts as Cancel.
    confirmDelete = [](const Page& page) {
        QMessageBox box;
        box.setText(QStringLiteral("Delete \u201C") + page.name + QStringLiteral("\u201D?"));
        box.setInformativeText(QStringLiteral("The sheet is moved to the Trash."));
        QPushButton* del = box.addButton(QStringLiteral("Delete"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        box.exec();
        return box.clickedButton() == del;
    };
    beep = [] { QApplication::beep(); };
    // build must come first: applyFoldersSetting uses m_addGroupButton and reloads the list
    // through m_table.
    build();
    applyFoldersSetting();
    connect(&notebook.prefs(), &Preferences::didChange, this, &PagesController::prefsChanged);
    // Unsaved work anywhere in the library shows in the save label and on its rows.
    // Held weakly: the drawer may go before the library and the notebook, or after them.
    const QPointer<PagesController> weak(this);
    notebook.unsavedElsewhere = [weak]() -> std::optional<QString> {
        if (!weak) return std::nullopt;
        return weak->library.unsavedElsewhere(weak->notebook.notes().get());
    };
    library.onSaveState = [weak] {
        if (!weak) return;
        weak->notebook.updateSaveLabel();
        if (weak->m_table) weak->m_table->viewport()->update();
    };
    notebook.updateSaveLabel();
}

PagesController::~PagesController() {
    // An installed drawer belongs to the notebook's views; one never installed belongs here. Either way
    // nothing in it may call back into a controller that is going.
    QWidget* const view = m_view;
    if (view) releaseViews(view);
    // A view with no parent was never installed in the notebook, so it is deleted here.
    if (view && !view->parent()) delete view;
    // The model and the delegate were created without parents, so this controller owns them.
    delete m_model;
    delete m_delegate;
}

void PagesController::releaseViews(QObject* view) {
    // Only QObject calls here: when the view is going, its own type is gone but its children are whole.
    QList<QObject*> parts = view->findChildren<QObject*>();
    parts.append(view);
    for (QObject* part : parts) {
        part->removeEventFilter(this);
        disconnect(part, nullptr, this, nullptr);
    }
    // The table's weak hold on this controller still answers while the controller is being destroyed.
    m_table->onDelete = nullptr;
    m_table->onDragStart = nullptr;
    m_table->onDragEnd = nullptr;
    m_table->onDragMove = nullptr;
    m_table->onDrop = nullptr;
    m_view.clear();
    m_table = nullptr;
    m_addButton = nullptr;
    m_addGroupButton = nullptr;
    m_searchField = nullptr;
    m_noMatchesLabel = nullptr;
    m_contextMenu = nullptr;
}

void PagesController::build() {
    // The widgets are parented to m_view, so they go when it goes. The model, delegate and context
    // menu are owned as set up below.
    m_view = new SidebarBackground;
    m_view->setFocusPolicy(Qt::ClickFocus);

    m_addButton = new StatusButton(m_view);
    m_addButton->setText(QStringLiteral("+"));
    m_addButton->setTitleFont(Theme::systemFont(17));
    m_addButton->setTitleColor(Theme::text());
    m_addButton->setToolTip(QStringLiteral("New Sheet (") + shortcutText(QKeySequence(Qt::CTRL | Qt::Key_N)) +
                            QStringLiteral(")"));
    m_addButton->setAccessibleName(QStringLiteral("New Sheet"));
    connect(m_addButton, &QAbstractButton::clicked, this, [this] { newPage(); });

    m_addGroupButton = new StatusButton(m_view);
    m_addGroupButton->setToolTip(QStringLiteral("New Folder (") +
                                 shortcutText(QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_N)) +
                                 QStringLiteral(")"));
    m_addGroupButton->setAccessibleName(QStringLiteral("New Folder"));
    m_addGroupButton->setAccessibleDescription(QStringLiteral("New Folder"));
    // Filtered so that eventFilter can paint the folder glyph over the button.
    m_addGroupButton->installEventFilter(this);
    connect(m_addGroupButton, &QAbstractButton::clicked, this, [this] { newGroup(); });

    m_searchField = new QLineEdit(m_view);
    m_searchField->setPlaceholderText(QStringLiteral("Search"));
    m_searchField->setFont(Theme::systemFont(13));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->setAccessibleName(QStringLiteral("Search the Drawer"));
    nameClearButton(m_searchField);
    // Filtered so that eventFilter can handle Escape, Down, Return and Enter in the search field.
    m_searchField->installEventFilter(this);
    connect(m_searchField, &QLineEdit::textChanged, this, [this] { applySearch(); });

    m_model = new PagesModel(*this);
    m_delegate = new PagesDelegate(*this);
    m_table = new PagesTable(m_view);
    m_table->setModel(m_model);
    m_table->setItemDelegate(m_delegate);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setUniformItemSizes(false);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // With no edit triggers, a name field opens only through startEditing.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setAccessibleName(QStringLiteral("Drawer"));
    m_table->viewport()->setAutoFillBackground(false);
    m_table->setAutoFillBackground(false);
    {
        QPalette pal = m_table->palette();
        // A transparent base lets the sidebar background show through the list.
        pal.setColor(QPalette::Base, Qt::transparent);
        m_table->setPalette(pal);
    }
    m_table->setDragEnabled(true);
    m_table->setAcceptDrops(true);
    // The table's own indicator is off; drag feedback and drops go to the controller through
    // onDragMove and onDrop.
    m_table->setDropIndicatorShown(false);
    m_table->setDragDropMode(QAbstractItemView::DragDrop);
    m_table->setDefaultDropAction(Qt::MoveAction);
    // Every table callback holds the controller through a QPointer, so a table that outlives it
    // calls nothing, and the key callbacks answer false.
    const QPointer<PagesController> weak(this);
    m_table->onDelete = [weak] {
        if (weak) weak->deleteSelected(nullptr);
    };
    m_table->onEnterSheet = [weak] {
        if (weak) weak->enterSheetFromList();
    };
    m_table->onUpFromTop = [weak] {
        if (weak) weak->m_searchField->setFocus(Qt::OtherFocusReason);
    };
    m_table->onFoldKey = [weak](int row, bool unfold) { return weak && weak->foldFromKeys(row, unfold); };
    m_table->isHeading = [weak](int row) {
        if (!weak || row < 0 || row >= weak->m_rows.size()) return false;
        const Row& r = weak->m_rows[row];
        return r.isHeading();
    };
    m_table->onDragStart = [weak](const QModelIndexList& indexes) {
        if (!weak) return;
        QList<int> rows;
        for (const auto& index : indexes)
            rows.append(index.row());
        weak->beginRowDrag(rows);
    };
    m_table->onDragEnd = [weak] {
        if (weak) weak->endRowDrag();
    };
    m_table->onDragMove = [weak](QDropEvent* event) { return weak && weak->handleDragMove(event); };
    m_table->onDrop = [weak](QDropEvent* event) { return weak && weak->handleDrop(event); };
    connect(m_table, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { rowClicked(index.row()); });
    connect(m_table, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { renameClicked(index.row(), true); });
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableViewSelectionDidChange(); });
    connect(m_delegate, &QAbstractItemDelegate::closeEditor, this, [this](QWidget* editor) {
        if (!m_editing) return;
        const QVariant committed = editor ? editor->property("committed") : QVariant();
        // Held until the list is done with the field, or until a quit commits it sooner.
        m_closedFieldText = committed.isValid() ? committed.toString() : QString();
        // The sheet takes the keys at once: a key typed right after Escape or Return would otherwise
        // reach the list before the commit below gives the sheet the focus.
        notebook.textView()->setFocus();
        // Only for the edit this field belonged to: a newer one may have started meanwhile.
        QTimer::singleShot(0, this, [this, editing = m_editing] {
            if (m_editing == editing) commitEditing();
        });
    });
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    m_contextMenu = new QMenu(m_table);
    connect(m_table, &QWidget::customContextMenuRequested, this, &PagesController::showContextMenu);

    m_noMatchesLabel = new NoticeLabel(QStringLiteral("No Matches"), m_view);
    m_noMatchesLabel->setFont(Theme::systemFont(12));
    m_noMatchesLabel->setAlignment(Qt::AlignCenter);
    {
        QPalette pal = m_noMatchesLabel->palette();
        pal.setColor(QPalette::WindowText, Theme::muted());
        m_noMatchesLabel->setPalette(pal);
    }
    m_noMatchesLabel->hide();

    m_view->installEventFilter(this);
    // The notebook may take the view down first; its children still hold this controller's filter and
    // slots, and they are destroyed after the view has stopped being a drawer.
    connect(m_view, &QObject::destroyed, this, &PagesController::releaseViews);
    // A starting size only. The resize filter lays the view out again at whatever size it is
    // given.
    m_view->resize(int(width), 400);
    layoutViews();
}

void PagesController::setTitlebarHeight(qreal height) {
    // The header starts 8 pixels under a titlebar of at least 28; for example, 22 gives 36 and 40
    // gives 48.
    m_headerTop = std::max<qreal>(height, 28) + 8;
    layoutViews();
}

void PagesController::layoutViews() {
    if (!m_view) return;
    // Laid out from the right. With a width of 240, the + button's left edge is 206 and the folder
    // button's is 180, so the search field runs from 12 to 176 (width 164). With folders off, it
    // runs to 202 instead. The table fills the rest, ending 10 pixels above the bottom.
    const int w = m_view->width(), h = m_view->height();
    const int searchHeight = m_searchField->sizeHint().height();
    const int top = int(m_headerTop);
    const int centreY = top + searchHeight / 2;
    const QRect plus(w - 10 - 24, centreY - 11, 24, 22);
    m_addButton->setGeometry(plus);
    const QRect folder(plus.left() - 2 - 24, centreY - 11, 24, 22);
    m_addGroupButton->setGeometry(folder);
    const int searchRight = (foldersEnabled() ? folder.left() : plus.left()) - 4;
    m_searchField->setGeometry(12, top, std::max(0, searchRight - 12), searchHeight);
    const int scrollTop = top + searchHeight + 10;
    m_table->setGeometry(6, scrollTop, std::max(0, w - 12), std::max(0, h - 10 - scrollTop));
    const QSize label = m_noMatchesLabel->sizeHint();
    m_noMatchesLabel->setGeometry(6 + (w - 12 - label.width()) / 2, scrollTop + 14, label.width(),
                                  label.height());
}

bool PagesController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view && event->type() == QEvent::Resize) {
        layoutViews();
    } else if (watched == m_addGroupButton && event->type() == QEvent::Paint) {
        // The button draws its folder glyph over its (empty) title.
        QPainter painter(m_addGroupButton);
        SidebarSymbols::draw(painter, QStringLiteral("folder.badge.plus"), QRectF(m_addGroupButton->rect()),
                             Theme::text(), 12);
        return true;
    } else if (watched == m_searchField && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // A key with any modifier other than the keypad one is passed on to the field.
        if (key->modifiers() & ~Qt::KeypadModifier) return false;
        switch (key->key()) {
        case Qt::Key_Escape:
            // Escape first clears a non-empty search; a second Escape sends the focus to the
            // sheet.
            if (!m_searchField->text().isEmpty()) {
                m_searchField->clear();
                applySearch();
            } else {
                notebook.textView()->setFocus();
            }
            return true;
        case Qt::Key_Down:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            enterListFromSearch();
            return true;
        default:
            return false;
        }
    }
    return QObject::eventFilter(watched, event);
}

// --- Rows -----------------------------------------------------------------------------------------

bool PagesController::foldersEnabled() const {
    // A missing key, or a value below 1, counts as folders on; for example, a stored 0 means on
    // and 1 means off.
    const auto stored = notebook.prefs().store().intForKey(QStringLiteral("foldersOff"));
    return !stored || *stored < 1;
}

// Builds the flat rows: the pinned block, then folders with their unpinned members, then unpinned
// sheets outside any folder. With folders off, every unpinned sheet goes to the last part whatever
// its folder. Folders with no matching member are left out of a search, and matching ones are
// shown open through a copy, so the library's collapsed state is unchanged.
QList<PagesController::Row> PagesController::buildRows() {
    const bool searching = !m_query.isEmpty();
    const QString needle = folded(m_query);
    // Flushing first lets library.text see the open sheet's latest typing, since a sheet matches
    // on its folded name or its folded text.
    if (searching && notebook.notes()) notebook.notes()->flush();
    const auto matches = [&](const Page& page) {
        if (!searching) return true;
        if (folded(page.name).contains(needle)) return true;
        return folded(library.text(page.id)).contains(needle);
    };

    QList<Row> pinnedBlock;
    QList<Page> pinned;
    for (const Page& page : library.pages())
        if (page.pinned && matches(page)) pinned.append(page);
    if (!pinned.isEmpty()) {
        pinnedBlock.append(Row{PinnedHeader{}});
        for (const Page& page : pinned)
            pinnedBlock.append(Row{page});
    } else if (m_sheetDragInProgress && !searching) {
        pinnedBlock.append(Row{PinnedHeader{}});
    }

    QList<Row> folderRows;
    QList<Row> sheetPart;
    if (!foldersEnabled()) {
        for (const Page& page : library.pages())
            if (!page.pinned && matches(page)) sheetPart.append(Row{page});
    } else {
        for (const Group& group : library.groups()) {
            QList<Page> members;
            for (const Page& page : library.pages())
                if (!page.pinned && page.group == group.id) members.append(page);
            if (!searching) {
                folderRows.append(Row{group});
                if (!group.collapsed)
                    for (const Page& page : members)
                        folderRows.append(Row{page});
            } else {
                QList<Page> found;
                for (const Page& page : members)
                    if (matches(page)) found.append(page);
                if (found.isEmpty()) continue;
                Group shown = group;
                shown.collapsed = false;
                folderRows.append(Row{shown});
                for (const Page& page : found)
                    folderRows.append(Row{page});
            }
        }
        for (const Page& page : library.pages())
            if (!page.pinned && !page.group && matches(page)) sheetPart.append(Row{page});
    }

    // Section titles are added only when at least two of the three parts have rows. For example,
    // pinned sheets plus loose sheets give the Pinned header and its rows, then the sheets title
    // and the loose sheets, with no folder title. The pinned block has its own header and never
    // gets a section title.
    const int nonEmpty = int(!pinnedBlock.isEmpty()) + int(!folderRows.isEmpty()) + int(!sheetPart.isEmpty());
    QList<Row> result = pinnedBlock;
    if (nonEmpty < 2) {
        result += folderRows;
        result += sheetPart;
        return result;
    }
    if (!folderRows.isEmpty()) {
        result.append(Row{Section{groupsTitle}});
        result += folderRows;
    }
    if (!sheetPart.isEmpty()) {
        result.append(Row{Section{sheetsTitle}});
        result += sheetPart;
    }
    return result;
}

void PagesController::reload(bool scroll) {
    // Stays true for the whole rebuild, including the selection changes the rebuild causes.
    m_reloading = true;
    // An empty "Pinned" heading is only a drag's drop target: the list scrolls the rows it adds (a
    // section title may come with it) out of sight as it comes, so the row under the pointer stays put,
    // and back as it goes.
    const bool dragHeadingBefore = pinnedEnd() == 1;
    const auto key = [](const Row& row) {
        if (const auto p = row.page()) return QStringLiteral("p:") + p->id;
        if (const auto g = row.group()) return QStringLiteral("g:") + g->id;
        return QString();
    };
    QString anchor;
    int anchorTop = 0;
    // The anchor is the first sheet or folder row, keyed by its id, together with its top before
    // the rebuild.
    if (dragHeadingBefore || m_sheetDragInProgress)
        for (int i = 0; i < m_rows.size() && anchor.isEmpty(); ++i)
            if (anchor = key(m_rows[i]); !anchor.isEmpty()) anchorTop = m_table->rowTop(i);
    const int scrolled = m_table->verticalScrollBar()->value();
    m_model->resetRows([&] { m_rows = buildRows(); });
    const bool noMatches = !m_query.isEmpty() && m_rows.isEmpty();
    // The label's visibility, and its announcement, change only when the no-matches state itself
    // changes.
    if (noMatches == m_noMatchesLabel->isHidden()) {
        m_noMatchesLabel->setVisible(noMatches);
        m_noMatchesLabel->announce();
    }
    const auto& selected = library.selectedID();
    const std::optional<int> row = selected ? rowOfPage(*selected) : std::nullopt;
    // A folder asked for by foldFromKeys is used once and then forgotten.
    const std::optional<QString> folder = std::exchange(m_currentFolder, std::nullopt);
    const std::optional<int> folderRow = folder ? rowOfGroup(*folder) : std::nullopt;
    if (row) {
        const QModelIndex index = m_model->index(*row);
        m_table->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        // The current index follows the selected sheet unless a folder has claimed it.
        if (!folderRow) m_table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        if (scroll) m_table->scrollTo(index);
    } else {
        m_table->selectionModel()->clearSelection();
    }
    if (folderRow)
        m_table->selectionModel()->setCurrentIndex(m_model->index(*folderRow), QItemSelectionModel::NoUpdate);
    // Last, over the scroll the new current row asks for.
    if (const bool dragHeading = pinnedEnd() == 1; dragHeading != dragHeadingBefore) {
        int shift = 0;
        if (dragHeading && !anchor.isEmpty())
            for (int i = 0; i < m_rows.size(); ++i)
                if (key(m_rows[i]) == anchor) {
                    // How far the anchor row moved down once the heading came in. When the heading
                    // goes instead, shift stays 0.
                    shift = m_table->rowTop(i) - anchorTop;
                    break;
                }
        m_table->setRowsScrolledAway(std::max(0, shift), scrolled);
    }
    m_reloading = false;
}

std::optional<int> PagesController::rowOfPage(const QString& id) const {
    // A linear scan that returns the first matching row.
    for (int i = 0; i < m_rows.size(); ++i)
        if (const auto p = m_rows[i].page(); p && p->id == id) return i;
    return std::nullopt;
}

std::optional<int> PagesController::rowOfGroup(const QString& id) const {
    for (int i = 0; i < m_rows.size(); ++i)
        if (const auto g = m_rows[i].group(); g && g->id == id) return i;
    return std::nullopt;
}

// The open sheet when it sits, unpinned, inside this collapsed folder while folders are on and no
// search runs. heightOfRow uses it to give the folder row 50 pixels instead of 26.
std::optional<Page> PagesController::hiddenOpenPage(const Group& group) const {
    if (!foldersEnabled() || !group.collapsed || !m_query.isEmpty()) return std::nullopt;
    const auto selected = library.selected();
    if (selected && selected->group == group.id && !selected->pinned) return selected;
    return std::nullopt;
}

qreal PagesController::heightOfRow(int row) const {
    // Rows outside the list get a sheet's height of 30. Headings other than section titles get 24.
    if (row < 0 || row >= m_rows.size()) return 30;
    const Row& r = m_rows[row];
    if (const auto g = r.group()) return hiddenOpenPage(*g) ? 50 : 26;
    if (r.page()) return 30;
    if (r.isSection()) return 40;
    return 24;
}

void PagesController::applyFoldersSetting() {
    // Remembers the setting the views show, so prefsChanged rebuilds only when the preference
    // actually changes.
    m_shownFoldersEnabled = foldersEnabled();
    m_addGroupButton->setHidden(!*m_shownFoldersEnabled);
    layoutViews();
    reload(true);
}

void PagesController::prefsChanged() {
    // A controller whose views went has nothing left to lay out.
    if (!m_view) return;
    // An empty value means nothing has been applied yet, so the setting is applied then too.
    if (!m_shownFoldersEnabled || *m_shownFoldersEnabled != foldersEnabled()) applyFoldersSetting();
}

// --- Search ---------------------------------------------------------------------------------------

QString PagesController::searchText() const {
    return m_searchField->text();
}

void PagesController::setSearchText(const QString& text) {
    m_searchField->setText(text);
    applySearch();
}

void PagesController::applySearch() {
    // Trimming makes "  cafe " search as "cafe", and a field of spaces counts as no search. An
    // unchanged query causes no reload.
    const QString trimmed = m_searchField->text().trimmed();
    if (trimmed == m_query) return;
    m_query = trimmed;
    reload(true);
}

void PagesController::focusSearch() {
    // Focus is taken only while the field is in a window, but the text is selected either way.
    if (m_searchField->window()) m_searchField->setFocus(Qt::ShortcutFocusReason);
    m_searchField->selectAll();
}

// Targets the open sheet's row first, and otherwise the first row that shouldSelectRow accepts.
// The list takes the focus even when there is no target.
void PagesController::enterListFromSearch() {
    const auto open = library.selectedID();
    std::optional<int> target = open ? rowOfPage(*open) : std::nullopt;
    for (int row = 0; !target && row < m_rows.size(); ++row)
        if (shouldSelectRow(row)) target = row;
    if (target) {
        const QModelIndex index = m_model->index(*target);
        // Selecting a sheet the search found shows it.
        m_table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        m_table->scrollTo(index);
    }
    m_table->setFocus(Qt::OtherFocusReason);
    // The list's own focus event names only the list: the row reached is announced as well.
    if (target) {
        QAccessibleEvent reached(m_table, QAccessible::Focus);
        reached.setChild(*target);
        if (announce) announce(reached);
    }
}

void PagesController::enterSheetFromList() {
    const auto open = library.selectedID();
    // The focus moves into the sheet only when the current row is one that can be selected or the
    // open sheet has a row.
    if (!shouldSelectRow(m_table->currentIndex().row()) && !(open && rowOfPage(*open))) return;
    notebook.textView()->setFocus(Qt::TabFocusReason);
}

void PagesController::rowClicked(int row) {
    if (row < 0 || row >= m_rows.size()) return;
    // A click on a sheet goes on into it: the press has opened it, or it was open already.
    if (m_rows[row].page()) {
        notebook.textView()->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Folders are not toggled while searching, since every folder shown is forced open then.
    if (!m_query.isEmpty()) return;
    if (const auto g = m_rows[row].group()) toggleGroup(g->id);
}

} // namespace VexilUI
