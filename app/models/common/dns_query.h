#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "app/common/datetime.h"
#include "app/common/record.h"
#include "app/enum/core_event.h"
#include "app/models/common/date_time_field.h"
#include "app/models/common/json_fields.h"

namespace ov {

// One DNS resolution that the core made (its DNS event).
struct DnsQuery {
  std::optional<qint64> id;  // what TrackerInfo::dnsQueries refers to
  QString domain;
  QString type;  // the record type asked for
  std::optional<DnsQueryInitiator> initiator;  // none also for a name outside the five
  QString upstream;
  bool cached = false;
  QList<QString> answers;
  QString rcode;  // the response code's name, "NOERROR" on success
  QString error;
  qint64 delay = 0;  // milliseconds
  DateTime time;

  OV_RECORD(DnsQuery, field("id", &DnsQuery::id), field("domain", &DnsQuery::domain),
            field("type", &DnsQuery::type),
            field("initiator", "initiator", &DnsQuery::initiator, 0, &readEnumOrNone<DnsQueryInitiator>),
            field("upstream", &DnsQuery::upstream), field("cached", &DnsQuery::cached),
            field("answers", &DnsQuery::answers), field("rcode", &DnsQuery::rcode),
            field("error", &DnsQuery::error), field("delay", &DnsQuery::delay),
            field("time", &DnsQuery::time))

  // Throws JsonReadError: "domain", "type" or "time" missing or not texts, "time" not ISO 8601,
  // a present member of the wrong type. An unknown initiator never fails.
  static DnsQuery fromJson(const Json& json);

  // A response code other than exactly "NOERROR" (case-sensitive); the empty code is none.
  bool hasFailureRcode() const;
  bool isFailed() const;
  // The error, else the failing response code, else the answers joined by ", ".
  QString summary() const;
};

}  // namespace ov
