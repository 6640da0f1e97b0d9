/*
 * Provides two integer stores: one in a hash in memory, and one backed by QSettings that syncs
 * after each write and again on destruction. Before each write, the settings store creates its
 * file if it is missing.
 */
#include "ui/storage/IntStore.h"

#include "core/values/DataFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace VexilUI {

std::optional<qint64> MemoryIntStore::intForKey(const QString& key) const {
    auto it = values.constFind(key);
    // A key that was never set gives nullopt rather than 0.
    if (it == values.constEnd()) return std::nullopt;
    return *it;
}

void MemoryIntStore::set(qint64 value, const QString& key) {
    values.insert(key, value);
}

SettingsIntStore::SettingsIntStore()
    : m_settings(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                             QStringLiteral("Vexil"), QStringLiteral("Vexil"))) {}

SettingsIntStore::SettingsIntStore(const QString& iniPath)
    : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {}

SettingsIntStore::~SettingsIntStore() {
    // Any buffered write reaches disk when the store goes away.
    if (m_settings) m_settings->sync();
}

std::optional<qint64> SettingsIntStore::intForKey(const QString& key) const {
    if (!m_settings->contains(key)) return std::nullopt;
    bool ok = false;
    const qint64 v = m_settings->value(key).toLongLong(&ok);
    return ok ? v : 0;
}

void SettingsIntStore::makePrivate(const QSettings& settings) {
    const QFileInfo file(settings.fileName());
    // An existing file is left as it is, and so is any symlink, even a dangling one.
    if (file.exists() || file.isSymLink()) return;
    if (VexilCore::DataFile::makeFolders(QFile::encodeName(file.absolutePath()))) return;
    VexilCore::DataFile::createNew(file.absoluteFilePath(), {});
}

void SettingsIntStore::set(qint64 value, const QString& key) {
    // This runs on every write, but it only creates something while the file is still missing.
    makePrivate(*m_settings);
    m_settings->setValue(key, value);
    // QSettings writes lazily; writes are rare, so make each one durable at once.
    m_settings->sync();
}

void SettingsIntStore::sync() {
    m_settings->sync();
}

} // namespace VexilUI
