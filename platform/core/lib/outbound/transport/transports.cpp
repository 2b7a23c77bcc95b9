#include "platform/core/lib/outbound/transport/transports.h"

#include <boost/asio/this_coro.hpp>

#include "platform/core/lib/outbound/transport/grpc_transport.h"
#include "platform/core/lib/outbound/transport/h2_transport.h"
#include "platform/core/lib/outbound/transport/tls_stream.h"
#include "platform/core/lib/outbound/transport/ws_transport.h"

namespace ovplat::core {

namespace {

namespace asio = boost::asio;

asio::awaitable<void> openTls(StreamStack& stack, asio::ip::tcp::socket* socket, const ProxyDef& p, const std::string& serverName) {
  TlsOptions options{serverName, p.skipCertVerify, p.alpn};
  if (options.alpn.empty()) {
    const Transport* network = findNetwork(p.network);
    options.alpn = {std::string(network ? network->alpn : "http/1.1")};
  }
  if (socket && stack.portable()) {
    auto& tls = stack.push(std::make_unique<TlsStream>(*socket, options));
    co_await tls.handshake();
  } else {
    auto& tls = stack.push(std::make_unique<LayeredTlsStream>(stack.top(), options));
    co_await tls.handshake();
  }
}

asio::awaitable<void> openWs(StreamStack& stack, asio::ip::tcp::socket*, const ProxyDef& p, const std::string& serverName) {
  auto& ws = stack.push(std::make_unique<WsStream>(stack.top(), wsOptions(p, serverName)));
  co_await ws.handshake();
}

asio::awaitable<void> openH2(StreamStack& stack, asio::ip::tcp::socket*, const ProxyDef& p, const std::string& serverName) {
  const auto executor = co_await asio::this_coro::executor;
  auto& h2 = stack.push(std::make_unique<H2Stream>(stack.top(), executor, h2Options(p, serverName)));
  co_await h2.open();
}

asio::awaitable<void> openGrpc(StreamStack& stack, asio::ip::tcp::socket*, const ProxyDef& p, const std::string& serverName) {
  const auto executor = co_await asio::this_coro::executor;
  auto& grpc = stack.push(std::make_unique<GrpcStream>(stack.top(), executor, grpcOptions(p, serverName)));
  co_await grpc.open();
}

const Transport kTls{.name = "tls", .network = false, .open = openTls};

const Transport kNetworks[] = {
    {.name = "tcp"},
    {.name = "ws",
     .refusal = [](const ProxyDef& p, const std::string& of) {
       return p.wsHttpUpgrade ? "ws-opts v2ray-http-upgrade" + of + " is not spoken" : std::string();
     },
     .open = openWs},
    {.name = "h2", .needsTls = true, .alpn = "h2", .open = openH2},
    // Without TLS: HTTP/2 with prior knowledge.
    {.name = "grpc", .alpn = "h2", .open = openGrpc},
};

}  // namespace

const Transport* findNetwork(std::string_view name) {
  if (name.empty()) name = "tcp";
  for (const Transport& t : kNetworks)
    if (t.name == name) return &t;
  return nullptr;
}

const Transport& tlsTransport() { return kTls; }

}  // namespace ovplat::core
