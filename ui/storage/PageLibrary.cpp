#include "ui/storage/PageLibrary.h"

#include "core/values/DataFile.h"
#include "ui/storage/Trash.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace VexilUI {

namespace DataFile = VexilCore::DataFile;

namespace {

constexpr int kMaxNameLength = 60;

// The first count user-perceived characters, so a cut never splits a surrogate pair or a base letter
// from its combining marks.
QString firstGraphemes(const QString& s, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype pos = 0;
    for (int i = 0; i < count; ++i) {
        pos = finder.toNextBoundary();
        if (pos < 0) return s;
    }
    return s.left(pos);
}

bool existsOrLink(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Unsaved text left by a run that had to end while a sheet could not be saved: "recovery-", the sheet's
// id, an optional "-" and number, ".txt".
const QString kRecoveryPrefix = QStringLiteral("recovery-");

std::optional<QString> recoveredSheetId(const QString& fileName) {
    if (!fileName.startsWith(kRecoveryPrefix) || !fileName.endsWith(QStringLiteral(".txt")))
        return std::nullopt;
    const QString id = fileName.mid(kRecoveryPrefix.size(), 36);
    const QString rest = fileName.mid(kRecoveryPrefix.size() + 36).chopped(4);
    if (!PageIndex::isSheetId(id)) return std::nullopt;
    if (rest.isEmpty()) return id;
    bool number = false;
    rest.mid(1).toInt(&number);
    if (!rest.startsWith(u'-') || !number) return std::nullopt;
    return id;
}

const QString kNotSaved = QStringLiteral("Not saved: ");
// Beside a recovery file: the sheet's name, when the index could not be told it.
const QString kNameSuffix = QStringLiteral(".name");

} // namespace

const QList<PageLibrary::Color>& PageLibrary::colors() {
    static const QList<Color> table = {
        {QStringLiteral("None"), std::nullopt},
        {QStringLiteral("Lime"), QStringLiteral("DFFF57")},
        {QStringLiteral("Red"), QStringLiteral("FF6B6B")},
        {QStringLiteral("Orange"), QStringLiteral("FFA94D")},
        {QStringLiteral("Yellow"), QStringLiteral("FFD43B")},
        {QStringLiteral("Green"), QStringLiteral("69DB7C")},
        {QStringLiteral("Teal"), QStringLiteral("38D9A9")},
        {QStringLiteral("Blue"), QStringLiteral("4DABF7")},
        {QStringLiteral("Purple"), QStringLiteral("B197FC")},
        {QStringLiteral("Pink"), QStringLiteral("F783AC")},
        {QStringLiteral("Grey"), QStringLiteral("ADB5BD")},
    };
    return table;
}

double PageLibrary::currentTime() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

PageLibrary::PageLibrary(const QString& directory, std::optional<double> now,
                         const QString& spareRecoveryFolder)
    : discard(&PageLibrary::moveToTrash), m_dir(directory), m_spareFolder(spareRecoveryFolder) {
    // An index that could not be written is tried again, so the sheets' names are not left behind.
    m_indexRetry.setSingleShot(true);
    m_indexRetry.setInterval(NoteStore::kRetryMs);
    QObject::connect(&m_indexRetry, &QTimer::timeout, &m_indexRetry, [this] {
        if (m_indexError) save();
    });

    // Temporary files of writes that a kill or a crash cut short, before anything here is read or written.
    DataFile::removeLeftovers(m_dir);
    DataFile::removeLeftovers(QDir(m_dir).filePath(QStringLiteral("pages")));
    if (spareUsable(false)) DataFile::removeLeftovers(m_spareFolder);

    const double stamp = now.value_or(currentTime());
    const QString path = indexPath();
    const DataFile::ReadResult file = DataFile::read(path, DataFile::kMaxIndexBytes);
    if (file.kind == DataFile::ReadResult::Missing) {
        startAfresh(stamp, std::nullopt);
    } else if (auto index = file.ok() ? PageIndex::decode(file.bytes) : std::nullopt;
               index && !index->pages.isEmpty()) {
        m_savedIndex = *index;
        m_pageList = std::move(index->pages);
        m_groupList = index->groups.value_or(QList<Group>());
        // Names are held to the length a rename allows, whoever wrote the file.
        for (Page& p : m_pageList) {
            p.name = firstGraphemes(p.name, kMaxNameLength);
            if (p.group && groupIndex(*p.group) < 0) p.group.reset();
        }
        for (Group& g : m_groupList)
            g.name = firstGraphemes(g.name, kMaxNameLength);
        m_selectedId =
            index->selected && pageIndex(*index->selected) >= 0 ? *index->selected : m_pageList.first().id;
        if (adoptUnlistedSheets(stamp)) save();
    } else {
        // Never overwrite an index that could not be used (nor follow a link or wait on a pipe in its
        // place): keep it beside the new one, and say where.
        const std::optional<QString> aside = DataFile::moveAside(path, stamp);
        if (!aside) m_indexLocked = true;
        QString notice = QStringLiteral("The list of sheets could not be read");
        if (!file.ok()) notice += QStringLiteral(" (") + file.error + u')';
        m_indexNotice =
            notice + (aside ? QStringLiteral("; the old file is kept as ") + QDir::toNativeSeparators(*aside)
                            : QStringLiteral("; it is left as it is"));
        startAfresh(stamp, file.ok() ? std::optional<QByteArray>(file.bytes) : std::nullopt);
    }
    adoptRecoveryFiles(m_dir, stamp);
    if (spareUsable(false)) adoptRecoveryFiles(m_spareFolder, stamp);
}

PageLibrary::~PageLibrary() {
    // A store may outlive the library in someone else's hands; it must not call back into it.
    for (const auto& s : std::as_const(m_stores))
        s->onSaveState = nullptr;
}

QString PageLibrary::indexPath() const {
    return QDir(m_dir).filePath(QStringLiteral("pages.json"));
}

QString PageLibrary::sheetPath(const QString& id) const {
    return QDir(m_dir).filePath(QStringLiteral("pages/") + id + QStringLiteral(".txt"));
}

QFileInfoList PageLibrary::sheetFilesIn(const QString& directory) {
    const QDir pagesDir(QDir(directory).filePath(QStringLiteral("pages")));
    QFileInfoList entries = pagesDir.entryInfoList(
        {QStringLiteral("*.txt")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::CaseSensitive);
    entries.removeIf([](const QFileInfo& info) {
        const QString name = info.fileName();
        return !name.endsWith(QStringLiteral(".txt")) || !PageIndex::isSheetId(name.chopped(4));
    });
    return entries;
}

QList<std::pair<QString, double>> PageLibrary::sheetFilesOnDisk() const {
    QList<std::pair<QString, double>> files;
    for (const QFileInfo& info : sheetFilesIn(m_dir)) {
        const QDateTime modified = info.lastModified();
        files.append({info.fileName().chopped(4),
                      modified.isValid() ? double(modified.toMSecsSinceEpoch()) / 1000.0 : 0.0});
    }
    // Newest first, as sheets made in the app are listed; ties by id so the order is stable.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    return files;
}

void PageLibrary::startAfresh(double now, const std::optional<QByteArray>& damagedIndex) {
    m_pageList.clear();
    m_groupList.clear();
    // What can still be read of a damaged index is kept: its folders, and its sheets in its order with
    // their names, colours, folders and pins.
    const Index salvaged = damagedIndex ? PageIndex::salvage(*damagedIndex) : Index{};
    m_groupList = salvaged.groups.value_or(QList<Group>());
    for (qsizetype i = 0; i < m_groupList.size(); ++i) {
        Group& g = m_groupList[i];
        g.name = firstGraphemes(g.name.trimmed(), kMaxNameLength);
        if (g.name.isEmpty()) g.name = QStringLiteral("Folder %1").arg(i + 1);
    }
    // Sheet files the index does not name are adopted too, never orphaned.
    const auto files = sheetFilesOnDisk();
    QHash<QString, double> modified;
    for (const auto& [id, time] : files)
        modified.insert(id, time);
    int recovered = 0;
    const auto adopt = [&](Page p) {
        p.name = firstGraphemes(p.name.trimmed(), kMaxNameLength);
        if (p.name.isEmpty()) p.name = leftName(p.id);
        if (p.name.isEmpty()) p.name = QStringLiteral("Recovered %1").arg(++recovered);
        if (p.group && groupIndex(*p.group) < 0) p.group.reset();
        if (p.created <= 0) p.created = modified.value(p.id) > 0 ? modified.value(p.id) : now;
        m_pageList.append(p);
    };
    for (const Page& p : salvaged.pages)
        adopt(p);
    for (const auto& [id, time] : files) {
        if (pageIndex(id) < 0) adopt(Page{id, {}, std::nullopt, 0, std::nullopt, false});
    }
    if (m_pageList.isEmpty()) {
        // The old single sheet is imported only into a library that has nothing yet.
        const QString legacy =
            readUtf8File(QDir(m_dir).filePath(QStringLiteral("note.txt"))).value_or(QString());
        Page p;
        p.id = PageIndex::newId();
        p.name = QStringLiteral("Sheet 1");
        p.created = now;
        m_pageList.append(p);
        DataFile::makeFolders(QFile::encodeName(QDir(m_dir).filePath(QStringLiteral("pages"))));
        // Text that cannot be written yet waits in the sheet's store, shown and saved like any edit:
        // the old note is never read again once the index exists.
        if (!legacy.isEmpty() && DataFile::write(sheetPath(p.id), legacy.toUtf8()))
            store(p.id)->textDidChange(legacy);
    }
    m_selectedId =
        salvaged.selected && pageIndex(*salvaged.selected) >= 0 ? *salvaged.selected : m_pageList.first().id;
    save();
}

bool PageLibrary::spareUsable(bool make) const {
    if (m_spareFolder.isEmpty()) return false;
    if (make) return !DataFile::privateFolder(m_spareFolder);
    // Never through a link: the folder itself must be a real one.
    const QFileInfo info(m_spareFolder);
    return info.isDir() && !info.isSymLink();
}

QString PageLibrary::leftName(const QString& id) {
    // A sheet made while the index could not be written may have left its name behind.
    for (const QString& folder : {m_dir, m_spareFolder}) {
        if (folder.isEmpty() || (folder == m_spareFolder && !spareUsable(false))) continue;
        const QString note = QDir(folder).filePath(kRecoveryPrefix + id + kNameSuffix);
        const QString name =
            firstGraphemes(readUtf8File(note).value_or(QString()).simplified(), kMaxNameLength);
        if (name.isEmpty()) continue;
        m_nameNotes.append(note);
        return name;
    }
    return QString();
}

bool PageLibrary::adoptUnlistedSheets(double now) {
    bool adopted = false;
    for (const auto& [id, modified] : sheetFilesOnDisk()) {
        if (pageIndex(id) >= 0) continue;
        Page p;
        p.id = id;
        p.name = leftName(id);
        if (p.name.isEmpty()) p.name = freeName(QStringLiteral("Recovered %1"), 1);
        p.created = modified > 0 ? modified : now;
        m_pageList.append(p);
        adopted = true;
    }
    return adopted;
}

void PageLibrary::adoptRecoveryFiles(const QString& from, double now) {
    const QDir folder(from);
    const QStringList files =
        folder.entryList({kRecoveryPrefix + u'*'}, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QString& name : files) {
        const auto original = recoveredSheetId(name);
        if (!original) continue;
        const auto text = readUtf8File(folder.filePath(name));
        if (!text) continue; // left for a later start
        const qsizetype from = pageIndex(*original);
        // A sheet whose entry never reached the index left its name beside its text.
        const QString nameFile = folder.filePath(name.chopped(4) + kNameSuffix);
        const QString keptName = readUtf8File(nameFile).value_or(QString()).simplified();
        const QString suffix = QStringLiteral(" (recovered)");
        Page p;
        p.id = PageIndex::newId();
        p.name = firstGraphemes(!keptName.isEmpty() ? keptName
                                : from >= 0         ? m_pageList[from].name
                                                    : QStringLiteral("Sheet"),
                                kMaxNameLength - int(suffix.size())) +
                 suffix;
        p.created = now;
        if (from >= 0) p.group = m_pageList[from].group;
        if (DataFile::write(sheetPath(p.id), text->toUtf8())) continue;
        qsizetype at = 0;
        while (at < m_pageList.size() && m_pageList[at].group != p.group)
            ++at;
        m_pageList.insert(at == m_pageList.size() ? 0 : at, p);
        if (save()) {
            QFile::remove(folder.filePath(name));
            QFile::remove(nameFile);
        } else {
            // Listed nowhere, the copy would come back as an unnamed sheet beside the recovery file.
            m_pageList.removeAt(pageIndex(p.id));
            QFile::remove(sheetPath(p.id));
        }
    }
}

QList<PageLibrary::RecoveryWrite> PageLibrary::writeRecoveryFiles() {
    // A name no earlier recovery file in the folder has.
    const auto freePath = [](const QString& folder, const QString& id) {
        const QString base = QDir(folder).filePath(kRecoveryPrefix + id);
        QString path = base + QStringLiteral(".txt");
        for (int n = 2; existsOrLink(path); ++n)
            path = base + u'-' + QString::number(n) + QStringLiteral(".txt");
        return path;
    };
    QList<RecoveryWrite> out;
    for (const Unsaved& u : unsaved()) {
        if (!u.textUnsaved) {
            // The text is on disk and the next start lists its file again; a sheet the index on disk
            // does not know at all leaves its name for it.
            const bool unknown =
                !m_savedIndex || std::none_of(m_savedIndex->pages.cbegin(), m_savedIndex->pages.cend(),
                                              [&](const Page& p) { return p.id == u.id; });
            if (!unknown) continue;
            const QString note = kRecoveryPrefix + u.id + kNameSuffix;
            const auto refused = DataFile::write(QDir(m_dir).filePath(note), u.name.toUtf8());
            if (refused && spareUsable(true))
                DataFile::write(QDir(m_spareFolder).filePath(note), u.name.toUtf8());
            continue;
        }
        const QByteArray bytes = u.store->pending()->toUtf8();
        RecoveryWrite written{u.name, freePath(m_dir, u.id), {}, false};
        if (const auto error = DataFile::write(written.path, bytes)) {
            written.error = *error;
            written.path.clear();
            std::optional<QString> spareError = QStringLiteral("No other place to keep it");
            if (!m_spareFolder.isEmpty()) {
                spareError = DataFile::privateFolder(m_spareFolder);
                if (!spareError) {
                    const QString path = freePath(m_spareFolder, u.id);
                    spareError = DataFile::write(path, bytes);
                    if (!spareError) {
                        written.path = path;
                        written.spare = true;
                    }
                }
            }
            if (spareError) written.error += QStringLiteral("; ") + *spareError;
        }
        if (!written.path.isEmpty()) {
            u.store->dropPending();
            // The index may not know the sheet, or not by this name: the name goes beside the text.
            const qsizetype i = pageIndex(u.id);
            if (i >= 0 && entryUnsaved(m_pageList[i]))
                DataFile::write(written.path.chopped(4) + kNameSuffix, u.name.toUtf8());
        }
        out.append(written);
    }
    return out;
}

bool PageLibrary::entryUnsaved(const Page& page) const {
    if (!m_indexError) return false;
    if (!m_savedIndex) return true;
    return std::none_of(m_savedIndex->pages.cbegin(), m_savedIndex->pages.cend(),
                        [&](const Page& p) { return p == page; });
}

QList<PageLibrary::Unsaved> PageLibrary::unsaved() const {
    QList<Unsaved> out;
    for (const Page& p : m_pageList) {
        const auto s = m_stores.value(p.id);
        if (s && s->pending())
            out.append({p.id, p.name, s, true, s->statusText()});
        else if (entryUnsaved(p))
            out.append({p.id, p.name, s, false, kNotSaved + *m_indexError});
    }
    return out;
}

QString PageLibrary::textOf(const Unsaved& sheet) const {
    if (sheet.store && sheet.store->pending()) return *sheet.store->pending();
    return text(sheet.id);
}

std::optional<QString> PageLibrary::unsavedReason(const QString& id) const {
    const qsizetype i = pageIndex(id);
    if (i < 0) return std::nullopt;
    const auto s = m_stores.value(id);
    if (s && s->pending() && s->status().kind == NoteStore::Status::Failed) return s->status().message;
    if (entryUnsaved(m_pageList[i])) return kNotSaved + *m_indexError;
    return std::nullopt;
}

std::optional<QString> PageLibrary::indexSaveError() const {
    if (!m_indexError) return std::nullopt;
    const bool onlySelection = m_savedIndex && m_savedIndex->pages == m_pageList &&
                               m_savedIndex->groups.value_or(QList<Group>()) == m_groupList;
    return onlySelection ? std::nullopt : m_indexError;
}

std::optional<QString> PageLibrary::unsavedElsewhere(const NoteStore* current) const {
    if (const auto error = indexSaveError()) return kNotSaved + *error;
    QStringList names;
    QString reason;
    for (const Page& p : m_pageList) {
        const auto s = m_stores.value(p.id);
        if (!s || s.get() == current || !s->pending() || s->status().kind != NoteStore::Status::Failed)
            continue;
        names.append(p.name);
        if (reason.isEmpty()) reason = s->status().message;
    }
    if (names.isEmpty()) return m_indexNotice;
    if (reason.startsWith(kNotSaved)) reason = reason.mid(kNotSaved.size());
    const QString which = names.size() == 1 ? QStringLiteral("\u201C%1\u201D").arg(names.first())
                                            : QStringLiteral("%1 other sheets").arg(names.size());
    return kNotSaved + which + QStringLiteral(" (") + reason + u')';
}

QString PageLibrary::freeName(const QString& pattern, qsizetype from) const {
    auto taken = [this](const QString& name) {
        return std::any_of(m_pageList.cbegin(), m_pageList.cend(),
                           [&](const Page& p) { return p.name == name; });
    };
    qsizetype n = from;
    while (taken(pattern.arg(n)))
        ++n;
    return pattern.arg(n);
}

std::optional<QString> PageLibrary::moveToTrash(const QString& path) {
    return Trash::moveToTrash(path);
}

std::shared_ptr<NoteStore> PageLibrary::store(const QString& id) {
    if (!PageIndex::isSheetId(id)) return nullptr;
    auto& slot = m_stores[id];
    if (!slot) {
        slot = std::make_shared<NoteStore>(sheetPath(id));
        watch(*slot);
    }
    return slot;
}

QString PageLibrary::text(const QString& id) const {
    if (!PageIndex::isSheetId(id)) return QString();
    return readUtf8File(sheetPath(id)).value_or(QString());
}

void PageLibrary::flushAll() {
    for (const auto& s : std::as_const(m_stores))
        s->flush();
    if (m_indexError) save();
}

void PageLibrary::watch(NoteStore& store) {
    store.onSaveState = [this] {
        if (onSaveState) onSaveState();
    };
}

void PageLibrary::setIndexError(const std::optional<QString>& error) {
    m_indexError = error;
    // Told when what counts as unsaved changes: a failed write of the open sheet's mark alone does not.
    const std::optional<QString> unsaved = indexSaveError();
    if (unsaved == m_toldIndexError) return;
    m_toldIndexError = unsaved;
    if (onSaveState) onSaveState();
}

bool PageLibrary::save() {
    if (m_indexLocked) {
        // Nothing will be written this run: every change of the list stays unsaved, and says so.
        setIndexError(QStringLiteral("The unreadable sheet list could not be moved aside"));
        return false;
    }
    DataFile::makeFolders(QFile::encodeName(QDir(m_dir).filePath(QStringLiteral("pages"))));
    const Index index{m_pageList, m_selectedId, m_groupList};
    const auto error = DataFile::write(indexPath(), PageIndex::encode(index));
    if (error) {
        m_indexRetry.start();
    } else {
        m_indexRetry.stop();
        m_savedIndex = index;
        // Names left for adopted sheets are kept until the index holds them.
        for (const QString& note : std::as_const(m_nameNotes))
            QFile::remove(note);
        m_nameNotes.clear();
    }
    setIndexError(error);
    return !error;
}

qsizetype PageLibrary::pageIndex(const QString& id) const {
    for (qsizetype i = 0; i < m_pageList.size(); ++i) {
        if (m_pageList[i].id == id) return i;
    }
    return -1;
}

qsizetype PageLibrary::groupIndex(const QString& id) const {
    for (qsizetype i = 0; i < m_groupList.size(); ++i) {
        if (m_groupList[i].id == id) return i;
    }
    return -1;
}

std::optional<PageLibrary::Page> PageLibrary::selected() const {
    if (!m_selectedId) return std::nullopt;
    const qsizetype i = pageIndex(*m_selectedId);
    if (i < 0) return std::nullopt;
    return m_pageList[i];
}

QList<PageLibrary::Page> PageLibrary::pinnedPages() const {
    QList<Page> out;
    for (const Page& p : m_pageList) {
        if (p.pinned) out.append(p);
    }
    return out;
}

QList<PageLibrary::Page> PageLibrary::pages(const std::optional<QString>& inGroup) const {
    QList<Page> out;
    for (const Page& p : m_pageList) {
        if (p.group == inGroup) out.append(p);
    }
    return out;
}

PageLibrary::Page PageLibrary::create(std::optional<double> now, bool joinOpenFolder) {
    Page p;
    p.id = PageIndex::newId();
    p.name = freeName(QStringLiteral("Sheet %1"), m_pageList.size() + 1);
    p.created = now.value_or(currentTime());
    if (joinOpenFolder) {
        if (const auto current = selected()) p.group = current->group;
    }
    qsizetype at = 0;
    for (qsizetype i = 0; i < m_pageList.size(); ++i) {
        if (m_pageList[i].group == p.group) {
            at = i;
            break;
        }
    }
    m_pageList.insert(at, p);
    m_selectedId = p.id;
    save();
    return p;
}

PageLibrary::Group PageLibrary::createGroup() {
    qsizetype n = m_groupList.size() + 1;
    auto nameTaken = [this](const QString& name) {
        return std::any_of(m_groupList.cbegin(), m_groupList.cend(),
                           [&](const Group& g) { return g.name == name; });
    };
    while (nameTaken(QStringLiteral("Folder %1").arg(n)))
        ++n;
    Group g;
    g.id = PageIndex::newId();
    g.name = QStringLiteral("Folder %1").arg(n);
    m_groupList.insert(0, g);
    save();
    return g;
}

void PageLibrary::rename(const QString& id, const QString& to) {
    const QString trimmed = to.trimmed();
    const qsizetype i = pageIndex(id);
    if (trimmed.isEmpty() || i < 0) return;
    const QString name = firstGraphemes(trimmed, kMaxNameLength);
    if (name == m_pageList[i].name) return;
    m_pageList[i].name = name;
    save();
}

void PageLibrary::renameGroup(const QString& id, const QString& to) {
    const QString trimmed = to.trimmed();
    const qsizetype i = groupIndex(id);
    if (trimmed.isEmpty() || i < 0) return;
    const QString name = firstGraphemes(trimmed, kMaxNameLength);
    if (name == m_groupList[i].name) return;
    m_groupList[i].name = name;
    save();
}

bool PageLibrary::deletePage(const QString& id) {
    const qsizetype i = pageIndex(id);
    m_deleteError.reset();
    if (m_pageList.size() < 2 || i < 0) return false;
    const std::shared_ptr<NoteStore> s = m_stores.value(id);
    if (s) s->flush();
    const QString path = sheetPath(id);
    // A file that could not be disposed of keeps its sheet: nothing is listed as gone that is not.
    if (existsOrLink(path) && discard) {
        if ((m_deleteError = discard(path))) return false;
    }
    if (s) {
        s->onSaveState = nullptr;
        m_stores.remove(id);
    }
    m_pageList.removeAt(i);
    if (m_selectedId == id) m_selectedId = m_pageList[std::min(i, m_pageList.size() - 1)].id;
    save();
    if (onSaveState) onSaveState(); // its unsaved text, if any, no longer counts
    return true;
}

void PageLibrary::setPinned(const QString& id, bool pinned, const std::optional<QString>& before) {
    const qsizetype i = pageIndex(id);
    if (i < 0) return;
    if (!pinned) {
        m_pageList[i].pinned = false;
        save();
        return;
    }
    Page p = m_pageList.takeAt(i);
    p.pinned = true;
    qsizetype at = -1;
    if (before) {
        const qsizetype j = pageIndex(*before);
        if (j >= 0 && m_pageList[j].pinned) at = j;
    }
    if (at < 0) {
        at = 0;
        for (qsizetype k = 0; k < m_pageList.size(); ++k) {
            if (m_pageList[k].pinned) at = k + 1;
        }
    }
    m_pageList.insert(at, p);
    save();
}

void PageLibrary::place(const QString& id, const std::optional<QString>& inGroup,
                        const std::optional<QString>& before) {
    const qsizetype i = pageIndex(id);
    if (i < 0 || (inGroup && groupIndex(*inGroup) < 0)) return;
    Page p = m_pageList.takeAt(i);
    p.group = inGroup;
    qsizetype at = before ? pageIndex(*before) : -1;
    if (at < 0) {
        // After the last sheet of the folder; at the end when the folder has no other sheet. A "before"
        // that names no sheet lands here too, so the sheet is always reinserted.
        at = m_pageList.size();
        for (qsizetype k = m_pageList.size() - 1; k >= 0; --k) {
            if (m_pageList[k].group == inGroup) {
                at = k + 1;
                break;
            }
        }
    }
    m_pageList.insert(at, p);
    save();
}

void PageLibrary::setCollapsed(const QString& groupId, bool collapsed) {
    const qsizetype i = groupIndex(groupId);
    if (i < 0) return;
    m_groupList[i].collapsed = collapsed;
    save();
}

void PageLibrary::ungroup(const QString& groupId) {
    const qsizetype i = groupIndex(groupId);
    if (i < 0) return;
    m_groupList.removeAt(i);
    for (Page& p : m_pageList) {
        if (p.group == groupId) p.group.reset();
    }
    save();
}

void PageLibrary::setColor(const QString& id, const std::optional<QString>& hex) {
    const qsizetype i = pageIndex(id);
    if (i < 0) return;
    m_pageList[i].color = hex;
    save();
}

void PageLibrary::select(const QString& id) {
    if (pageIndex(id) < 0) return;
    m_selectedId = id;
    save();
}

void PageLibrary::move(qsizetype from, qsizetype to) {
    if (from < 0 || from >= m_pageList.size()) return;
    Page p = m_pageList.takeAt(from);
    m_pageList.insert(std::clamp<qsizetype>(to, 0, m_pageList.size()), p);
    save();
}

void PageLibrary::moveGroup(qsizetype from, qsizetype to) {
    if (from < 0 || from >= m_groupList.size()) return;
    Group g = m_groupList.takeAt(from);
    m_groupList.insert(std::clamp<qsizetype>(to, 0, m_groupList.size()), g);
    save();
}

} // namespace VexilUI
