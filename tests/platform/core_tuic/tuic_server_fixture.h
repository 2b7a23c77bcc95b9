#pragma once

// The Go TUIC server (tests/platform/core_quic/tuic_server) on a loopback UDP port of its
// choice, with one user; its events (one a line on its standard error) kept in a file. Ended
// by its pid.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "harness.h"

namespace ovtuictest {

inline constexpr const char* kUuid = "0f8e2b4c-1d3a-4e5f-8a9b-0c1d2e3f4a5b";
inline constexpr const char* kPassword = "tuic-secret";

class TuicServer {
public:
  // `extra`: more of its flags ("-idle", "2s").
  explicit TuicServer(const ovcoretest::TempDir& dir, std::vector<std::string> extra = {});
  ~TuicServer();
  TuicServer(const TuicServer&) = delete;
  TuicServer& operator=(const TuicServer&) = delete;
  uint16_t port() const { return _port; }
  pid_t pid() const { return _pid; }
  // Its event lines so far.
  std::vector<std::string> events() const;
  // How many of them contain `text`.
  int count(const std::string& text) const;
  // Waits until `times` lines contain `text`, at most `bound`: whether they came.
  bool await(const std::string& text, int times = 1, std::chrono::seconds bound = std::chrono::seconds(30)) const;

private:
  std::string _log;
  pid_t _pid = -1;
  uint16_t _port = 0;
};

}  // namespace ovtuictest
