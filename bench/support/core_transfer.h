#pragma once

// What the core's transfer benchmarks share: a loopback sink that reads each connection to its
// end, the core on its own thread with a mixed port, an upstream program on loopback ended by
// its pid, and an HTTP CONNECT tunnel through a mixed port.

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "bench/support/loopback.h"
#include "platform/core/lib/core.h"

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

}  // namespace ovbench
