#include "platform/core/lib/outbound/chain.h"

#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "platform/core/lib/outbound/outbound.h"
#include "platform/core/lib/outbound/kind.h"
#include "platform/core/lib/outbound/transport/layers.h"

namespace ovplat::core {

namespace asio = boost::asio;

bool chainable(const ProxyDef& p, std::string* reason) {
  if (!dialable(p, reason)) return false;
  if (findKind(p.type)->openHop) return true;  // a dialable proxy's kind is known
  if (reason) *reason = "proxy " + p.name + " (" + p.type + ") is not spoken as a later hop of a chain";
  return false;
}

namespace {

// One later hop over the stream of those before it.
asio::awaitable<void> openHop(StreamStack& stack, const ProxyDef& p, const std::string& host, uint16_t port) {
  std::string reason;
  if (!chainable(p, &reason)) throw DialError(reason, DialCause::other);
  try {
    co_await findKind(p.type)->openHop(stack, p, host, port);
  } catch (const boost::system::system_error& e) {
    throw DialError(p.type + " upstream " + p.name + ": " + e.code().message(), causeOf(e.code(), DialCause::handshake));
  } catch (const std::invalid_argument& e) {
    throw DialError(p.type + " upstream " + p.name + ": " + e.what());
  }
}

}  // namespace

asio::awaitable<std::unique_ptr<Stream>> dialChain(asio::ip::tcp::socket& socket, const std::vector<ProxyDef>& hops,
                                                   const std::string& host, uint16_t port) {
  if (hops.empty()) co_return co_await dial(socket, nullptr, host, port);
  if (hops.size() == 1) co_return co_await dial(socket, &hops.front(), host, port);
  std::string reason;
  for (size_t i = 1; i < hops.size(); ++i)
    if (!chainable(hops[i], &reason)) throw DialError(reason, DialCause::other);
  auto stack = std::make_unique<StreamStack>();
  auto first = co_await dial(socket, &hops[0], hops[1].server, hops[1].port);
  if (first) stack->push(std::move(first));
  else stack->push(std::make_unique<SocketStream>(socket));
  for (size_t i = 1; i < hops.size(); ++i) {
    const bool last = i + 1 == hops.size();
    co_await openHop(*stack, hops[i], last ? host : hops[i + 1].server, last ? port : hops[i + 1].port);
  }
  co_return stack;
}

void checkChains(const Config& c) {
  // Most configurations chain nothing: nothing to walk.
  const bool dialers = std::any_of(c.proxies.begin(), c.proxies.end(), [](const ProxyDef& p) { return !p.dialerProxy.empty(); });
  const bool relays = std::any_of(c.groups.begin(), c.groups.end(), [](const GroupDef& g) { return g.type == "relay"; });
  if (!dialers && !relays) return;
  // Links: a proxy to its dialer-proxy, a group to its members. A loop that takes at least one
  // dialer-proxy or relay link is a chain through itself.
  std::map<std::string, std::vector<std::pair<std::string, bool>>> links;  // to, whether a chain link
  std::set<std::string> names = {"DIRECT", "REJECT", "REJECT-DROP"};
  for (const auto& p : c.proxies) {
    names.insert(p.name);
    if (!p.dialerProxy.empty()) links[p.name].push_back({p.dialerProxy, true});
  }
  for (const auto& g : c.groups) {
    names.insert(g.name);
    for (const auto& m : g.proxies) links[g.name].push_back({m, g.type == "relay"});
  }
  for (const auto& p : c.proxies)
    if (!p.dialerProxy.empty() && !names.count(p.dialerProxy))
      throw ConfigError("proxy \"" + p.name + "\" names unknown dialer-proxy \"" + p.dialerProxy + "\"");
  std::map<std::string, int> state;  // 1 on the path, 2 done
  std::vector<std::pair<std::string, bool>> path;
  std::function<void(const std::string&)> visit = [&](const std::string& name) {
    state[name] = 1;
    for (const auto& [to, chain] : links[name]) {
      path.push_back({name, chain});
      if (state[to] == 1) {
        size_t from = 0;
        while (path[from].first != to) ++from;
        bool chained = false;
        std::string text;
        for (size_t i = from; i < path.size(); ++i) {
          chained = chained || path[i].second;
          text += path[i].first + " -> ";
        }
        if (chained) throw ConfigError("proxy chain loops: " + text + to);
      } else if (state[to] == 0) {
        visit(to);
      }
      path.pop_back();
    }
    state[name] = 2;
  };
  // In the order written, so the loop is named from its first member in the file.
  for (const auto& p : c.proxies)
    if (state[p.name] == 0) visit(p.name);
  for (const auto& g : c.groups)
    if (state[g.name] == 0) visit(g.name);
}

}  // namespace ovplat::core
