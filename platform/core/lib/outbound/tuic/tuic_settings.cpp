#include "platform/core/lib/outbound/tuic/tuic_settings.h"

#include "platform/core/lib/config/config.h"
#include "platform/core/lib/config/config_error.h"
#include "platform/core/lib/outbound/vmess/vmess.h"

namespace ovplat::core {

namespace {

using yaml_read::at;
using yaml_read::scalar;

std::chrono::milliseconds milliseconds(const yaml_read::Fields& f, const char* key, std::chrono::milliseconds otherwise,
                                       const std::string& proxy) {
  const YAML::Node node = f[key];
  if (!node) return otherwise;
  const int64_t ms = scalar<int64_t>(node, std::string("proxy ") + key);
  if (ms <= 0 || ms > kMaxTimeoutMs) throw ConfigError("proxy \"" + proxy + "\": " + key + " is out of range" + at(node));
  return std::chrono::milliseconds(ms);
}

}  // namespace

void readTuic(const yaml_read::Fields& f, ProxyDef& p) {
  auto s = std::make_shared<TuicSettings>();
  const std::string of = "proxy \"" + p.name + "\"";
  s->legacyToken = bool(f["token"]);
  if (!s->legacyToken) {
    if (!f["uuid"]) throw ConfigError(of + " needs \"uuid\"");
    if (!f["password"]) throw ConfigError(of + " needs \"password\"");
    p.uuid = scalar<std::string>(f["uuid"], "proxy uuid");
    const auto id = parseUuid(p.uuid);
    if (!id) throw ConfigError(of + ": uuid \"" + p.uuid + "\" is not a UUID" + at(f["uuid"]));
    s->uuid = *id;
  }
  if (const YAML::Node node = f["congestion-controller"]) {
    const std::string name = scalar<std::string>(node, "proxy congestion-controller");
    if (name == "cubic") s->congestion = TuicSettings::Congestion::cubic;
    else if (name == "new_reno") s->congestion = TuicSettings::Congestion::reno;
    else if (name == "bbr") s->congestion = TuicSettings::Congestion::bbr;
    else throw ConfigError(of + ": congestion-controller \"" + name + "\" is not cubic, new_reno or bbr" + at(node));
  }
  if (const YAML::Node node = f["udp-relay-mode"]) {
    const std::string mode = scalar<std::string>(node, "proxy udp-relay-mode");
    if (mode != "native" && mode != "quic") throw ConfigError(of + ": udp-relay-mode \"" + mode + "\" is not native or quic" + at(node));
    s->nativeUdp = mode == "native";
  }
  if (f["reduce-rtt"]) s->reduceRtt = scalar<bool>(f["reduce-rtt"], "proxy reduce-rtt");
  if (f["fast-open"]) s->fastOpen = scalar<bool>(f["fast-open"], "proxy fast-open");
  if (f["disable-sni"]) s->disableSni = scalar<bool>(f["disable-sni"], "proxy disable-sni");
  s->heartbeat = milliseconds(f, "heartbeat-interval", s->heartbeat, p.name);
  s->requestTimeout = milliseconds(f, "request-timeout", s->requestTimeout, p.name);
  if (f["ip"]) s->ip = scalar<std::string>(f["ip"], "proxy ip");
  if (const YAML::Node node = f["max-udp-relay-packet-size"]) {
    const int64_t size = scalar<int64_t>(node, "proxy max-udp-relay-packet-size");
    // Room for a Packet command's head and some data, and no more than a datagram holds.
    if (size < 64 || size > 65535) throw ConfigError(of + ": max-udp-relay-packet-size is out of range" + at(node));
    s->maxPacketSize = size_t(size);
  }
  if (const YAML::Node node = f["max-open-streams"]) {
    const int64_t n = scalar<int64_t>(node, "proxy max-open-streams");
    if (n < 0 || n > 1 << 20) throw ConfigError(of + ": max-open-streams is out of range" + at(node));
    s->maxOpenStreams = size_t(n);
  }
  p.tuic = std::move(s);
}

}  // namespace ovplat::core
