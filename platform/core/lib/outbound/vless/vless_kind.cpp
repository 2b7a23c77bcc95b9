// VLESS upstreams over the shared transports (v2/): the plain request head and its datagram
// frames (vless.h); share links vless://.

#include "platform/core/lib/outbound/kind.h"
#include "platform/core/lib/outbound/link_parts.h"
#include "platform/core/lib/outbound/proxy_check.h"
#include "platform/core/lib/outbound/v2/v2_dial.h"
#include "platform/core/lib/outbound/vless/vless.h"

namespace ovplat::core {

namespace {

namespace asio = boost::asio;
using namespace links;

// An empty result means the definition is accepted. Otherwise the message quotes the flow, with
// `of` inserted straight after it.
std::string vlessRefusal(const ProxyDef& p, const std::string& of) {
  if (!p.flow.empty()) return "vless flow \"" + p.flow + "\"" + of + " is not spoken";
  return {};
}

asio::awaitable<void> startVless(StreamStack& stack, const Uuid& id, const ProxyDef&, uint8_t command, const std::string& host,
                                 uint16_t port) {
  // The new stream keeps a reference to the layer that was on top, so stack.top() is taken before
  // the push. The head then travels through the layers below it.
  auto& stream = stack.push(std::make_unique<vless::VlessStream>(stack.top(), id, command, host, port));
  co_await stream.start();
}

// The casts are unchecked: `s` must be the VlessStream that startVless pushed.
asio::awaitable<void> vlessWrite(Stream& s, std::string_view d) { return static_cast<vless::VlessStream&>(s).writePacket(d); }
asio::awaitable<std::string> vlessRead(Stream& s) { return static_cast<vless::VlessStream&>(s).readPacket(); }

Json decodeVless(const Uri& u) {
  if (u.user.empty()) throw LinkError("no uuid");
  Json p = base(u, "vless");
  p["uuid"] = percentDecode(u.user);
  const std::string security = u.param("security");
  // Reality sets tls as well, and the key material is added separately below under reality-opts.
  if (security == "tls" || security == "reality") p["tls"] = true;
  if (u.has("sni")) p["servername"] = u.param("sni");
  if (u.has("flow")) p["flow"] = u.param("flow");
  if (security == "reality") {
    Json opts = {{"public-key", u.param("pbk")}};
    if (u.has("sid")) opts["short-id"] = u.param("sid");
    p["reality-opts"] = opts;
  }
  readTransport(u, p);
  return p;
}

std::string encodeVless(const Json& p) {
  // This parameter is written to every link, though decodeVless does not look at it.
  std::vector<std::pair<std::string, std::string>> q = {{"encryption", "none"}};
  const bool reality = p.contains("reality-opts");
  // reality-opts is tested first because decodeVless also sets tls for such links. With both
  // present the link says reality, with tls alone it says tls, and with neither it says none.
  q.emplace_back("security", reality ? "reality" : p.value("tls", false) ? "tls" : "none");
  if (p.contains("servername")) q.emplace_back("sni", text(p, "servername"));
  if (p.contains("flow")) q.emplace_back("flow", text(p, "flow"));
  if (reality) {
    q.emplace_back("pbk", text(p["reality-opts"], "public-key"));
    if (p["reality-opts"].contains("short-id")) q.emplace_back("sid", text(p["reality-opts"], "short-id"));
  }
  writeTransport(p, q);
  return withQuery("vless://" + percentEncode(text(p, "uuid")) + "@" + hostPort(p), q, p);
}

}  // namespace

// The write and read pair handles datagrams, while startVless opens the stream for either command.
extern const V2Protocol kVlessProtocol{vlessRefusal, startVless, {vlessWrite, vlessRead}};

extern const UpstreamKind kVlessKind{
    .name = "vless",
    .readKeys = readV2Fields,
    .checkDefinition = checkV2Definition,
    .dialable = V2Kind<kVlessProtocol>::dialable,
    .dial = V2Kind<kVlessProtocol>::dial,
    .openHop = V2Kind<kVlessProtocol>::openHop,
    .makeUdp = V2Kind<kVlessProtocol>::makeUdp,
    .udpOverChain = true,
    .udpRefusal = v2UdpRefusal,
    .schemes = {"vless"},
    .readLink = decodeVless,
    .writeLink = encodeVless,
};

}  // namespace ovplat::core
