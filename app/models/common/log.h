#pragma once

#include <QString>

#include "app/common/record.h"
#include "app/enum/core_config.h"

namespace ov {

// One log line: from the core's log event, or made by the app for its own lines.
struct Log {
  LogLevel logLevel = LogLevel::info;
  QString payload;
  // The local time at which the app read or made the line, "YYYY-MM-DD HH:MM:SS". Never read
  // from the input.
  QString dateTime;

  OV_RECORD(Log, field("logLevel", "LogLevel", &Log::logLevel), field("payload", "Payload", &Log::payload),
            field("dateTime", "dateTime", &Log::dateTime, kWriteOnly))

  // Level by wire name (info when missing or null; an unknown name fails), payload, and the
  // present local time. Throws JsonReadError.
  static Log fromJson(const Json& json);
  // An app line at level info, stamped with the present local time.
  static Log app(const QString& payload);
};

}  // namespace ov
