#include "ui/shell/HugePages.h"

#include "ui/storage/PageLibrary.h"

#include <QFile>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VEXIL_OWN_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VEXIL_OWN_ALLOCATOR 1
#endif

namespace VexilUI::HugePages {

namespace {

constexpr char kHugePagesSetting[] = "glibc.malloc.hugetlb";

} // namespace

std::optional<QByteArray> tunablesWithHugePages(const QByteArray& users) {
    for (const QByteArray& setting : users.split(':'))
        if (setting.startsWith(QByteArray(kHugePagesSetting) + '=')) return std::nullopt;
    const QByteArray ours = QByteArray(kHugePagesSetting) + "=1";
    return users.isEmpty() ? ours : users + ':' + ours;
}

bool libraryHoldsALongSheet(const QString& dataDirectory) {
    const QFileInfoList sheets = PageLibrary::sheetFilesIn(dataDirectory);
    return std::any_of(sheets.cbegin(), sheets.cend(),
                       [](const QFileInfo& sheet) { return sheet.size() >= kSheetBytes; });
}

bool kernelOffersHugePages() {
    QFile mode(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    if (!mode.open(QIODevice::ReadOnly)) return false;
    const QByteArray chosen = mode.readAll();
    return chosen.contains("[always]") || chosen.contains("[madvise]");
}

void restartForLongSheets(char** argv, const QString& dataDirectory) {
#ifdef VEXIL_OWN_ALLOCATOR
    // The sanitizers bring allocators of their own, which glibc's settings do not reach.
    (void)argv;
    (void)dataDirectory;
#else
    // Once only: a program restarted here carries the user's variable until it is put back.
    if (std::getenv(kUsersTunables)) return;
    const QByteArray users = qgetenv(kTunables);
    const std::optional<QByteArray> tunables = tunablesWithHugePages(users);
    if (!tunables || !kernelOffersHugePages() || !libraryHoldsALongSheet(dataDirectory)) return;
    // The file this process runs, by its own name, so that the process keeps its name; not when it has
    // been replaced or removed since it started.
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return;
    self[length] = '\0';
    if (std::strstr(self, " (deleted)")) return;
    if (::setenv(kUsersTunables, users.constData(), 1) != 0) return;
    if (::setenv(kTunables, tunables->constData(), 1) == 0) ::execv(self, argv);
    // Not restarted: this run goes on as it is.
    restoreUsersTunables();
#endif
}

void restoreUsersTunables() {
    const char* users = std::getenv(kUsersTunables);
    if (!users) return;
    if (*users)
        ::setenv(kTunables, users, 1);
    else
        ::unsetenv(kTunables);
    ::unsetenv(kUsersTunables);
}

} // namespace VexilUI::HugePages
