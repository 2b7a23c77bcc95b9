#pragma once

// The mixed port's credentials: compared in constant time, and a growing wait per source
// address before wrong ones are answered, so guessing them is slow (right ones never wait).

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

  // How long a wrong attempt from `source` made now waits for its answer. After failures each
  // takes its own turn, so parallel guesses are answered one after another; none when the next
  // free turn is more than kMaxDelay away.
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
