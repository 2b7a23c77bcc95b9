#include "app/features/connection/dns_query_feed.h"

#include "app/common/iterable.h"
#include "app/models/record_filter.h"

namespace ov {

DnsQueryFeed::DnsQueryFeed() : RecordFeed<DnsQuery>([](const DnsQuery& q) { return searchFields(q); }) {}

void DnsQueryFeed::offer(const QList<DnsQuery>& list) {
  if (held()) {
    _pending = list;
    return;
  }
  _pending.reset();
  setItems(following() ? list : retainTrimmedHead(items(), list, kPausedLimit));
}

void DnsQueryFeed::onRelease() {
  if (_pending) {
    const QList<DnsQuery> pending = *_pending;
    offer(pending);
  }
}

}  // namespace ov
