#pragma once

// The core as the program runs it: the HarbexCore executable in its own process, called over
// the pipe (for what only a process shows: its descriptors, CPU time and resident memory), and
// a destination that holds many clients at once.

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace ovcoretest {

class CoreProcess {
public:
  // `softFiles`: the soft descriptor limit the core starts with (0: this process's own).
  explicit CoreProcess(uint64_t softFiles = 0);
  // Closes the pipe, which ends the core; kills it by pid when it does not end.
  ~CoreProcess();
  pid_t pid() const { return _pid; }
  // The call's result; throws on an error reply or when none comes in time.
  Json result(const std::string& method, const Json& arguments = nullptr);
  // Sends a call without waiting: its id. nextReply gives the replies in the order they came.
  std::string send(const std::string& method, const Json& arguments = nullptr);
  // Sends the calls {method, arguments} in one write, so the core reads them together: their ids.
  std::vector<std::string> sendTogether(const std::vector<std::pair<std::string, Json>>& calls);
  Json nextReply(const std::string& awaited = "a call");
  // core.init, config.setup with `profile` on mixed port `port`, listener.start.
  void serve(const std::string& profile, uint16_t port);
  // The "log" lines received so far.
  std::vector<std::string> logLines();
  // While held, nothing is read from the pipe, as by a program that stopped reading.
  void holdReading();
  void resumeReading();
  // The bytes of event frames read so far, and the "request" and "requestTraffic" events.
  uint64_t eventBytes();
  std::vector<Json> connectionEvents();
  // From /proc/<pid>: resident memory in bytes, CPU time (user and system) in clock ticks.
  uint64_t residentBytes() const;
  uint64_t cpuTicks() const;
  // The "Max open files" line of /proc/<pid>/limits: {soft, hard}.
  std::pair<uint64_t, uint64_t> fileLimits() const;

private:
  void readFrames();
  TempDir _dir;
  int _listenFd = -1, _fd = -1;
  pid_t _pid = -1;
  int _next = 0;
  std::mutex _mutex;
  std::condition_variable _arrived;
  std::deque<Json> _replies;
  std::vector<std::string> _log;
  std::vector<Json> _connectionEvents;
  uint64_t _eventBytes = 0;
  bool _held = false;
  bool _ended = false;
  std::thread _reader;
};

// Accepts any number of clients and sends back what each sends, on one thread with epoll.
class EchoHub {
public:
  EchoHub();
  ~EchoHub();
  uint16_t port() const { return _port; }

private:
  int _listenFd = -1, _epoll = -1, _wake = -1;
  uint16_t _port = 0;
  std::thread _thread;
};

}  // namespace ovcoretest
