#pragma once

// The configuration's "ntp": the core asks an NTP server for the time every interval (straight,
// or through the dialer proxy's UDP) and keeps the offset from its own clock; the times it
// checks against a server's (the VMess header's timestamp) come from that corrected clock.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace YAML {
class Node;
}

namespace ovplat::core {

struct NtpSettings {
  bool enable = false;
  std::string server = "time.cloudflare.com";
  uint16_t port = 123;
  int64_t intervalMinutes = 30;
  std::string dialerProxy;  // a proxy or group whose UDP the queries take; none: straight
  std::vector<std::string> refused;  // a line per key left out, naming it and why
  bool operator==(const NtpSettings&) const = default;
};

// Throws ConfigError naming the key of a damaged value.
NtpSettings readNtp(const YAML::Node& root);

// The system clock corrected by the last offset NTP gave (none yet: the system clock).
std::chrono::system_clock::time_point correctedNow();
// The offset now applied: how far the server's clock is ahead of this one.
std::chrono::milliseconds clockOffset();

// One answer of an SNTP exchange: the offset by the four timestamps, or none for an answer that
// is not one to `request` (wrong mode, no stratum, another originate time).
std::optional<std::chrono::milliseconds> ntpOffset(const std::string& request, const std::string& answer,
                                                   std::chrono::system_clock::time_point sent,
                                                   std::chrono::system_clock::time_point received);
// A client request whose transmit time is `sent`.
std::string ntpRequest(std::chrono::system_clock::time_point sent);

class Router;
class CoreLog;

class NtpClock {
public:
  NtpClock(boost::asio::any_io_executor executor, const Router& router, const CoreLog& log);
  ~NtpClock();
  // Starts querying as `settings` say (at once, then every interval), or stops and drops the
  // offset when NTP is off; unchanged settings keep the running schedule.
  void apply(const NtpSettings& settings);
  void stop();

private:
  boost::asio::awaitable<void> run(std::shared_ptr<bool> alive, NtpSettings settings);
  boost::asio::awaitable<std::optional<std::chrono::milliseconds>> query(const NtpSettings& settings, std::string& error);

  boost::asio::any_io_executor _executor;
  const Router& _router;
  const CoreLog& _log;
  NtpSettings _settings;
  std::shared_ptr<bool> _alive;
};

}  // namespace ovplat::core
