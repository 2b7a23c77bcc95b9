/*
 * Chooses the node to look up for a service and merges its check with that node's probe entry, an
 * address in the check taking precedence.
 */
#include "app/features/dashboard/service_status_row.h"

namespace ov {

std::optional<QString> serviceRowNodeOf(const std::optional<ServiceCheck>& check) {
  if (!check || check->ip) return std::nullopt;
  return check->node();
}

ServiceRowLine serviceRowLineOf(const std::optional<ServiceCheck>& check, const std::optional<ProbeEntry<IpInfo>>& nodeEntry) {
  ServiceRowLine line;
  if (check) line.node = check->node();
  const std::optional<IpInfo> nodeInfo = nodeEntry ? nodeEntry->value : std::nullopt;
  if (check && check->ip) {
    line.address = check->ip;
    line.country = check->region;
  } else {
    if (nodeInfo) line.address = nodeInfo->ip;
    // The check's region stands in when the node gave no country code.
    if (nodeInfo && !nodeInfo->countryCode.isEmpty()) line.country = nodeInfo->countryCode;
    else if (check) line.country = check->region;
  }
  // A value already obtained ends the loading state, whatever the phase.
  line.loading = nodeEntry && nodeEntry->phase != ProbePhase::failed && !nodeEntry->value;
  return line;
}

}  // namespace ov
