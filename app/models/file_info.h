#pragma once

// Size and modification time of a file, as the provider and script lists show them.

#include <QString>
#include <optional>

#include "app/common/datetime.h"
#include "app/common/record.h"
#include "app/models/common/date_time_field.h"

namespace ov {

struct FileInfo {
  qint64 size = 0;  // bytes
  std::optional<DateTime> lastModified;

  OV_RECORD(FileInfo, field("size", &FileInfo::size), field("lastModified", &FileInfo::lastModified))

  QString toText() const;
};

// The file's size and modification time (local time), or nothing when no file exists at the
// path. A time that cannot be read or lies before 1971 is left out.
std::optional<FileInfo> getFileInfo(const QString& path);

}  // namespace ov
