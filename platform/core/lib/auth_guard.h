#pragma once

// The mixed port's credentials: compared in constant time, and a growing wait per source
// address after wrong ones, so guessing them is slow.

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ovplat::core {

// Whether user and password are one of `accounts` (user to password). Every account is
// compared, each by digests, so the time taken tells nothing of how close a guess came.
bool credentialsMatch(const std::map<std::string, std::string>& accounts, std::string_view user, std::string_view password);

class AuthThrottle {
public:
  using Clock = std::chrono::steady_clock;
  // The wait after n wrong answers in a row: kFirstDelay, doubling, at most kMaxDelay.
  static constexpr std::chrono::milliseconds kFirstDelay{200};
  static constexpr std::chrono::milliseconds kMaxDelay{5000};
  // Failures older than this are forgotten.
  static constexpr std::chrono::minutes kForget{10};

  // How long an attempt from `source` starting now waits before its credentials are checked.
  // After failures each attempt takes its own turn, so parallel guesses wait one after another;
  // none when the next free turn is more than kMaxDelay away: refused unchecked.
  std::optional<Clock::duration> admit(const std::string& source, Clock::time_point now);
  void failed(const std::string& source, Clock::time_point now);
  void succeeded(const std::string& source);

private:
  struct Entry {
    unsigned failures = 0;
    Clock::time_point nextTurn{};
  };
  static Clock::duration delayAfter(unsigned failures);
  std::mutex _mutex;  // relaying threads share one throttle
  std::unordered_map<std::string, Entry> _sources;
};

}  // namespace ovplat::core
