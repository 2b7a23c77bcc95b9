#pragma once

// What the core's transfer benchmarks share: a loopback sink that reads each connection to its
// end, the core on its own thread with a mixed port, an upstream program on loopback ended by
// its pid, an HTTP CONNECT tunnel through a mixed port, and the memory idle tunnels hold.

#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include <boost/asio/io_context.hpp>

#include "bench/support/loopback.h"
#include "platform/core/lib/control/core.h"

namespace ovbench {

inline uint16_t freePort() {
  const int probe = listenLoopback();
  const uint16_t port = portOf(probe);
  close(probe);
  return port;
}

// Accepts on a free loopback port and reads each connection to its end on a thread of its own,
// then closes it; `onThread` runs first on each of the sink's threads.
struct Sink {
  explicit Sink(std::function<void()> onThread = [] {}) : _onThread(std::move(onThread)) {}
  ~Sink() {
    shutdown(fd, SHUT_RDWR);
    thread.join();
    close(fd);
  }

  std::function<void()> _onThread;
  int fd = listenLoopback();
  uint16_t port = portOf(fd);
  std::thread thread{[this] {
    _onThread();
    while (true) {
      const int c = accept(fd, nullptr, nullptr);
      if (c < 0) return;
      std::thread([c, onThread = _onThread] {
        onThread();
        std::vector<char> buffer(256 * 1024);
        while (recv(c, buffer.data(), buffer.size(), 0) > 0) {
        }
        close(c);
      }).detach();
    }
  }};
};

// The core on its own thread, its mixed port on a free loopback port routing by `profileText`.
struct RunningCore {
  boost::asio::io_context io{1};
  ovplat::core::Core core{io};
  std::thread thread;
  uint16_t port = freePort();

  explicit RunningCore(const std::string& profileText) {
    char folder[] = "/tmp/core-bench-XXXXXX";
    const std::string dir = mkdtemp(folder);
    const std::string profile = dir + "/profile.yaml";
    FILE* f = fopen(profile.c_str(), "w");
    fputs(profileText.c_str(), f);
    fclose(f);
    using ovplat::core::Json;
    core.handle({{"id", "1"}, {"method", "config.setup"},
                 {"arguments", {{"base", {{"path", profile}, {"overlay", "mixed-port: " + std::to_string(port)}}}}}});
    core.handle({{"id", "2"}, {"method", "listener.start"}});
    unlink(profile.c_str());
    rmdir(dir.c_str());
    thread = std::thread([this] { io.run(); });
  }
  ~RunningCore() {
    io.stop();
    thread.join();
  }
};

// A program serving on loopback `port`, started with `argv` (its output to /dev/null when
// `quiet`), ready once the port accepts, ended by its pid.
struct LoopbackServer {
  uint16_t port;
  pid_t pid = -1;

  LoopbackServer(const std::vector<std::string>& argv, uint16_t listenPort, bool quiet = false) : port(listenPort) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid = fork();
    if (pid == 0) {
      if (quiet && !freopen("/dev/null", "w", stdout)) _exit(127);
      execvp(args[0], args.data());
      _exit(127);
    }
    for (int i = 0; i < 250; ++i) {
      const int fd = connectLoopback(port);
      if (fd >= 0) {
        close(fd);
        return;
      }
      usleep(20000);
    }
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  ~LoopbackServer() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

// ss-server (Debian's shadowsocks-libev) on a free loopback port, aes-128-gcm with the password
// "bench".
inline LoopbackServer& ssServer() {
  static const uint16_t port = freePort();
  static LoopbackServer s({"ss-server", "-s", "127.0.0.1", "-p", std::to_string(port), "-k", "bench", "-m", "aes-128-gcm"},
                          port, true);
  return s;
}

// A core routing everything through that ss-server.
inline RunningCore& ssCore() {
  static RunningCore c("proxies:\n  - {name: ss, type: ss, server: 127.0.0.1, port: " + std::to_string(ssServer().port) +
                       ", cipher: aes-128-gcm, password: bench}\nrules:\n  - MATCH,ss\n");
  return c;
}

// A CONNECT tunnel through the mixed port `proxyPort` to loopback `targetPort`: the socket once
// the proxy answers 200, else -1.
inline int openTunnel(uint16_t proxyPort, uint16_t targetPort) {
  const int fd = connectLoopback(proxyPort);
  if (fd < 0) return -1;
  const std::string connect =
      "CONNECT 127.0.0.1:" + std::to_string(targetPort) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  send(fd, connect.data(), connect.size(), MSG_NOSIGNAL);
  std::string head;
  char c;
  while (head.find("\r\n\r\n") == std::string::npos && recv(fd, &c, 1, 0) == 1) head += c;
  if (head.find(" 200 ") == std::string::npos) {
    close(fd);
    return -1;
  }
  return fd;
}

// Reads exactly `n` bytes: whether they all came.
inline bool readExactly(int fd, char* into, size_t n) {
  for (size_t got = 0; got < n;) {
    const ssize_t m = recv(fd, into + got, n - got, 0);
    if (m <= 0) return false;
    got += size_t(m);
  }
  return true;
}

// A SOCKS5 tunnel (no authentication) through the mixed port `proxyPort` to 127.0.0.1
// `targetPort`: the socket once the proxy answers success, else -1.
inline int openSocks5Tunnel(uint16_t proxyPort, uint16_t targetPort) {
  const int fd = connectLoopback(proxyPort);
  if (fd < 0) return -1;
  char reply[10];
  const char greeting[] = {5, 1, 0};
  const char connect[] = {5, 1, 0, 1, 127, 0, 0, 1, char(targetPort >> 8), char(targetPort & 0xff)};
  const bool ok = send(fd, greeting, sizeof greeting, MSG_NOSIGNAL) == sizeof greeting && readExactly(fd, reply, 2) &&
                  send(fd, connect, sizeof connect, MSG_NOSIGNAL) == sizeof connect && readExactly(fd, reply, 10) && reply[1] == 0;
  if (!ok) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends `bytes`, half-closes and waits until the peer has read all and closed; closes `fd`
// either way. Whether everything went.
inline bool sendAndFinish(int fd, size_t bytes) {
  if (fd < 0) return false;
  static const std::vector<char> block(256 * 1024, 'x');
  for (size_t sent = 0; sent < bytes;) {
    const ssize_t n = send(fd, block.data(), std::min(block.size(), bytes - sent), MSG_NOSIGNAL);
    if (n <= 0) {
      close(fd);
      return false;
    }
    sent += size_t(n);
  }
  shutdown(fd, SHUT_WR);
  char byte;
  while (recv(fd, &byte, 1, 0) > 0) {
  }
  close(fd);
  return true;
}

// Sends `bytes` on each connection it accepts on a free loopback port and closes it, one
// connection at a time, on a thread of its own (`onThread` runs first there).
struct Source {
  explicit Source(size_t bytes, std::function<void()> onThread = [] {}) : _bytes(bytes), _onThread(std::move(onThread)) {}
  ~Source() {
    shutdown(fd, SHUT_RDWR);
    thread.join();
    close(fd);
  }

  size_t _bytes;
  std::function<void()> _onThread;
  int fd = listenLoopback();
  uint16_t port = portOf(fd);
  std::thread thread{[this] {
    _onThread();
    const std::vector<char> block(256 * 1024, 'y');
    int c;
    while ((c = accept(fd, nullptr, nullptr)) >= 0) {
      for (size_t sent = 0; sent < _bytes;) {
        const ssize_t n = send(c, block.data(), std::min(block.size(), _bytes - sent), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += size_t(n);
      }
      close(c);
    }
  }};
};

// Reads `fd` to its end and closes it: whether exactly `bytes` came.
inline bool receiveAll(int fd, size_t bytes) {
  if (fd < 0) return false;
  std::vector<char> buffer(256 * 1024);
  size_t got = 0;
  for (ssize_t n; (n = recv(fd, buffer.data(), buffer.size(), 0)) > 0;) got += size_t(n);
  close(fd);
  return got == bytes;
}

inline uint64_t residentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

// The resident memory 1000 idle CONNECT tunnels add to this process, the core's (the
// destination only accepts and holds its ends, on one thread); each iteration opens them,
// measures and closes both ends. The upstream's own memory is not counted: it is another process.
inline void idleTunnelsMemory(benchmark::State& state, RunningCore& core) {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  const int destination = listenLoopback();
  listen(destination, 4096);
  std::mutex mutex;
  std::vector<int> accepted;
  std::thread acceptor([&] {
    int c;
    while ((c = accept(destination, nullptr, nullptr)) >= 0) {
      std::lock_guard lock(mutex);
      accepted.push_back(c);
    }
  });
  double heldMiB = 0, heapMiB = 0;
  for (auto _ : state) {
    const uint64_t before = residentBytes();
    const size_t heapBefore = mallinfo2().uordblks;
    std::vector<int> tunnels;
    for (int i = 0; i < 1000; ++i) {
      const int fd = openTunnel(core.port, portOf(destination));
      if (fd < 0) state.SkipWithError("tunnel failed");
      tunnels.push_back(fd);
    }
    heldMiB += double(int64_t(residentBytes()) - int64_t(before)) / (1 << 20);
    heapMiB += double(int64_t(mallinfo2().uordblks) - int64_t(heapBefore)) / (1 << 20);
    for (const int fd : tunnels) close(fd);
    std::lock_guard lock(mutex);
    for (const int fd : accepted) close(fd);
    accepted.clear();
  }
  state.counters["held_MiB"] = heldMiB / double(state.iterations());
  state.counters["kB_per_tunnel"] = heldMiB / double(state.iterations()) * (1 << 20) / 1000 / 1000;
  // What malloc handed out and still counts as in use: the resident figure without free pages.
  state.counters["heap_kB_per_tunnel"] = heapMiB / double(state.iterations()) * (1 << 20) / 1000 / 1000;
  shutdown(destination, SHUT_RDWR);
  acceptor.join();
  close(destination);
}

}  // namespace ovbench
