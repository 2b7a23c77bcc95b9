#pragma once

// Traffic usage and expiry of a subscription, as its server reports them in the
// "subscription-userinfo" response header.

#include <QString>
#include <optional>

#include "app/common/datetime.h"
#include "app/common/record.h"

namespace ov {

struct SubscriptionInfo {
  qint64 upload = 0;    // bytes in the period
  qint64 download = 0;  // bytes in the period
  qint64 total = 0;     // allowance in bytes; 0 or less: none known
  qint64 expire = 0;    // seconds since the Unix epoch; 0 or less: none

  OV_RECORD(SubscriptionInfo, field("upload", &SubscriptionInfo::upload),
            field("download", &SubscriptionInfo::download),
            field("total", &SubscriptionInfo::total), field("expire", &SubscriptionInfo::expire))

  // Reads a "subscription-userinfo" value such as "upload=1; download=2; total=3; expire=4".
  // Never fails: an absent header gives four zeros; pieces without "=", values that are no
  // number (integer, "0x" hexadecimal, or a finite decimal that is truncated) and other keys are
  // skipped; a key given twice takes the later value; keys match without case.
  static SubscriptionInfo formHString(const std::optional<QString>& header);

  // (upload + download) / total clamped to 0..1; nothing while no allowance is known.
  std::optional<double> usage() const;
  // The local time of `expire`; nothing when there is none.
  std::optional<DateTime> expireDate() const;
};

}  // namespace ov
