#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace VexilUI::HugePages {

// A library holding a sheet this long (its file, in bytes) starts with the allocator asking the
// kernel for huge pages. Taking in such a sheet, the editor's block tables run to hundreds of
// megabytes, walked at random on every line added: with 4 KB pages most of those steps miss the
// address cache and fault fresh pages one at a time, a second or more in all. Below it the gain is a
// few tenths of a second, against keys that measured some tenths of a millisecond dearer.
inline constexpr qint64 kSheetBytes = 8 << 20;

// glibc takes its allocator settings from this variable once, as a process starts.
inline constexpr char kTunables[] = "GLIBC_TUNABLES";
// Set only across the restart: the variable as the user had it ("" when unset), put back at once.
inline constexpr char kUsersTunables[] = "VEXIL_USERS_GLIBC_TUNABLES";

// The settings with huge pages asked for, after the user's own; none when the user's already say
// either way.
std::optional<QByteArray> tunablesWithHugePages(const QByteArray& users);

// Whether the data folder holds a sheet file of kSheetBytes or more.
bool libraryHoldsALongSheet(const QString& dataDirectory);

// Whether the kernel gives transparent huge pages to a process that asks (not "never").
bool kernelOffersHugePages();

// When the library holds a long sheet and huge pages are to be had, starts this program afresh, in
// place and with the same arguments, with the allocator asking for them; returns when that is not
// done or cannot be. Call before anything else starts: no thread, no window, no file open.
void restartForLongSheets(char** argv, const QString& dataDirectory);

// In the program so restarted, puts the variable back as the user had it, so that nothing it starts
// inherits the setting.
void restoreUsersTunables();

} // namespace VexilUI::HugePages
