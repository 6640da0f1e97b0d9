/*
 * Builds one run's environment from a map of variable names to values. `live` settles the spare
 * recovery, runtime and data directories, then chooses between two setups. An isolated run
 * (VEXIL_DATA_DIR set) keeps preferences in memory and gets rate fetchers unless VEXIL_OFFLINE is
 * "1". An ordinary run uses the settings store and both fetchers. `OfflineFetcher` fails every
 * fetch at once.
 */
#include "ui/shell/AppEnvironment.h"

#include "core/fetch/RatesFetcher.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace VexilUI {

QString AppEnvironment::notesURL() const {
    return QDir(dataDirectory).filePath(QStringLiteral("note.txt"));
}

QString AppEnvironment::ratesURL() const {
    return QDir(dataDirectory).filePath(QStringLiteral("rates.json"));
}

QString AppEnvironment::defaultDataDirectory() {
    // The generic location is ~/.local/share; the per-application one would add the organisation name.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(base).filePath(QStringLiteral("Vexil"));
}

QHash<QString, QString> AppEnvironment::processEnvironment() {
    QHash<QString, QString> map;
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& key : env.keys())
        map.insert(key, env.value(key));
    return map;
}

QString AppEnvironment::stateDirectory(const QHash<QString, QString>& processEnv) {
    // A relative XDG_STATE_HOME is invalid and ignored, as the base directory convention says.
    const QString state = processEnv.value(QStringLiteral("XDG_STATE_HOME"));
    if (!state.isEmpty() && QDir::isAbsolutePath(state)) return QDir(state).filePath(QStringLiteral("Vexil"));
    const QString home = processEnv.value(QStringLiteral("HOME"));
    // An empty result leaves the run with no spare recovery directory. For example, with
    // XDG_STATE_HOME "state" and HOME "/home/u", the relative state path is skipped and the result
    // is "/home/u/.local/state/Vexil".
    if (home.isEmpty() || !QDir::isAbsolutePath(home)) return QString();
    return QDir(home).filePath(QStringLiteral(".local/state/Vexil"));
}

QString AppEnvironment::dataDirectoryOf(const QHash<QString, QString>& processEnv) {
    const QString dataDir = processEnv.value(QStringLiteral("VEXIL_DATA_DIR"));
    // Taken literally: no tilde expansion; a relative path counts from the current directory.
    return dataDir.isEmpty() ? defaultDataDirectory() : QFileInfo(dataDir).absoluteFilePath();
}

AppEnvironment AppEnvironment::live(const QHash<QString, QString>& processEnv) {
    AppEnvironment env;
    env.spareRecoveryDirectory = stateDirectory(processEnv);
    const QString runtime = processEnv.value(QStringLiteral("XDG_RUNTIME_DIR"));
    // An unset variable gives an empty string, which is not absolute, so runtimeDirectory stays
    // empty.
    if (QDir::isAbsolutePath(runtime)) env.runtimeDirectory = runtime;
    env.dataDirectory = dataDirectoryOf(processEnv);
    // Only a set data directory isolates the run; VEXIL_OFFLINE is read only here, so any value
    // but "1" keeps both fetchers.
    if (!processEnv.value(QStringLiteral("VEXIL_DATA_DIR")).isEmpty()) {
        const bool offline = processEnv.value(QStringLiteral("VEXIL_OFFLINE")) == QLatin1String("1");
        // The in-memory store keeps an isolated run's preferences away from the settings file.
        env.prefsStore = std::make_shared<MemoryIntStore>();
        if (!offline) {
            env.fetcher = VexilCore::URLSessionRatesFetcher::fiat();
            env.cryptoFetcher = VexilCore::URLSessionRatesFetcher::crypto();
        }
        env.isolated = true;
        return env;
    }
    env.prefsStore = std::make_shared<SettingsIntStore>();
    env.fetcher = VexilCore::URLSessionRatesFetcher::fiat();
    env.cryptoFetcher = VexilCore::URLSessionRatesFetcher::crypto();
    env.isolated = false;
    return env;
}

void OfflineFetcher::fetch(VexilCore::FetchCompletion completion) {
    // With no completion there is nobody to report the failure to.
    if (!completion) return;
    completion(VexilCore::FetchError{VexilCore::kVexilRatesDomain, 0, QStringLiteral("Offline mode")});
}

} // namespace VexilUI
