#pragma once

// What the built-in file chooser shows of a folder, and which names it saves under.

#include "app/common/file_chooser.h"

#include <QList>
#include <QString>

#include <optional>

namespace ov {

struct FolderEntry {
  QString name;
  QString path;
  bool isFolder = false;
  bool operator==(const FolderEntry&) const = default;
};

// The folders, then the files that `filter` lets through (every file without one), of `folder`;
// each group by name, letter case ignored. Hidden entries (a leading dot) are left out. A folder
// that cannot be read lists nothing.
QList<FolderEntry> listFolder(const QString& folder, const std::optional<FileFilter>& filter);
// The folder above `folder`; none at the root.
std::optional<QString> parentFolder(const QString& folder);
// Where a file named `name` in `folder` is saved; none for a name that is empty, "." or "..",
// or holds a slash or a NUL (it would leave the folder or name no file).
std::optional<QString> saveTarget(const QString& folder, const QString& name);
// The folder a chooser opens at: `wanted` when it is a folder, else the nearest existing folder
// above it, else the home folder.
QString startFolder(const QString& wanted);

}  // namespace ov
