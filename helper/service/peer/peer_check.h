#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "helper/service/hub/helper_log.h"
#include "platform/os/peer_account.h"

namespace ovhelper {

// Admits a connection only when the process on its client end runs under the owner's
// account. Every failure to find that out refuses the connection; the first refusal in the
// life of the check is logged, later ones are not.
class PeerCheck final {
public:
  PeerCheck(std::string ownerSid, ovplat::PeerAccountLookup& lookup, HelperLog& log);

  bool admit(const ovplat::Ipv4Endpoint& client, const ovplat::Ipv4Endpoint& server);
  // admit for many connections at once, in their order.
  std::vector<bool> admit(const std::vector<ovplat::PeerAccountLookup::Connection>& connections);
  // Refuses a connection whose ends could not even be read.
  void refuse();

  // Equal lengths, equal characters once ASCII letters are folded to lower case.
  static bool sameAccount(std::string_view a, std::string_view b);

private:
  std::string _ownerSid;
  ovplat::PeerAccountLookup& _lookup;
  HelperLog& _log;
  std::atomic<bool> _refusedOnce{false};
};

}  // namespace ovhelper
