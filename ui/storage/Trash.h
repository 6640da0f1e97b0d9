#pragma once

#include <QString>

#include <optional>

namespace VexilUI::Trash {

// Moves a file to the desktop Trash: the trash of the user's data home when the file is on that disk,
// else the trash at the top of the file's own disk. The record of where it came from is written and
// synced first; when that record or the move fails, the file stays where it was, nothing is left in the
// Trash, and the result is the reason. Nothing on success.
std::optional<QString> moveToTrash(const QString& path);

} // namespace VexilUI::Trash
