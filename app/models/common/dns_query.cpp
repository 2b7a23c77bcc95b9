/*
 * Checks a DNS record's required keys before reading its fields, and derives its outcome in a
 * fixed precedence: error text, then failing response code, then answers.
 */
#include "app/models/common/dns_query.h"

namespace ov {

DnsQuery DnsQuery::fromJson(const Json& json) {
  requireKeys(json, {"domain", "type", "time"});
  return readRecordFields<DnsQuery>(json);
}

bool DnsQuery::hasFailureRcode() const { return !rcode.isEmpty() && rcode != u"NOERROR"; }

bool DnsQuery::isFailed() const { return !error.isEmpty() || hasFailureRcode(); }

QString DnsQuery::summary() const {
  if (!error.isEmpty()) return error;
  if (hasFailureRcode()) return rcode;
  return answers.join(QStringLiteral(", "));
}

}  // namespace ov
