/*
 * Builds log lines from the core's JSON or the app's own text, stamping the time after the fields
 * are set.
 */
#include "app/models/common/log.h"

#include "app/common/datetime.h"

namespace ov {

Log Log::fromJson(const Json& json) {
  Log log = readRecordFields<Log>(json);
  log.dateTime = showFull(DateTime::now());
  return log;
}

Log Log::app(const QString& payload) {
  Log log;
  log.payload = payload;
  log.dateTime = showFull(DateTime::now());
  return log;
}

}  // namespace ov
