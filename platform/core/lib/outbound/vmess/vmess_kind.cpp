// VMess upstreams over the shared transports (v2/): the AEAD header and chunk stream
// (vmess.h); share links vmess:// (Base64 JSON).

#include "platform/core/lib/base64.h"
#include "platform/core/lib/outbound/kind.h"
#include "platform/core/lib/outbound/link_parts.h"
#include "platform/core/lib/outbound/proxy_check.h"
#include "platform/core/lib/outbound/v2/v2_dial.h"

namespace ovplat::core {

namespace {

namespace asio = boost::asio;
using namespace links;

std::string vmessRefusal(const ProxyDef& p, const std::string& of) {
  if (p.alterId != 0) return "alterId " + std::to_string(p.alterId) + of + " (the legacy header) is not spoken; only 0";
  if (!vmess::securityOf(p.cipher)) return "vmess cipher \"" + p.cipher + "\"" + of + " is not spoken";
  if (p.authenticatedLength) return "authenticated-length" + of + " is not spoken";
  return {};
}

asio::awaitable<void> startVmess(StreamStack& stack, const Uuid& id, const ProxyDef& p, uint8_t command, const std::string& host,
                                 uint16_t port) {
  vmess::Request request;
  request.id = id;
  request.security = *vmess::securityOf(p.cipher);
  request.globalPadding = p.globalPadding;
  request.command = command;
  request.host = host;
  request.port = port;
  auto& stream = stack.push(std::make_unique<vmess::VmessStream>(stack.top(), request));
  co_await stream.start();
}

asio::awaitable<void> vmessWrite(Stream& s, std::string_view d) { return static_cast<vmess::VmessStream&>(s).writePacket(d); }
asio::awaitable<std::string> vmessRead(Stream& s) { return static_cast<vmess::VmessStream&>(s).readPacket(); }

std::string checkVmessDefinition(const Json& p, const std::string& who) {
  if (std::string why = checkV2Definition(p, who); !why.empty()) return why;
  if (p.contains("alterId") && !(p["alterId"].is_number_integer() && p["alterId"].get<int64_t>() >= 0))
    return who + ": alterId must be a whole number, 0 or more";
  return {};
}

Json decodeVmess(std::string_view link) {
  const std::string inner = unbase64(link.substr(8), "link");
  // Read unordered: only looked up, and the sorted form parses faster.
  const nlohmann::json j = nlohmann::json::parse(inner, nullptr, false);
  if (!j.is_object()) throw LinkError("a vmess link must hold a JSON object");
  auto field = [&](const char* key) -> std::string {
    const auto it = j.find(key);
    if (it == j.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
  };
  Uri u;
  u.host = field("add");
  if (u.host.empty()) throw LinkError("no server");
  u.port = parsePort(field("port"));
  u.fragment = field("ps");
  Json p = base(u, "vmess");
  p["uuid"] = field("id");
  const std::string aid = field("aid"), scy = field("scy"), sni = field("sni"), net = field("net"), path = field("path");
  p["alterId"] = aid.empty() ? 0 : parseInt(aid, "alterId");
  p["cipher"] = scy.empty() ? "auto" : scy;
  if (field("tls") == "tls") p["tls"] = true;
  if (!sni.empty()) p["servername"] = sni;
  if (!net.empty() && net != "tcp") p["network"] = net;
  if (net == "ws") {
    Json opts = Json::object();
    if (!path.empty()) opts["path"] = path;
    if (const std::string host = field("host"); !host.empty()) opts["headers"] = {{"Host", host}};
    p["ws-opts"] = std::move(opts);
  } else if (net == "grpc") {
    p["grpc-opts"] = {{"grpc-service-name", path}};
  }
  if (const std::string alpn = field("alpn"); !alpn.empty()) p["alpn"] = split(alpn, ',');
  if (const std::string fp = field("fp"); !fp.empty()) p["client-fingerprint"] = fp;
  return p;
}

std::string encodeVmess(const Json& p) {
  const std::string hp = hostPort(p);
  Json j = {{"v", "2"}, {"ps", text(p, "name")}, {"add", text(p, "server")}, {"port", hp.substr(hp.rfind(':') + 1)},
            {"id", text(p, "uuid")}, {"aid", text(p, "alterId").empty() ? "0" : text(p, "alterId")},
            {"scy", text(p, "cipher").empty() ? "auto" : text(p, "cipher")}, {"net", p.value("network", "tcp")},
            {"type", "none"}, {"tls", p.value("tls", false) ? "tls" : ""}};
  if (p.contains("servername")) j["sni"] = text(p, "servername");
  if (p.contains("ws-opts")) {
    j["path"] = text(p["ws-opts"], "path");
    if (p["ws-opts"].contains("headers")) j["host"] = text(p["ws-opts"]["headers"], "Host");
  }
  if (p.contains("grpc-opts")) j["path"] = text(p["grpc-opts"], "grpc-service-name");
  if (p.contains("alpn")) j["alpn"] = join(p["alpn"], ',');
  if (p.contains("client-fingerprint")) j["fp"] = text(p, "client-fingerprint");
  return "vmess://" + base64Encode(j.dump());
}

}  // namespace

extern const V2Protocol kVmessProtocol{vmessRefusal, startVmess, {vmessWrite, vmessRead}};

extern const UpstreamKind kVmessKind{
    .name = "vmess",
    .readKeys = readV2Fields,
    .checkDefinition = checkVmessDefinition,
    .dialable = V2Kind<kVmessProtocol>::dialable,
    .dial = V2Kind<kVmessProtocol>::dial,
    .openHop = V2Kind<kVmessProtocol>::openHop,
    .makeUdp = V2Kind<kVmessProtocol>::makeUdp,
    .udpOverChain = true,
    .udpRefusal = v2UdpRefusal,
    .schemes = {"vmess"},
    .readLinkText = decodeVmess,
    .writeLink = encodeVmess,
};

}  // namespace ovplat::core
