#pragma once

// The kcptun plugin's client: the Shadowsocks stream as one smux stream of a KCP session over
// UDP to the plugin's server, which hands each stream to its Shadowsocks server. The sessions
// ("conn" of them for a proxy) are made on first use on each event loop and shared by that
// loop's connections; a stream is carried to one end of a socket pair whose other end becomes
// the connection's upstream socket.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/lib/outbound/proxy_def.h"

namespace ovplat::core::kcptun {

// "plugin-opts" of a kcptun proxy, with the plugin's own defaults.
struct Options {
  std::string key = "it's a secrect", crypt = "aes", mode = "fast";
  int64_t conn = 1, autoexpire = 0, scavengettl = 600;  // sessions, s, s
  int64_t mtu = 1350, sndwnd = 128, rcvwnd = 512;       // bytes, segments, segments
  int64_t datashard = 10, parityshard = 3, dscp = 0;
  bool nocomp = false, acknodelay = false;
  int64_t nodelay = 0, interval = 50, resend = 0, nc = 0;  // "manual" mode's own, interval ms
  int64_t sockbuf = 4194304, smuxver = 1, smuxbuf = 4194304, framesize = 8192, streambuf = 2097152;  // bytes
  int64_t keepalive = 10;  // s between NOPs
  int64_t ratelimit = 0;
};

// The proxy's options read; nullopt with the reason in `why` when one cannot be carried (an
// unknown crypt or mode, a number out of range).
std::optional<Options> readOptions(const ProxyDef::PluginOptions& written, std::string& why);

// Opens a stream through the proxy's session on this loop and makes `socket` its end. Throws
// DialError ("no KCP answer: ..." when the server stays silent past the handshake's time).
boost::asio::awaitable<void> connect(boost::asio::ip::tcp::socket& socket, const ProxyDef& proxy);

}  // namespace ovplat::core::kcptun
