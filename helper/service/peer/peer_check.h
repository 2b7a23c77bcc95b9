#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "helper/service/hub/helper_log.h"
#include "helper/service/hub/helper_routes.h"
#include "platform/os/peer_account.h"

namespace ovhelper {

// Admits a connection only when the process on its client end runs under the owner's
// account and is not the core the helper runs (which relays for whoever reaches its ports; a
// socket that cannot be traced while a core runs counts as the core's). Every failure to find
// that out refuses the connection; the first refusal of each kind in the life of the check is
// logged, later ones are not.
class PeerCheck final {
public:
  PeerCheck(std::string ownerSid, ovplat::PeerAccountLookup& lookup, HelperLog& log, const CoreOperations* core = nullptr);

  bool admit(const ovplat::Ipv4Endpoint& client, const ovplat::Ipv4Endpoint& server);
  // admit for many connections at once, in their order.
  std::vector<bool> admit(const std::vector<ovplat::PeerAccountLookup::Connection>& connections);
  // Refuses a connection whose ends could not even be read.
  void refuse();

  // Equal lengths, equal characters once ASCII letters are folded to lower case.
  static bool sameAccount(std::string_view a, std::string_view b);

private:
  bool fromManagedCore(const ovplat::Ipv4Endpoint& client, const ovplat::Ipv4Endpoint& server);

  std::string _ownerSid;
  ovplat::PeerAccountLookup& _lookup;
  HelperLog& _log;
  const CoreOperations* _core;
  std::atomic<bool> _refusedOnce{false};
  std::atomic<bool> _refusedCoreOnce{false};
};

}  // namespace ovhelper
