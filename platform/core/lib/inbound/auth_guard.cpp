#include "platform/core/lib/inbound/auth_guard.h"

#include <algorithm>
#include <array>

#include <openssl/crypto.h>
#include <openssl/sha.h>

namespace ovplat::core {

namespace {

std::array<unsigned char, SHA256_DIGEST_LENGTH> digest(std::string_view text) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> out{};
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out.data());
  return out;
}

}  // namespace

bool credentialsMatch(const std::map<std::string, std::string>& accounts, std::string_view user, std::string_view password) {
  const auto userDigest = digest(user), passwordDigest = digest(password);
  int matched = 0;
  for (const auto& [u, p] : accounts) {
    const auto a = digest(u), b = digest(p);
    const int same = CRYPTO_memcmp(a.data(), userDigest.data(), a.size()) == 0 && CRYPTO_memcmp(b.data(), passwordDigest.data(), b.size()) == 0;
    matched |= same;
  }
  return matched != 0;
}

AuthThrottle::Clock::duration AuthThrottle::delayAfter(unsigned failures) {
  if (failures == 0) return Clock::duration::zero();
  const unsigned doublings = std::min(failures - 1, 16u);
  return std::min<Clock::duration>(kFirstDelay * (1u << doublings), kMaxDelay);
}

std::optional<AuthThrottle::Clock::duration> AuthThrottle::admit(const std::string& source, Clock::time_point now) {
  std::lock_guard lock(_mutex);
  const auto it = _sources.find(source);
  if (it == _sources.end()) return Clock::duration::zero();
  Entry& e = it->second;
  if (now > e.nextTurn + kForget) {
    _sources.erase(it);
    return Clock::duration::zero();
  }
  const Clock::time_point turn = std::max(now, e.nextTurn);
  if (turn - now > kMaxDelay) return std::nullopt;
  e.nextTurn = turn + delayAfter(e.failures);
  return turn - now;
}

void AuthThrottle::failed(const std::string& source, Clock::time_point now) {
  std::lock_guard lock(_mutex);
  // Bounded: sources quiet for long are dropped once many are held.
  if (_sources.size() > 4096)
    std::erase_if(_sources, [&](const auto& item) { return now > item.second.nextTurn + kForget; });
  Entry& e = _sources[source];
  ++e.failures;
  e.nextTurn = std::max(e.nextTurn, now + delayAfter(e.failures));
}

void AuthThrottle::succeeded(const std::string& source) {
  std::lock_guard lock(_mutex);
  _sources.erase(source);
}

}  // namespace ovplat::core
