/*
 * Measures how far an NTP server's clock is from this machine's and offers the corrected time to
 * the rest of the program. readNtp turns the configuration into settings, apply starts or replaces
 * a polling coroutine, and each round sends one request, directly or through a proxy, and stores
 * the offset in a process-wide atomic. A failed round keeps the previous offset. Each loop has its
 * own shared flag, so a replaced one can run out without overwriting its successor's result.
 */
#include "platform/core/lib/ntp.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <yaml-cpp/yaml.h>

#include <atomic>
#include <cstdlib>
#include <functional>

#include "platform/core/lib/config/config.h"
#include "platform/core/lib/config/yaml_read.h"
#include "platform/core/lib/route/router.h"
#include "platform/core/lib/outbound/udp_outbound.h"

namespace ovplat::core {

namespace asio = boost::asio;
using asio::ip::udp;
using std::chrono::system_clock;
using yaml_read::at;
using yaml_read::scalar;

namespace {

std::atomic<int64_t> gOffsetMs{0};

constexpr uint64_t kEraOffset = 2208988800ULL;  // seconds from 1900 to 1970
constexpr auto kAnswerTime = std::chrono::seconds(5);

// Milliseconds since 1970 of a 64-bit NTP timestamp at `at`.
int64_t timestampMs(const std::string& packet, size_t at) {
  uint64_t seconds = 0, fraction = 0;
  for (size_t i = 0; i < 4; ++i) seconds = seconds << 8 | uint8_t(packet[at + i]);
  for (size_t i = 4; i < 8; ++i) fraction = fraction << 8 | uint8_t(packet[at + i]);
  // Dropping the era offset first keeps the product small; fraction * 1000 stays below 2^42.
  // Seconds 2208988801 with fraction 0x80000000 give 1000 + 500 = 1500 ms.
  return int64_t(seconds - kEraOffset) * 1000 + int64_t(fraction * 1000 >> 32);
}

int64_t msOf(system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

}  // namespace

// A missing section or a null value leaves the defaults. A value of the wrong kind or range
// throws, while an unknown key is only noted in refused, so the rest of the section still applies.
NtpSettings readNtp(const YAML::Node& root) {
  NtpSettings s;
  const YAML::Node section = root["ntp"];
  if (!section || section.IsNull()) return s;
  if (!section.IsMap()) throw ConfigError("ntp must be a mapping" + at(section));
  for (const auto& entry : section) {
    const std::string key = scalar<std::string>(entry.first, "an ntp key");
    const YAML::Node& v = entry.second;
    const std::string named = "ntp " + key;
    if (v.IsNull()) continue;
    if (key == "enable") s.enable = scalar<bool>(v, named);
    else if (key == "server") s.server = scalar<std::string>(v, named);
    else if (key == "port") {
      // Read wide and checked before narrowing: 70000 cast straight to uint16_t would pass as
      // 4464.
      const int64_t port = scalar<int64_t>(v, named);
      if (port < 1 || port > 65535) throw ConfigError(named + " must be 1 to 65535" + at(v));
      s.port = uint16_t(port);
    } else if (key == "interval") {
      s.intervalMinutes = scalar<int64_t>(v, named);
      if (s.intervalMinutes < 1 || s.intervalMinutes > kMaxIntervalSeconds / 60)
        throw ConfigError(named + " must be 1 to " + std::to_string(kMaxIntervalSeconds / 60) + " minutes" + at(v));
    } else if (key == "dialer-proxy") s.dialerProxy = scalar<std::string>(v, named);
    else if (key == "write-to-system") {
      // The core runs as the user with CAP_NET_ADMIN alone: it has no right to set the clock.
      if (scalar<bool>(v, named))
        s.refused.push_back("ntp write-to-system is refused: the core has no right to set the system clock; the offset is used by the core only");
    } else s.refused.push_back(named + " is not an ntp key the core knows: left out");
  }
  // Checked after the loop because the keys may come in any order.
  if (s.enable && s.server.empty()) throw ConfigError("ntp server must name a server when ntp is enabled" + at(section));
  return s;
}

// The offset is server minus local, so adding it to the local clock gives the server's time; it is
// 0 until a first answer arrives.
system_clock::time_point correctedNow() { return system_clock::now() + std::chrono::milliseconds(gOffsetMs.load()); }

std::chrono::milliseconds clockOffset() { return std::chrono::milliseconds(gOffsetMs.load()); }

std::string ntpRequest(system_clock::time_point sent) {
  std::string packet(48, '\0');
  packet[0] = 0x23;  // no leap warning, version 4, client
  const int64_t ms = msOf(sent);
  const uint64_t seconds = uint64_t(ms / 1000) + kEraOffset;
  // The inverse of timestampMs, rounding down: 500 ms become 0x80000000. The eight bytes from
  // offset 40 are the transmit time that a server has to echo.
  const uint64_t fraction = (uint64_t(ms % 1000) << 32) / 1000;
  for (size_t i = 0; i < 4; ++i) packet[40 + i] = char(seconds >> (24 - 8 * i) & 0xff);
  for (size_t i = 0; i < 4; ++i) packet[44 + i] = char(fraction >> (24 - 8 * i) & 0xff);
  return packet;
}

std::optional<std::chrono::milliseconds> ntpOffset(const std::string& request, const std::string& answer, system_clock::time_point sent,
                                                   system_clock::time_point received) {
  // Demands a full header, server mode in the low three bits and a stratum other than 0, which NTP
  // uses for replies that carry no usable time.
  if (answer.size() < 48 || (answer[0] & 0x07) != 4 || answer[1] == 0) return std::nullopt;
  // The answer echoes the request's transmit time: one sent by anyone else does not.
  if (answer.compare(24, 8, request, 40, 8) != 0) return std::nullopt;
  // t1 comes from sent instead of the packet, as both conversions round down: 1 ms is encoded as
  // 4294967, which decodes to 0.
  const int64_t t1 = msOf(sent), t2 = timestampMs(answer, 32), t3 = timestampMs(answer, 40), t4 = msOf(received);
  // Averaging both directions cancels an equal delay each way. With t1 = 1000, t2 = 1250, t3 =
  // 1260 and t4 = 1110 the result is (250 + 150) / 2 = 200 ms, the delay being 50 ms each way.
  return std::chrono::milliseconds(((t2 - t1) + (t3 - t4)) / 2);
}

NtpClock::NtpClock(asio::any_io_executor executor, const Router& router, const CoreLog& log)
    : _executor(std::move(executor)), _router(router), _log(log) {}

NtpClock::~NtpClock() { stop(); }

void NtpClock::apply(const NtpSettings& settings) {
  // Unchanged settings leave a running loop and its timer alone. When disabled there is no flag,
  // so the call goes on and sets the offset to 0 again.
  if (_alive && settings == _settings) return;
  stop();
  _settings = settings;
  if (!settings.enable) {
    gOffsetMs = 0;
    return;
  }
  _alive = std::make_shared<bool>(true);
  asio::co_spawn(_executor, run(_alive, settings), asio::detached);
}

void NtpClock::stop() {
  // The loop holds its own reference to the flag, which is why it can still read it after the
  // reset; it is not interrupted, but ends at its next check.
  if (_alive) *_alive = false;
  _alive.reset();
}

asio::awaitable<void> NtpClock::run(std::shared_ptr<bool> alive, NtpSettings settings) {
  asio::steady_timer timer(_executor);
  const std::string where = settings.server + ":" + std::to_string(settings.port);
  while (*alive) {
    std::string error;
    const auto offset = co_await query(settings, error);
    // stop() may have come during the query; a late answer must not overwrite an offset since
    // reset to 0 or set by a newer loop.
    if (!*alive) co_return;
    if (offset) {
      gOffsetMs = offset->count();
      _log.info("NTP: " + where + ": its time is " + std::to_string(std::abs(offset->count())) + " ms " +
                (offset->count() < 0 ? "behind" : "ahead of") + " this clock");
    } else {
      _log.warning("NTP: " + where + " gave no time: " + error);
    }
    timer.expires_after(std::chrono::minutes(settings.intervalMinutes));
    boost::system::error_code ec;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
}

asio::awaitable<std::optional<std::chrono::milliseconds>> NtpClock::query(const NtpSettings& settings, std::string& error) {
  // Past the deadline the socket or association is closed, which ends the wait for an answer.
  asio::steady_timer deadline(_executor, kAnswerTime);
  auto late = std::make_shared<bool>(false);
  // Filled in once there is something to close. If the deadline passes before that, during the
  // name lookup for instance, only late is set, and the checks after each assignment catch it.
  auto cutOff = std::make_shared<std::function<void()>>();
  deadline.async_wait([late, cutOff](const boost::system::error_code& ec) {
    // An error here means that the timer was cancelled because the query ended in time.
    if (ec) return;
    *late = true;
    if (*cutOff) (*cutOff)();
  });
  std::string answer(512, '\0');
  const auto sent = system_clock::now();
  const std::string request = ntpRequest(sent);
  size_t n = 0;
  try {
    if (settings.dialerProxy.empty()) {
      udp::resolver resolver(_executor);
      const auto found = co_await resolver.async_resolve(settings.server, std::to_string(settings.port), asio::use_awaitable);
      auto socket = std::make_shared<udp::socket>(_executor);
      const udp::endpoint to = *found.begin();
      socket->open(to.protocol());
      // Connecting a UDP socket makes the system deliver datagrams from this endpoint only.
      socket->connect(to);
      *cutOff = [socket] {
        boost::system::error_code ignored;
        socket->close(ignored);
      };
      if (*late) throw std::runtime_error("no answer within 5 s");
      co_await socket->async_send(asio::buffer(request), asio::use_awaitable);
      boost::system::error_code ec;
      n = co_await socket->async_receive(asio::buffer(answer), asio::redirect_error(asio::use_awaitable, ec));
      // Looked at before ec, since closing the socket at the deadline also sets ec, and the
      // timeout is the more useful message.
      if (*late) throw std::runtime_error("no answer within 5 s");
      if (ec) throw boost::system::system_error(ec);
    } else {
      if (!_router.config().proxy(settings.dialerProxy) && !_router.config().group(settings.dialerProxy))
        throw std::runtime_error("its dialer-proxy \"" + settings.dialerProxy + "\" names no proxy or group");
      const Route route = _router.routeTo(settings.dialerProxy);
      if (route.reject || !route.proxy) throw std::runtime_error("its dialer-proxy leads nowhere the query can go");
      std::vector<ProxyDef> hops = hopsOf(route);
      // The last hop is the one that carries the UDP; it is taken off so that hops keeps only
      // those before it.
      ProxyDef last = std::move(hops.back());
      hops.pop_back();
      const auto upstream = co_await openUdp(_executor, std::move(last), std::move(hops));
      *cutOff = [upstream] { upstream->close(); };
      if (*late) throw std::runtime_error("no answer within 5 s");
      // The server goes to the upstream as configured, with no lookup on this path.
      co_await upstream->send(settings.server, settings.port, asio::buffer(request));
      std::string host;
      uint16_t port = 0;
      n = co_await upstream->receive(asio::buffer(answer), host, port);
      upstream->close();
    }
  } catch (const std::exception& e) {
    error = *late ? "no answer within 5 s" : e.what();
  }
  *cutOff = nullptr;
  deadline.cancel();
  if (!error.empty()) co_return std::nullopt;
  // Cut to what was received; the zero-filled rest of the buffer would let a short datagram pass
  // the length check in ntpOffset.
  answer.resize(n);
  const auto offset = ntpOffset(request, answer, sent, system_clock::now());
  if (!offset) error = "its answer is not one to the request";
  co_return offset;
}

}  // namespace ovplat::core
