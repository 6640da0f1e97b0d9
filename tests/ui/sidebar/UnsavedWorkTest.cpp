// Work that is not on disk shows wherever the user is: a sheet list that could not be written, another
// sheet whose text could not be written, a sheet that could not go to the Trash.
#include "SidebarFixture.h"

#include "ui/common/Controls.h"
#include "ui/storage/PageIndex.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <functional>

using VexilUI::NoteStore;
using VexilUI::PageIndex::decode;

namespace {

// The status text expected whenever a folder stands where a file should be written.
const QString kBlocked = QStringLiteral("Not saved: Not a regular file (a folder)");

class UnsavedWorkTest : public SidebarFixture {
protected:
    QString label() const { return controller->saveLabel()->text(); }
    // Gives the spoken label of the named sheet's row, or a marker text when the sheet has no row,
    // so a failing expectation shows which.
    QString rowLabel(const QString& name) const {
        const auto row = pages->rowOfPage(id(name));
        return row ? pages->accessibilityLabel(*row) : QStringLiteral("<no row>");
    }
    // The sheet-list index lives in pages.json in the scratch directory.
    QString indexPath() const { return dir.filePath(QStringLiteral("pages.json")); }
    // A folder in the place of the file refuses every write, for root as for anyone.
    void block(const QString& path) {
        QFile::remove(path);
        ASSERT_TRUE(QDir().mkpath(path));
    }
    void unblock(const QString& path) { ASSERT_TRUE(QDir(path).removeRecursively()); }
    // Decodes the index as it is on disk, or gives nullopt when the file cannot be opened.
    std::optional<VexilUI::Index> indexOnDisk() const {
        QFile f(indexPath());
        if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
        return decode(f.readAll());
    }
};

} // namespace

// Each case blocks the index file, makes one sheet-list change, and checks that the status and the
// concerned row say not saved; then it unblocks the file and waits for the retry to land.
TEST_F(UnsavedWorkTest, SheetListChangeThatCannotBeWrittenIsNotSavedUntilItIs) {
    addSheet(QStringLiteral("B"));
    addSheet(QStringLiteral("C"));
    library->select(id("A"));
    makeDrawer();
    ASSERT_EQ(label(), QStringLiteral("Saved"));

    // what names the case in the failure trace; onDisk checks that the decoded index holds the
    // change.
    struct Case {
        const char* what;
        std::function<QString()> change; // makes the change; the name of the sheet it concerns, if any
        std::function<bool(const VexilUI::Index&)> onDisk;
    };
    const auto named = [](const VexilUI::Index& index, const QString& name) {
        return std::any_of(index.pages.cbegin(), index.pages.cend(),
                           [&](const VexilUI::Page& p) { return p.name == name; });
    };
    // Cases run in order on one library, so each starts where the last ended: A, B and C plus the
    // new sheet, with B then renamed Groceries.
    const Case cases[] = {
        {"new sheet",
         [&] {
             // newPage selects the sheet it makes, so the selected sheet's name is the row to
             // check.
             pages->newPage();
             return library->selected()->name;
         },
         [&](const VexilUI::Index& index) { return index.pages.size() == 4; }},
        {"rename",
         [&] {
             library->rename(id("B"), QStringLiteral("Groceries"));
             return QStringLiteral("Groceries");
         },
         [&](const VexilUI::Index& index) { return named(index, QStringLiteral("Groceries")); }},
        {"pin",
         [&] {
             // Pins the selected sheet; the previous iteration ended by selecting A, hence A is
             // the name returned.
             pages->togglePinSelected(nullptr);
             return QStringLiteral("A");
         },
         [&](const VexilUI::Index& index) { return index.pages.first().pinned; }},
        {"delete",
         [&] {
             // Selecting C and reloading makes it the drawer's selection before the delete; C then
             // has no row, so the empty name skips the row-label checks.
             library->select(id("C"));
             pages->reload(true);
             pages->deleteSelected(nullptr);
             return QString();
         },
         [&](const VexilUI::Index& index) { return !named(index, QStringLiteral("C")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        block(indexPath());
        const QString concerned = c.change();
        // Rows are rebuilt before their labels are read.
        pages->reload(false);
        EXPECT_EQ(label(), kBlocked);
        if (!concerned.isEmpty()) {
            EXPECT_TRUE(rowLabel(concerned).endsWith(QStringLiteral(", not saved")))
                << rowLabel(concerned).toStdString();
        }
        // Still said after a switch to a sheet whose text is safe.
        pages->table()->selectionModel()->select(pages->model()->index(*pages->rowOfPage(id("A"))),
                                                 QItemSelectionModel::ClearAndSelect);
        // Switching to A, whose own text is on disk, must not clear the failure of the sheet list.
        EXPECT_EQ(label(), kBlocked);

        // Tried again on its own once it can be written.
        unblock(indexPath());
        // Polls the label for up to 10 seconds and prints it if the wait runs out.
        EXPECT_TRUE(QTest::qWaitFor([&] { return label() == QStringLiteral("Saved"); }, 10000))
            << label().toStdString();
        const auto index = indexOnDisk();
        ASSERT_TRUE(index);
        // The decoded file has to hold the change itself, not only the label.
        EXPECT_TRUE(c.onDisk(*index));
        if (!concerned.isEmpty()) {
            // Once written, the row loses its not-saved suffix.
            EXPECT_FALSE(rowLabel(concerned).endsWith(QStringLiteral(", not saved")));
        }
    }
}

TEST_F(UnsavedWorkTest, AnotherSheetThatIsNotSavedShowsOnEverySheetAndInTheDrawer) {
    addSheet(QStringLiteral("B"));
    library->select(id("A"));
    makeDrawer();
    const QString sheetA = library->sheetPath(id("A"));
    // A folder in the place of A's sheet file makes the flush of the typed text fail.
    block(sheetA);
    controller->notes()->textDidChange(QStringLiteral("rent 1450"));
    controller->notes()->flush();
    ASSERT_EQ(label(), kBlocked);

    // Selecting B's row in the table switches the notebook to B.
    pages->table()->selectionModel()->select(pages->model()->index(*pages->rowOfPage(id("B"))),
                                             QItemSelectionModel::ClearAndSelect);
    // The notebook now edits B's store, so the status concerns a sheet other than the one shown.
    ASSERT_EQ(controller->notes(), library->store(id("B")));
    // The status names the other sheet in curly quotes, with the failure reason in parentheses.
    EXPECT_EQ(label(), QStringLiteral("Not saved: \u201CA\u201D (Not a regular file (a folder))"));
    EXPECT_TRUE(rowLabel(QStringLiteral("A")).endsWith(QStringLiteral(", not saved")));
    EXPECT_FALSE(rowLabel(QStringLiteral("B")).contains(QStringLiteral("not saved")));
    // Typing in B does not hide A either.
    controller->notes()->textDidChange(QStringLiteral("food 420"));
    EXPECT_EQ(label(), QStringLiteral("Not saved: \u201CA\u201D (Not a regular file (a folder))"));

    // Once A's retry gets through, all is well again.
    unblock(sheetA);
    EXPECT_TRUE(QTest::qWaitFor([&] { return label() == QStringLiteral("Saved"); }, 10000))
        << label().toStdString();
    // A's text reaches disk through the retry, with no new flush called here.
    EXPECT_EQ(library->text(id("A")), QStringLiteral("rent 1450"));
    EXPECT_FALSE(rowLabel(QStringLiteral("A")).contains(QStringLiteral("not saved")));
}

TEST_F(UnsavedWorkTest, SheetThatCannotGoToTheTrashStaysAndTheStatusSaysWhy) {
    addSheet(QStringLiteral("B"));
    library->select(id("A"));
    makeDrawer();
    // B gets content on disk so the test can show that a failed discard keeps it.
    writeSheet(QStringLiteral("B"), "keep me");
    // Every discard now fails with this message, which the status is expected to repeat.
    library->discard = [](const QString&) {
        return std::optional<QString>(QStringLiteral("No space left on device"));
    };
    library->select(id("B"));
    pages->reload(true);
    pages->deleteSelected(nullptr);
    // The failed delete leaves B in the library with its text, and the status carries the
    // discard's message after a fixed prefix.
    EXPECT_EQ(libraryOrder(), (QStringList{"A", "B"}));
    EXPECT_EQ(library->text(id("B")), QStringLiteral("keep me"));
    EXPECT_EQ(label(), QStringLiteral("Not moved to the Trash: No space left on device"));
}
