#pragma once

// The "Timeline" tab's rail: one row per event of the connection (its DNS queries, rule, node,
// connection and status), with time labels when the core timed it; an open connection's status
// reads its running lifetime. Needs: a TrackerInfo; watches the DNS queries it names
// (dnsQueriesProvider, only the linked ones), its group (groupsProvider), the node's delay
// (delayProvider) and the active rule table (activeRulesProvider).

#include "app/models/common/tracker_info.h"
#include "toolkit/widgets/component.h"

namespace ov {

class TrackerTimeline final : public tk::StatefulWidget {
 public:
  explicit TrackerTimeline(TrackerInfo info, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), info(std::move(info)) {}
  TrackerInfo info;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov
