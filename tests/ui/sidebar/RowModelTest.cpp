/*
 * Checks the drawer's row list that PagesController builds over the fixture's PageLibrary: which
 * headings, pinned block, folder rows and sheet rows appear, their heights and selection, the
 * accessibility objects over them, search filtering, the folders preference, the header layout,
 * rows during a drag, and the controller after its view is gone. Each test arranges named sheets
 * and folders through SidebarFixture, calls makeDrawer, and reads the rows back with rowTexts as
 * short strings. After changing the library directly, the tests call pages->reload(true) before
 * reading rows again.
 */
#include "SidebarFixture.h"

#include "ui/common/Controls.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>

using VexilUI::PagesController;

namespace {

// Adds nothing to SidebarFixture; it only gives these tests their own suite name.
class RowModelTest : public SidebarFixture {};

TEST_F(RowModelTest, SectionsAppearOnlyWhenTwoPartsAreShown) {
    addSheet(QStringLiteral("B"));
    addSheet(QStringLiteral("C"));
    library->select(id("A"));
    makeDrawer();
    // With nothing pinned and no folders there is only one part, so the rows are bare sheet names
    // with no heading.
    EXPECT_EQ(rowTexts(), (QStringList{"A", "B", "C"}));

    library->setPinned(id("B"), true);
    pages->reload(true);
    // Pinning B makes two parts: B moves into the Pinned block and the remaining sheets get a
    // Sheets heading.
    EXPECT_EQ(rowTexts(), (QStringList{"Pinned", "B", "#Sheets", "A", "C"}));

    library->setPinned(id("B"), false);
    addFolder(QStringLiteral("F"), {QStringLiteral("B")});
    addFolder(QStringLiteral("G"), {}, true);
    pages->reload(true);
    // Expanded F lists its member B right under it; collapsed G shows no member rows, and A and C
    // stay loose under Sheets.
    EXPECT_EQ(rowTexts(), (QStringList{"#Folders", "-F", "B", "+G", "#Sheets", "A", "C"}));

    // Every sheet in a folder: folder rows only, no section.
    library->place(id("A"), id("G"));
    library->place(id("C"), id("G"));
    pages->reload(true);
    EXPECT_EQ(rowTexts(), (QStringList{"-F", "B", "+G"}));
}

TEST_F(RowModelTest, PinnedMembersStayOutOfTheirFolder) {
    addSheet(QStringLiteral("B"));
    addFolder(QStringLiteral("F"), {QStringLiteral("A"), QStringLiteral("B")});
    library->setPinned(id("A"), true);
    library->setPinned(id("B"), true);
    library->select(id("A"));
    makeDrawer();
    // Pinned sheets are listed only in the Pinned block, so F, though it holds both, shows no
    // member rows under it.
    EXPECT_EQ(rowTexts(), (QStringList{"Pinned", "A", "B", "#Folders", "-F"}));
    // Row 4 is -F; groupCount gives 0 there because both of its members are pinned.
    EXPECT_EQ(pages->groupCount(4), 0);
}

TEST_F(RowModelTest, CollapsedFolderHidingTheOpenSheetIsTallAndUnselected) {
    addSheet(QStringLiteral("B"));
    addFolder(QStringLiteral("F"), {QStringLiteral("A")}, true);
    library->select(id("A"));
    makeDrawer();
    // A is the open sheet but lies inside collapsed F, so no sheet row stands for it.
    ASSERT_EQ(rowTexts(), (QStringList{"#Folders", "+F", "#Sheets", "B"}));
    // The collapsed folder row hiding the open sheet is 50 high, against 26 once it is expanded
    // below; the Folders heading is 40 and a sheet row 30.
    EXPECT_EQ(pages->heightOfRow(1), 50);
    EXPECT_EQ(pages->heightOfRow(0), 40);
    EXPECT_EQ(pages->heightOfRow(3), 30);
    // A row number past the end still gets the sheet height of 30.
    EXPECT_EQ(pages->heightOfRow(99), 30);
    // With the open sheet out of view nothing is selected, hence -1.
    EXPECT_EQ(pages->selectedRow(), -1);
    EXPECT_EQ(pages->groupCount(1), 1);
    // The folder row's spoken label ends by naming the open sheet it hides.
    EXPECT_TRUE(pages->accessibilityLabel(1).endsWith(QStringLiteral("contains the open sheet A")));

    // Expanding F through the controller reveals A at row 2, which becomes the selected row, and
    // F's row drops to the ordinary 26.
    pages->toggleGroup(id("F"));
    EXPECT_EQ(rowTexts(), (QStringList{"#Folders", "-F", "A", "#Sheets", "B"}));
    EXPECT_EQ(pages->heightOfRow(1), 26);
    EXPECT_EQ(pages->selectedRow(), 2);

    // Pinned, the open sheet shows in the pinned block and the folder stays short.
    library->setCollapsed(id("F"), true);
    library->setPinned(id("A"), true);
    pages->reload(true);
    EXPECT_EQ(rowTexts(), (QStringList{"Pinned", "A", "#Folders", "+F", "#Sheets", "B"}));
    // Row 3 is +F, collapsed again, yet only 26 high, since the open sheet already has its own row
    // at 1.
    EXPECT_EQ(pages->heightOfRow(3), 26);
    EXPECT_EQ(pages->selectedRow(), 1);
    // The Pinned heading at row 0 measures 24, while the Folders heading at row 0 earlier measured
    // 40.
    EXPECT_EQ(pages->heightOfRow(0), 24);
}

// To assistive technology the drawer is a list of its rows: each named by its label, a folder's row
// expandable and expanded or collapsed as the folder is, the open sheet's row selected and current.
TEST_F(RowModelTest, RowsAreListItemsAndFolderRowsTellWhetherTheyAreExpanded) {
    showCollapsedFolderHoldingTheOpenSheet();
    ASSERT_EQ(rowTexts(), (QStringList{"#Folders", "+F", "#Sheets", "B"}));
    // The accessible list comes from the drawer's table widget, and its children follow the rows
    // one for one: four rows, four children.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(pages->table());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Drawer"));
    ASSERT_EQ(list->childCount(), 4);

    QAccessibleInterface* folder = list->child(1);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->role(), QAccessible::ListItem);
    EXPECT_EQ(folder->text(QAccessible::Name), pages->accessibilityLabel(1));
    EXPECT_TRUE(folder->state().expandable);
    EXPECT_FALSE(folder->state().expanded);
    EXPECT_TRUE(folder->state().collapsed);
    EXPECT_EQ(folder->parent(), list);
    EXPECT_EQ(list->indexOfChild(folder), 1);
    EXPECT_EQ(list->child(1), folder); // one object per row
    // Hit-testing the centre of the folder's on-screen rect finds the same object that the index
    // gave.
    const QRect shown = folder->rect();
    EXPECT_EQ(list->childAt(shown.center().x(), shown.center().y()), folder);

    QAccessibleInterface* sheet = list->child(3);
    EXPECT_EQ(sheet->text(QAccessible::Name), QStringLiteral("B"));
    // Sheet B is selectable but not expandable, unlike the folder row.
    EXPECT_FALSE(sheet->state().expandable);
    EXPECT_TRUE(sheet->state().selectable);
    EXPECT_FALSE(list->child(0)->state().expandable); // a heading
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), QStringLiteral("Folders"));

    pages->toggleGroup(id("F"));
    ASSERT_EQ(rowTexts(), (QStringList{"#Folders", "-F", "A", "#Sheets", "B"}));
    // Expanding F adds A's row, so the list now has five children, and the folder object fetched
    // earlier reports the new state.
    ASSERT_EQ(list->childCount(), 5);
    EXPECT_TRUE(folder->state().expandable);
    EXPECT_TRUE(folder->state().expanded);
    EXPECT_FALSE(folder->state().collapsed);
    // Folded or not is said by the state alone; a sheet inside says where it lies.
    EXPECT_EQ(folder->text(QAccessible::Name), QStringLiteral("F folder, 1 sheet"));
    QAccessibleInterface* open = list->child(2);
    EXPECT_EQ(open->text(QAccessible::Name), QStringLiteral("A"));
    EXPECT_EQ(open->text(QAccessible::Description), QStringLiteral("In the folder F"));
    // Loose sheet B at row 4 lies in no folder, so its description is empty.
    EXPECT_TRUE(list->child(4)->text(QAccessible::Description).isEmpty());
    EXPECT_TRUE(open->state().selected);
    // Current, but focused only while the list has the keys.
    EXPECT_EQ(pages->table()->currentIndex().row(), 2);
    EXPECT_FALSE(open->state().focused);

    // The row's action selects it, as a click does: its sheet opens.
    QAccessibleInterface* b = list->child(4);
    EXPECT_EQ(b->text(QAccessible::Name), QStringLiteral("B"));
    // B is at row 4; its toggle action selects row 4 just as a click would, so the list reports
    // that child selected.
    ASSERT_TRUE(b->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    b->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(pages->selectedRow(), 4);
    EXPECT_TRUE(list->child(4)->state().selected);

    // A folder's action folds or unfolds it, as a click does; it is never selected.
    ASSERT_TRUE(
        folder->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    // Folding F removes A's row at 2, so B moves from row 4 to row 3 and stays the selected row.
    folder->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(rowTexts(), (QStringList{"#Folders", "+F", "#Sheets", "B"}));
    EXPECT_TRUE(folder->state().collapsed);
    EXPECT_EQ(pages->selectedRow(), 3);
}

TEST_F(RowModelTest, SearchMatchesNamesAndTextIgnoringCaseAndAccents) {
    addSheet(QStringLiteral("Budget"));
    addSheet(QStringLiteral("Trip"));
    addSheet(QStringLiteral("Notes"));
    addFolder(QStringLiteral("F"), {QStringLiteral("Trip"), QStringLiteral("Notes")}, true);
    // Only Trip's file gets text, so the query below can match Trip only through its contents, not
    // its name.
    writeSheet(QStringLiteral("Trip"), "Caf\xC3\xA9 au lait 4 EUR\n");
    library->select(id("A"));
    makeDrawer();

    // Surrounding spaces are trimmed from the query, and capitals still match the sheet's text.
    pages->setSearchText(QStringLiteral("  CAFE "));
    EXPECT_EQ(pages->query(), QStringLiteral("CAFE"));
    // While searching, headings are dropped and F shows as expanded with only its matching member,
    // though it is stored collapsed.
    EXPECT_EQ(rowTexts(), (QStringList{"-F", "Trip"}));
    EXPECT_TRUE(library->groups().first().collapsed); // the stored flag is untouched
    // groupCount on row 0 counts only the one matching sheet of F's two.
    EXPECT_EQ(pages->groupCount(0), 1);
    EXPECT_FALSE(pages->noMatchesLabel()->isVisibleTo(pages->view()));

    // The lower-case prefix matches the name Budget; nothing in F matches, so its row goes too.
    pages->setSearchText(QStringLiteral("budg"));
    EXPECT_EQ(rowTexts(), (QStringList{"Budget"}));

    // With no row left, the no-matches label shows over the view.
    pages->setSearchText(QStringLiteral("nothing like it"));
    EXPECT_TRUE(rowTexts().isEmpty());
    EXPECT_TRUE(pages->noMatchesLabel()->isVisibleTo(pages->view()));

    // Clearing the search brings back the headings and F collapsed, hiding Trip and Notes again.
    pages->setSearchText(QString());
    EXPECT_FALSE(pages->noMatchesLabel()->isVisibleTo(pages->view()));
    EXPECT_EQ(rowTexts(), (QStringList{"#Folders", "+F", "#Sheets", "A", "Budget"}));
}

TEST_F(RowModelTest, SearchSeesTheOpenSheetsUnsavedText) {
    addSheet(QStringLiteral("B"));
    library->select(id("A"));
    makeDrawer();
    // A's text is changed in the notebook without a flush, so the search has to read the unsaved
    // text rather than the file.
    controller->notes()->textDidChange(QStringLiteral("zebra crossing"));
    pages->setSearchText(QStringLiteral("zebra"));
    EXPECT_EQ(rowTexts(), (QStringList{"A"}));
}

TEST_F(RowModelTest, FoldersOffListsEverySheetFlatAndFollowsThePreference) {
    addSheet(QStringLiteral("B"));
    addSheet(QStringLiteral("C"));
    addFolder(QStringLiteral("F"), {QStringLiteral("B")});
    library->setPinned(id("C"), true);
    library->select(id("A"));
    makeDrawer();
    // With folders on, the add-folder button shows; the search field's width is kept to compare
    // once the button hides.
    EXPECT_FALSE(pages->addGroupButton()->isHidden());
    const int wide = pages->searchField()->width();

    setFoldersOff(true);
    // With folders off, F is ignored and B joins the loose sheets, but the Pinned block stays.
    EXPECT_EQ(rowTexts(), (QStringList{"Pinned", "C", "#Sheets", "A", "B"}));
    EXPECT_TRUE(pages->addGroupButton()->isHidden());
    // Hiding the add-folder button widens the search field by exactly 26 pixels.
    EXPECT_EQ(pages->searchField()->width(), wide + 26);
    // Row 4 is B, now listed flat and so not indented.
    EXPECT_FALSE(pages->isIndented(*pages->rows()[4].page()));

    setFoldersOff(false);
    // Turning folders back on restores F with B under it, indented, at row 4.
    EXPECT_EQ(rowTexts(), (QStringList{"Pinned", "C", "#Folders", "-F", "B", "#Sheets", "A"}));
    EXPECT_TRUE(pages->isIndented(*pages->rows()[4].page()));
}

TEST_F(RowModelTest, LayoutFollowsTheHeaderTop) {
    makeDrawer();
    // makeDrawer sized the view 200 by 600; the search field starts at y 40 and moves up to 36
    // once the title bar height is 0.
    EXPECT_EQ(pages->searchField()->y(), 40);
    pages->setTitlebarHeight(0);
    EXPECT_EQ(pages->searchField()->y(), 36);
    EXPECT_EQ(pages->searchField()->x(), 12);
    // The add button ends 10 pixels short of the view's right edge at 200, and the table ends 10
    // pixels above the bottom at 600.
    EXPECT_EQ(pages->addButton()->geometry().right() + 1, 200 - 10);
    EXPECT_EQ(pages->addButton()->size(), QSize(24, 22));
    EXPECT_EQ(pages->table()->x(), 6);
    EXPECT_EQ(pages->table()->geometry().bottom() + 1, 600 - 10);
}

TEST_F(RowModelTest, DragShowsAnEmptyPinnedHeadingOnlyWithoutSearch) {
    addSheet(QStringLiteral("B"));
    library->select(id("A"));
    makeDrawer();
    // Dragging row 0 with nothing pinned shows an empty Pinned heading, which brings a Sheets
    // heading as two parts now show; ending the drag removes both.
    pages->beginRowDrag({0});
    EXPECT_EQ(rowTexts(), (QStringList{"Pinned", "#Sheets", "A", "B"}));
    pages->endRowDrag();
    EXPECT_EQ(rowTexts(), (QStringList{"A", "B"}));

    pages->setSearchText(QStringLiteral("A"));
    // Under a search no drag starts, so the rows keep only the match.
    pages->beginRowDrag({0});
    EXPECT_FALSE(pages->sheetDragInProgress());
    EXPECT_EQ(rowTexts(), (QStringList{"A"}));
}

// The notebook may take the drawer's view down while the controller lives on: the controller lets go of
// it then and later news from the preferences or the library touches nothing that went.
TEST_F(RowModelTest, ControllerOutlivingItsViewLetsGoOfIt) {
    addSheet(QStringLiteral("B"));
    makeDrawer();
    // The view is reparented into a host whose destruction deletes it, while the controller stays
    // alive.
    auto host = std::make_unique<QWidget>();
    pages->view()->setParent(host.get());
    host.reset();
    // The controller reports null for the view and its child widgets instead of keeping pointers
    // to deleted ones.
    EXPECT_EQ(pages->view(), nullptr);
    EXPECT_EQ(pages->table(), nullptr);
    EXPECT_EQ(pages->searchField(), nullptr);

    // A preference change and a library save notification after the view is gone still rebuild the
    // rows; with folders off they are just A and B.
    setFoldersOff(true);
    ASSERT_TRUE(library->onSaveState);
    library->onSaveState();
    EXPECT_EQ(rowTexts(), (QStringList{"A", "B"}));
    pages.reset();
}

} // namespace
