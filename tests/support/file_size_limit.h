#pragma once

// Caps the size of any file this process writes (RLIMIT_FSIZE) while in scope, so a write past
// `bytes` fails part-way with EFBIG the way a full disk does; SIGXFSZ is ignored meanwhile so the
// failure reaches the writer instead of ending the process.

#include <sys/resource.h>

#include <csignal>

namespace ov::testing {

class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &_previous);
    _handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit capped = _previous;
    capped.rlim_cur = bytes;
    _applied = ::setrlimit(RLIMIT_FSIZE, &capped) == 0;
  }
  ~ScopedFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &_previous);
    std::signal(SIGXFSZ, _handler);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;
  bool applied() const { return _applied; }

 private:
  rlimit _previous{};
  void (*_handler)(int) = SIG_DFL;
  bool _applied = false;
};

}  // namespace ov::testing
