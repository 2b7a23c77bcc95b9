#pragma once

// A self-update download: one in progress, or a verified installer on disk waiting to be run.

#include <QString>
#include <QtGlobal>
#include <variant>

#include "app/common/record.h"

namespace ov {

struct UpdateDownloading {
  QString tag;  // the release's version tag
  qint64 received = 0;  // bytes
  qint64 total = 0;  // bytes; below 1 while the size is not known

  OV_RECORD(UpdateDownloading, field("tag", &UpdateDownloading::tag, kNoJson),
            field("received", &UpdateDownloading::received, kNoJson), field("total", &UpdateDownloading::total, kNoJson))
};

struct UpdateReady {
  QString tag;  // the release's version tag
  QString path;  // the verified installer

  OV_RECORD(UpdateReady, field("tag", &UpdateReady::tag, kNoJson), field("path", &UpdateReady::path, kNoJson))
};

using UpdateDownload = std::variant<UpdateDownloading, UpdateReady>;

}  // namespace ov
