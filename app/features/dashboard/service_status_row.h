#pragma once

// A row of the service status sheet: which proxy node it asks the outbound-IP probe about when
// the check named no address, and what its address line shows.

#include <QString>

#include <optional>

#include "app/models/common/ip_info.h"
#include "app/providers/probes/routed_probe.h"
#include "app/providers/service_status.h"

namespace ov {

// The node whose address the row watches: the check's first chain when the check has no address.
std::optional<QString> serviceRowNodeOf(const std::optional<ServiceCheck>& check);

struct ServiceRowLine {
  std::optional<QString> address;
  std::optional<QString> country;
  bool loading = false;  // the node's address is being looked up
  std::optional<QString> node;
  // Nothing at all to show: the dash.
  bool empty() const { return !address && !country && !node && !loading; }
  friend bool operator==(const ServiceRowLine&, const ServiceRowLine&) = default;
};

// From the check and, when the row watches a node, that node's probe entry.
ServiceRowLine serviceRowLineOf(const std::optional<ServiceCheck>& check, const std::optional<ProbeEntry<IpInfo>>& nodeEntry);

}  // namespace ov
