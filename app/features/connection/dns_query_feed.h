#pragma once

// The DNS segment's feed over the app state's query list (oldest first). Frozen, new lists wait;
// paused, queries the app state dropped stay in front of its list, 3000 in all.

#include "app/features/connection/record_feed.h"
#include "app/models/common/dns_query.h"

namespace ov {

class DnsQueryFeed final : public RecordFeed<DnsQuery> {
 public:
  static constexpr qsizetype kPausedLimit = 3000;
  DnsQueryFeed();
  void offer(const QList<DnsQuery>& list);
  bool hasPending() const { return _pending.has_value(); }

 protected:
  void onRelease() override;

 private:
  std::optional<QList<DnsQuery>> _pending;
};

}  // namespace ov
