#include "platform/core/lib/outbound/vmess_dial.h"

#include <boost/asio/this_coro.hpp>

#include "platform/core/lib/outbound/outbound.h"
#include "platform/core/lib/outbound/vless.h"
#include "platform/core/lib/outbound/vmess.h"
#include "platform/core/lib/outbound/transport/tls_stream.h"
#include "platform/core/lib/outbound/transport/h2_transport.h"
#include "platform/core/lib/outbound/transport/ws_transport.h"

namespace ovplat::core {

namespace asio = boost::asio;

bool v2Dialable(const ProxyDef& p, std::string* reason) {
  auto no = [&](std::string why) {
    if (reason) *reason = std::move(why);
    return false;
  };
  const std::string of = " of proxy " + p.name;
  if (!parseUuid(p.uuid)) return no("uuid \"" + p.uuid + "\"" + of + " is not a UUID");
  if (p.type == "vmess") {
    if (p.alterId != 0) return no("alterId " + std::to_string(p.alterId) + of + " (the legacy header) is not spoken; only 0");
    if (!vmess::securityOf(p.cipher)) return no("vmess cipher \"" + p.cipher + "\"" + of + " is not spoken");
    if (p.authenticatedLength) return no("authenticated-length" + of + " is not spoken");
  } else if (!p.flow.empty()) {
    return no("vless flow \"" + p.flow + "\"" + of + " is not spoken");
  }
  if (!p.network.empty() && p.network != "tcp" && p.network != "ws" && p.network != "h2")
    return no("network \"" + p.network + "\"" + of + " is not spoken");
  if (p.network == "h2" && !p.tls) return no("network h2" + of + " needs tls");
  if (p.reality) return no("reality-opts" + of + " (REALITY) are not spoken");
  if (p.network == "ws" && p.wsHttpUpgrade) return no("ws-opts v2ray-http-upgrade" + of + " is not spoken");
  return true;
}

asio::awaitable<void> openV2(StreamStack& stack, asio::ip::tcp::socket* socket, const ProxyDef& p, uint8_t command,
                             const std::string& host, uint16_t port) {
  const auto executor = co_await asio::this_coro::executor;
  std::string reason;
  if (!v2Dialable(p, &reason)) throw DialError(reason);
  const std::string serverName = p.sni.empty() ? p.server : p.sni;
  if (p.tls) {
    TlsOptions options{serverName, p.skipCertVerify, p.alpn};
    // Offered by default: what the transport needs (a WebSocket server that is offered h2
    // takes it and then cannot read the upgrade).
    if (options.alpn.empty()) options.alpn = p.network == "h2" ? std::vector<std::string>{"h2"} : std::vector<std::string>{"http/1.1"};
    if (socket && stack.portable()) {
      auto& tls = stack.push(std::make_unique<TlsStream>(*socket, options));
      co_await tls.handshake();
    } else {
      auto& tls = stack.push(std::make_unique<LayeredTlsStream>(stack.top(), options));
      co_await tls.handshake();
    }
  }
  if (p.network == "ws") {
    auto& ws = stack.push(std::make_unique<WsStream>(stack.top(), wsOptions(p, serverName)));
    co_await ws.handshake();
  } else if (p.network == "h2") {
    auto& h2 = stack.push(std::make_unique<H2Stream>(stack.top(), executor, h2Options(p, serverName)));
    co_await h2.open();
  }
  const Uuid id = *parseUuid(p.uuid);
  if (p.type == "vmess") {
    vmess::Request request;
    request.id = id;
    request.security = *vmess::securityOf(p.cipher);
    request.globalPadding = p.globalPadding;
    request.command = command;
    request.host = host;
    request.port = port;
    auto& stream = stack.push(std::make_unique<vmess::VmessStream>(stack.top(), request));
    co_await stream.start();
  } else {
    auto& stream = stack.push(std::make_unique<vless::VlessStream>(stack.top(), id, command, host, port));
    co_await stream.start();
  }
}

namespace {

asio::awaitable<void> vmessWrite(Stream& s, std::string_view d) { return static_cast<vmess::VmessStream&>(s).writePacket(d); }
asio::awaitable<std::string> vmessRead(Stream& s) { return static_cast<vmess::VmessStream&>(s).readPacket(); }
asio::awaitable<void> vlessWrite(Stream& s, std::string_view d) { return static_cast<vless::VlessStream&>(s).writePacket(d); }
asio::awaitable<std::string> vlessRead(Stream& s) { return static_cast<vless::VlessStream&>(s).readPacket(); }

}  // namespace

V2Packets v2Packets(const ProxyDef& p) {
  if (p.type == "vmess") return {vmessWrite, vmessRead};
  return {vlessWrite, vlessRead};
}

}  // namespace ovplat::core
