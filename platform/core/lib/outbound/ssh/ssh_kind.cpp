// SSH upstreams: each connection a direct-tcpip channel on the proxy's one session
// (ssh_session.h), handed to the relay as one end of a socket pair. TCP only; no share link.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/local/connect_pair.hpp>

#include "platform/core/lib/outbound/kind.h"
#include "platform/core/lib/outbound/outbound.h"
#include "platform/core/lib/outbound/proxy_check.h"
#include "platform/core/lib/outbound/ssh/ssh_session.h"

namespace ovplat::core {

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using yaml_read::scalar;

// A text or a list of texts.
std::vector<std::string> texts(const YAML::Node& node, const std::string& what) {
  std::vector<std::string> out;
  if (node.IsSequence())
    for (const auto& item : node) out.push_back(scalar<std::string>(item, what));
  else if (node) out.push_back(scalar<std::string>(node, what));
  return out;
}

void readSsh(const yaml_read::Fields& field, ProxyDef& p) {
  if (p.port == 0) p.port = 22;
  if (field["private-key"]) p.privateKey = scalar<std::string>(field["private-key"], "proxy private-key");
  if (field["private-key-passphrase"])
    p.privateKeyPassphrase = scalar<std::string>(field["private-key-passphrase"], "proxy private-key-passphrase");
  p.hostKeys = texts(field["host-key"], "proxy host-key");
  p.hostKeyAlgorithms = texts(field["host-key-algorithms"], "proxy host-key-algorithms");
}

void checkSsh(const ProxyDef& p, const std::string& at) {
  needServer(p, at);
  if (p.password.empty() && p.privateKey.empty())
    throw ConfigError("proxy \"" + p.name + "\" needs a password or a private-key" + at);
  for (const auto& line : p.hostKeys)
    if (line.find(' ') == std::string::npos)
      throw ConfigError("proxy \"" + p.name + "\": a host-key is \"<algorithm> <base64>\", not \"" + line + "\"" + at);
}

std::string checkSshDefinition(const Json& p, const std::string& who) {
  if (definition::textOf(p, "password").empty() && definition::textOf(p, "private-key").empty())
    return who + " needs \"password\" or \"private-key\"";
  return {};
}

asio::awaitable<std::unique_ptr<Stream>> dialSsh(tcp::socket& socket, const ProxyDef& proxy, const std::string& host, uint16_t port) {
  const auto executor = socket.get_executor();
  const auto session = ssh::sessionFor(executor, proxy);
  asio::local::stream_protocol::socket ours(executor), theirs(executor);
  asio::local::connect_pair(ours, theirs);
  co_await session->open(host, port, std::move(ours));
  // The relay carries the connection's bytes over the pair's other end as over any socket.
  boost::system::error_code ec;
  socket.close(ec);
  const int fd = theirs.release(ec);
  if (!ec) socket.assign(tcp::v4(), fd, ec);
  if (ec) throw DialError(proxy.type + " upstream " + proxy.name + ": " + ec.message(), DialCause::other);
  co_return nullptr;
}

}  // namespace

extern const UpstreamKind kSshKind{
    .name = "ssh",
    .readKeys = readSsh,
    .checkEntry = checkSsh,
    .warning = [](const ProxyDef& p) {
      return p.hostKeys.empty() ? "proxy \"" + p.name + "\" lists no host-key: any server key is taken" : std::string();
    },
    .checkDefinition = checkSshDefinition,
    .dial = dialSsh,
    .connectsItself = true,
};

}  // namespace ovplat::core
