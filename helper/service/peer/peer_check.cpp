#include "helper/service/peer/peer_check.h"

namespace ovhelper {

PeerCheck::PeerCheck(std::string ownerSid, ovplat::PeerAccountLookup& lookup, HelperLog& log, const CoreOperations* core)
    : _ownerSid(std::move(ownerSid)), _lookup(lookup), _log(log), _core(core) {}

bool PeerCheck::fromManagedCore(const ovplat::Ipv4Endpoint& client, const ovplat::Ipv4Endpoint& server) {
  if (!_core || !_core->managesCore()) return false;
  auto inode = _lookup.clientSocketInode(client, server);
  if (inode && !_core->coreHoldsSocket(*inode)) return false;
  if (!_refusedCoreOnce.exchange(true)) _log.appendLogLine("Helper refused a connection from the Core it runs");
  return true;
}

bool PeerCheck::sameAccount(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

bool PeerCheck::admit(const ovplat::Ipv4Endpoint& client, const ovplat::Ipv4Endpoint& server) {
  auto account = _lookup.accountSidOfPeer(client, server);
  if (account && sameAccount(account.value(), _ownerSid)) return !fromManagedCore(client, server);
  refuse();
  return false;
}

std::vector<bool> PeerCheck::admit(const std::vector<ovplat::PeerAccountLookup::Connection>& connections) {
  std::vector<bool> admitted;
  admitted.reserve(connections.size());
  const auto accounts = _lookup.accountSidsOfPeers(connections);
  for (std::size_t i = 0; i < accounts.size(); ++i) {
    const bool same = accounts[i] && sameAccount(accounts[i].value(), _ownerSid);
    if (!same) refuse();
    admitted.push_back(same && !fromManagedCore(connections[i].client, connections[i].server));
  }
  return admitted;
}

void PeerCheck::refuse() {
  if (!_refusedOnce.exchange(true)) {
    _log.appendLogLine("Helper refused a connection from an account other than its owner");
  }
}

}  // namespace ovhelper
