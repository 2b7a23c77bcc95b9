/*
 * Takes a regular file's size from Qt and its modification time from stat; a failed stat still
 * returns the size.
 */
#include "app/models/file_info.h"


#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace ov {

QString FileInfo::toText() const { return recordText(*this); }

std::optional<FileInfo> getFileInfo(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists() || !info.isFile()) return std::nullopt;
  FileInfo out;
  out.size = info.size();
  // stat gives the time to the nanosecond; dates keep microseconds.
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
    // Integer division drops the part below a microsecond: 5 s and 1999 ns give 5000001.
    const qint64 micros = qint64(st.st_mtim.tv_sec) * 1000000 + st.st_mtim.tv_nsec / 1000;
    const DateTime modified = DateTime::fromMicrosecondsSinceEpoch(micros);
    if (modified.year() >= 1971) out.lastModified = modified;
  }
  return out;
}

}  // namespace ov
