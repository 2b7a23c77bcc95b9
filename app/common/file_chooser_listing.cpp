/*
 * Lists a folder for the chooser and works out the paths around it. listFolder and startFolder
 * look at the disk, while parentFolder and saveTarget do not check that anything exists.
 * startFolder climbs with parentFolder until it meets an existing folder.
 */
#include "app/common/file_chooser_listing.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace ov {

QList<FolderEntry> listFolder(const QString& folder, const std::optional<FileFilter>& filter) {
  QList<FolderEntry> folders, files;
  const QDir dir(folder);
  for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::NoSort)) {
    if (info.fileName().startsWith(QLatin1Char('.'))) continue;
    if (info.isDir()) {
      folders.append({info.fileName(), info.absoluteFilePath(), true});
    } else if (!filter || filter->matches(info.fileName())) {
      files.append({info.fileName(), info.absoluteFilePath(), false});
    }
  }
  const auto byName = [](const FolderEntry& a, const FolderEntry& b) {
    const int c = a.name.compare(b.name, Qt::CaseInsensitive);
    // Names that differ only in case are ordered by exact comparison, so A.txt comes before a.txt
    // on each listing.
    return c != 0 ? c < 0 : a.name < b.name;
  };
  std::sort(folders.begin(), folders.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  return folders + files;
}

std::optional<QString> parentFolder(const QString& folder) {
  // By the path alone: the folder above a missing one is still its parent.
  const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
  if (clean == QLatin1String("/")) return std::nullopt;
  // The cleaned path has no trailing slash, so /home/u/ gives /home and not /home/u.
  return QFileInfo(clean).path();
}

std::optional<QString> saveTarget(const QString& folder, const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/')) ||
      name.contains(QChar(0)))
    return std::nullopt;
  return QDir(folder).filePath(name);
}

QString startFolder(const QString& wanted) {
  // An empty wish must not reach QDir, which would take it as the current directory.
  QString at = wanted.isEmpty() ? QString() : QDir::cleanPath(QDir(wanted).absolutePath());
  // With /home/u present but nothing below it, /home/u/gone/deep takes three passes and ends at
  // /home/u.
  while (!at.isEmpty()) {
    if (QFileInfo(at).isDir()) return at;
    const std::optional<QString> up = parentFolder(at);
    if (!up || *up == at) break;
    at = *up;
  }
  return QDir::homePath();
}

}  // namespace ov
