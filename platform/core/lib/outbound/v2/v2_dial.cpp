#include "platform/core/lib/outbound/v2/v2_dial.h"

#include <boost/asio/this_coro.hpp>

#include "platform/core/lib/outbound/outbound.h"
#include "platform/core/lib/outbound/proxy_check.h"
#include "platform/core/lib/outbound/transport/transports.h"

namespace ovplat::core {

namespace asio = boost::asio;

using yaml_read::at;
using yaml_read::scalar;

void readV2Fields(const yaml_read::Fields& field, ProxyDef& p) {
  if (field["uuid"]) p.uuid = scalar<std::string>(field["uuid"], "proxy uuid");
  if (field["alterId"]) p.alterId = scalar<int>(field["alterId"], "proxy alterId");
  if (field["flow"]) p.flow = scalar<std::string>(field["flow"], "proxy flow");
  if (field["network"]) p.network = scalar<std::string>(field["network"], "proxy network");
  if (field["packet-encoding"]) p.packetEncoding = scalar<std::string>(field["packet-encoding"], "proxy packet-encoding");
  if (field["global-padding"]) p.globalPadding = scalar<bool>(field["global-padding"], "proxy global-padding");
  if (field["authenticated-length"]) p.authenticatedLength = scalar<bool>(field["authenticated-length"], "proxy authenticated-length");
  if (field["xudp"] && scalar<bool>(field["xudp"], "proxy xudp") && p.packetEncoding.empty()) p.packetEncoding = "xudp";
  if (const YAML::Node ws = field["ws-opts"]; ws && !ws.IsNull()) {
    if (!ws.IsMap()) throw ConfigError("proxy \"" + p.name + "\": ws-opts must be a mapping" + at(ws));
    if (ws["path"]) p.wsPath = scalar<std::string>(ws["path"], "proxy ws-opts path");
    if (const YAML::Node headers = ws["headers"]; headers && !headers.IsNull()) {
      if (!headers.IsMap()) throw ConfigError("proxy \"" + p.name + "\": ws-opts headers must be a mapping" + at(headers));
      for (const auto& entry : headers)
        p.wsHeaders.emplace_back(scalar<std::string>(entry.first, "ws-opts header"), scalar<std::string>(entry.second, "ws-opts header"));
    }
    if (ws["max-early-data"]) p.wsMaxEarlyData = scalar<int64_t>(ws["max-early-data"], "proxy ws-opts max-early-data");
    if (p.wsMaxEarlyData < 0) throw ConfigError("proxy \"" + p.name + "\": max-early-data must not be negative" + at(ws["max-early-data"]));
    if (ws["v2ray-http-upgrade"]) p.wsHttpUpgrade = scalar<bool>(ws["v2ray-http-upgrade"], "proxy ws-opts v2ray-http-upgrade");
    if (ws["early-data-header-name"]) p.wsEarlyDataHeader = scalar<std::string>(ws["early-data-header-name"], "proxy ws-opts early-data-header-name");
  }
  if (const YAML::Node reality = field["reality-opts"]; reality && !reality.IsNull()) p.reality = true;
  if (const YAML::Node h2 = field["h2-opts"]; h2 && !h2.IsNull()) {
    if (!h2.IsMap()) throw ConfigError("proxy \"" + p.name + "\": h2-opts must be a mapping" + at(h2));
    if (h2["path"]) p.h2Path = scalar<std::string>(h2["path"], "proxy h2-opts path");
    if (const YAML::Node host = h2["host"]) {
      if (host.IsSequence())
        for (const auto& item : host) p.h2Hosts.push_back(scalar<std::string>(item, "proxy h2-opts host"));
      else if (!host.IsNull())
        p.h2Hosts.push_back(scalar<std::string>(host, "proxy h2-opts host"));
    }
  }
  if (const YAML::Node grpc = field["grpc-opts"]; grpc && !grpc.IsNull()) {
    if (!grpc.IsMap()) throw ConfigError("proxy \"" + p.name + "\": grpc-opts must be a mapping" + at(grpc));
    if (grpc["grpc-service-name"]) p.grpcServiceName = scalar<std::string>(grpc["grpc-service-name"], "proxy grpc-opts grpc-service-name");
    if (grpc["grpc-user-agent"]) p.grpcUserAgent = scalar<std::string>(grpc["grpc-user-agent"], "proxy grpc-opts grpc-user-agent");
  }
  if (p.server.empty() || p.port == 0) throw ConfigError("proxy \"" + p.name + "\" needs a server and a port");
}

std::string checkV2Definition(const Json& p, const std::string& who) {
  if (std::string missing = definition::needs(p, who, "uuid"); !missing.empty()) return missing;
  if (!definition::isUuid(definition::textOf(p, "uuid"))) return who + " has a malformed uuid";
  return {};
}

bool v2Dialable(const V2Protocol& protocol, const ProxyDef& p, std::string* reason) {
  auto no = [&](std::string why) {
    if (reason) *reason = std::move(why);
    return false;
  };
  const std::string of = " of proxy " + p.name;
  if (!parseUuid(p.uuid)) return no("uuid \"" + p.uuid + "\"" + of + " is not a UUID");
  if (std::string why = protocol.refusal(p, of); !why.empty()) return no(std::move(why));
  const Transport* network = findNetwork(p.network);
  if (!network) return no("network \"" + p.network + "\"" + of + " is not spoken");
  if (network->needsTls && !p.tls) return no("network " + p.network + of + " needs tls");
  if (p.reality) return no("reality-opts" + of + " (REALITY) are not spoken");
  if (std::string why = network->refusal ? network->refusal(p, of) : std::string(); !why.empty()) return no(std::move(why));
  return true;
}

asio::awaitable<void> openV2(StreamStack& stack, asio::ip::tcp::socket* socket, const V2Protocol& protocol, const ProxyDef& p,
                             uint8_t command, const std::string& host, uint16_t port) {
  std::string reason;
  if (!v2Dialable(protocol, p, &reason)) throw DialError(reason);
  const std::string serverName = p.sni.empty() ? p.server : p.sni;
  if (p.tls) co_await tlsTransport().open(stack, socket, p, serverName);
  if (const Transport& network = *findNetwork(p.network); network.open) co_await network.open(stack, socket, p, serverName);
  const Uuid id = *parseUuid(p.uuid);
  co_await protocol.start(stack, id, p, command, host, port);
}

}  // namespace ovplat::core
