#pragma once

#include "ui/storage/NoteStore.h"
#include "ui/storage/PageIndex.h"

#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace VexilUI {

// The sheets and folders of one data directory: the index "pages.json", one text file per sheet in
// "pages/", and one NoteStore per sheet opened so far. Every operation that changes the index writes it
// at once; an index that cannot be written keeps the old file, counts as unsaved work and is tried again.
// Sheet files the index does not list, and unsaved text a previous run left in recovery files (in the data
// directory or the spare recovery folder), become sheets when it opens.
class PageLibrary {
public:
    using Page = VexilUI::Page;
    using Group = VexilUI::Group;
    using Index = VexilUI::Index;

    struct Color {
        QString name;
        std::optional<QString> hex;
    };
    // The label colours offered for sheets, "None" first.
    static const QList<Color>& colors();

    // Seconds since 1970 of the current time.
    static double currentTime();

    // Opens the library in directory, or starts it afresh; now (default: the current time) stamps a
    // sheet created by a fresh start. Afterwards there is at least one sheet and one is selected.
    // spareRecoveryFolder, when given, takes recovery files the data directory refuses and is searched
    // for them at the start.
    explicit PageLibrary(const QString& directory, std::optional<double> now = std::nullopt,
                         const QString& spareRecoveryFolder = QString());
    ~PageLibrary();
    PageLibrary(const PageLibrary&) = delete;
    PageLibrary& operator=(const PageLibrary&) = delete;

    const QString& directory() const { return m_dir; }
    // The file of a sheet: "pages/" + id + ".txt" in the directory.
    QString sheetPath(const QString& id) const;

    const QList<Page>& pages() const { return m_pageList; }
    const QList<Group>& groups() const { return m_groupList; }
    const std::optional<QString>& selectedID() const { return m_selectedId; }

    // How a deleted sheet's file is disposed of: nothing when it is gone, else why it stays. By default
    // it goes to the Trash; tests and the snapshot renderer supply their own.
    std::function<std::optional<QString>(const QString& path)> discard;
    // Moves a file to the desktop Trash. A failed move leaves the file where it is and says why.
    static std::optional<QString> moveToTrash(const QString& path);
    // The sheet files in a data directory's "pages" folder: plain files named by a sheet id, no links.
    static QFileInfoList sheetFilesIn(const QString& directory);

    // The sheet's store, made on first request and the same object on every later one. Null for an id
    // that is not a sheet id.
    std::shared_ptr<NoteStore> store(const QString& id);
    // The sheet's text read from its file; empty when the file is missing or unreadable.
    QString text(const QString& id) const;
    // Flushes every store, and the index when it still owes a write.
    void flushAll();
    // Writes the index; false when it could not (the old file then stays, and a write is tried again).
    bool save();
    // Why the last index write failed, while it has not succeeded since and the list on disk lacks more
    // than the open sheet's mark: a switch of sheets alone is no unsaved work.
    std::optional<QString> indexSaveError() const;
    // Told whenever a sheet's save state or the index's changes.
    std::function<void()> onSaveState;

    // The sheets whose work is not on disk, in library order: text that could not be written, or an
    // entry (new, renamed, pinned, moved…) missing from the index because it could not be written.
    struct Unsaved {
        QString id;
        QString name;
        std::shared_ptr<NoteStore> store; // null for a sheet never opened
        bool textUnsaved = false;         // else only its entry is unsaved
        QString reason;                   // "Not saved: " and why
    };
    QList<Unsaved> unsaved() const;
    // The sheet's unsaved text, or its text on disk when only its entry is unsaved.
    QString textOf(const Unsaved& sheet) const;
    // Why the sheet's work is not on disk ("Not saved: " and the reason); none when it is.
    std::optional<QString> unsavedReason(const QString& id) const;
    // What the status row says about the library besides the current store's own text: an index that
    // could not be written first, then the other sheets whose text could not be written, then an index
    // that could not be read at the start (and where it was kept). None when all is well.
    std::optional<QString> unsavedElsewhere(const NoteStore* current) const;

    // Where nothing can be asked (a termination signal, the session ending): writes each unsaved text to
    // "recovery-" + id + ".txt" in the data directory, or in the spare recovery folder when the data
    // directory refuses it; the next start makes it a sheet named after the original and " (recovered)".
    // A sheet the index does not know by its name leaves the name beside it, in the same name + ".name";
    // one whose text is on disk but whose entry is not leaves "recovery-" + id + ".name" alone, which the
    // next start gives its file.
    struct RecoveryWrite {
        QString name;
        QString path;  // where the text went; empty when it could not be written anywhere
        QString error; // why the data directory refused it, or why nothing took it
        bool spare = false;
    };
    QList<RecoveryWrite> writeRecoveryFiles();
    const QString& spareRecoveryFolder() const { return m_spareFolder; }

    std::optional<Page> selected() const;
    QList<Page> pinnedPages() const;
    // The sheets in a folder (none: the loose sheets), pinned or not, in library order.
    QList<Page> pages(const std::optional<QString>& inGroup) const;

    Page create(std::optional<double> now = std::nullopt, bool joinOpenFolder = false);
    Group createGroup();
    void rename(const QString& id, const QString& to);
    void renameGroup(const QString& id, const QString& to);
    // Deletes a sheet ("delete" in the library's vocabulary); false when it is the last sheet, unknown,
    // or its file could not be discarded (deleteError says why; the sheet then stays).
    bool deletePage(const QString& id);
    const std::optional<QString>& deleteError() const { return m_deleteError; }
    void setPinned(const QString& id, bool pinned, const std::optional<QString>& before = std::nullopt);
    void place(const QString& id, const std::optional<QString>& inGroup,
               const std::optional<QString>& before = std::nullopt);
    void setCollapsed(const QString& groupId, bool collapsed);
    void ungroup(const QString& groupId);
    void setColor(const QString& id, const std::optional<QString>& hex);
    void select(const QString& id);
    void move(qsizetype from, qsizetype to);
    void moveGroup(qsizetype from, qsizetype to);

    // False once an unreadable index could not be moved aside: the index is then never written, so the
    // old file survives for the rest of the run.
    bool indexWritable() const { return !m_indexLocked; }

private:
    QString indexPath() const;
    void startAfresh(double now, const std::optional<QByteArray>& damagedIndex);
    QList<std::pair<QString, double>> sheetFilesOnDisk() const;
    // Whether the spare recovery folder may be used: it exists (or, with make, could be made) as a real
    // folder of this user.
    bool spareUsable(bool make) const;
    // The name a sheet file's earlier run left for it, if any.
    QString leftName(const QString& id);
    bool adoptUnlistedSheets(double now);
    void adoptRecoveryFiles(const QString& folder, double now);
    void watch(NoteStore& store);
    void setIndexError(const std::optional<QString>& error);
    bool entryUnsaved(const Page& page) const;
    // pattern with the first number from "from" up that no sheet's name has.
    QString freeName(const QString& pattern, qsizetype from) const;
    qsizetype pageIndex(const QString& id) const;
    qsizetype groupIndex(const QString& id) const;

    QString m_dir;
    QList<Page> m_pageList;
    QList<Group> m_groupList;
    std::optional<QString> m_selectedId;
    QHash<QString, std::shared_ptr<NoteStore>> m_stores;
    bool m_indexLocked = false;
    std::optional<QString> m_indexError;
    std::optional<QString> m_toldIndexError; // the index's unsaved state as last told through onSaveState
    // The index as the file holds it; none while no index of this run is on disk.
    std::optional<Index> m_savedIndex;
    std::optional<QString> m_deleteError;
    QString m_spareFolder;
    QStringList m_nameNotes; // names left for sheets adopted at the start, removed once the index is saved
    QTimer m_indexRetry;
    // Said for the rest of the run when the index could not be read at the start.
    std::optional<QString> m_indexNotice;
};

} // namespace VexilUI
