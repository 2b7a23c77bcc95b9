/*
 * Starts the core executable as a child process, exchanges length-prefixed JSON frames with it
 * over a Unix socket, and reads its memory, CPU time and descriptor limits from /proc. The
 * caller's thread writes the calls, while one reader thread takes the frames off the socket and
 * sorts them into replies and events under a shared mutex. Replies queue in arrival order and are
 * not matched to ids, so those of earlier sends must be taken before a call that waits for its
 * own. An epoll echo server on loopback serves as a destination for many clients.
 */
#include "core_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ovcoretest {

// The socket listens before the fork, so the child can connect at any moment; its connection waits
// in the backlog until accept takes it.
CoreProcess::CoreProcess(uint64_t softFiles) {
  const std::string socketPath = _dir.path + "/pipe.sock";
  _listenFd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
  if (bind(_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(_listenFd, 1) != 0)
    throw std::runtime_error("cannot listen on the pipe");
  _pid = fork();
  if (_pid == 0) {
    // Set in the child, because limits survive exec and the test process must keep its own.
    // Reading them first preserves the hard limit, and with `softFiles` 0 the same values are
    // written back.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    if (softFiles != 0) files.rlim_cur = softFiles;
    setrlimit(RLIMIT_NOFILE, &files);
    execl(OV_CORE_EXECUTABLE, OV_CORE_EXECUTABLE, socketPath.c_str(), nullptr);
    // Reached only when execl fails; _exit skips the exit handlers and buffered output copied from
    // the parent.
    _exit(127);
  }
  _fd = accept(_listenFd, nullptr, nullptr);
  if (_fd < 0) throw std::runtime_error("the core did not connect");
  _reader = std::thread([this] { readFrames(); });
}

// The order matters: a held reader sleeps on the condition variable and must be released first,
// then shutdown ends a read that is blocking, and only then can join return. The descriptors are
// closed after that, so the reader never uses a closed one.
CoreProcess::~CoreProcess() {
  resumeReading();
  shutdown(_fd, SHUT_RDWR);
  _reader.join();
  close(_fd);
  close(_listenFd);
  // Up to 500 polls 10 ms apart give the core about five seconds to end by itself.
  for (int i = 0; i < 500; ++i) {
    if (waitpid(_pid, nullptr, WNOHANG) == _pid) return;
    usleep(10000);
  }
  kill(_pid, SIGKILL);
  waitpid(_pid, nullptr, 0);
}

void CoreProcess::readFrames() {
  while (true) {
    {
      // The hold is checked between frames only: a reader already waiting for bytes still takes
      // one more frame.
      std::unique_lock lock(_mutex);
      _arrived.wait(lock, [&] { return !_held; });
    }
    const std::string header = readSome(_fd, 4);
    if (header.size() != 4) break;
    // Little-endian: the bytes 2c 01 00 00 give 0x2c + 1 * 256 = 300. The top byte is widened to
    // unsigned first, since shifting an int by 24 could reach its sign bit.
    const uint32_t length = uint8_t(header[0]) | uint8_t(header[1]) << 8 | uint8_t(header[2]) << 16 | uint32_t(uint8_t(header[3])) << 24;
    const std::string body = readSome(_fd, length);
    if (body.size() != length) break;
    Json frame = Json::parse(body, nullptr, false);
    std::lock_guard lock(_mutex);
    if (frame.value("method", "") == "message") {
      const Json& event = frame["arguments"];
      const std::string type = event.value("type", "");
      // The four header bytes count too: a body of 300 bytes adds 304.
      _eventBytes += 4 + length;
      if (type == "log") _log.push_back(event["data"].value("Payload", ""));
      if (type == "request" || type == "requestTraffic") _connectionEvents.push_back(event);
      continue;
    }
    _replies.push_back(std::move(frame));
    _arrived.notify_all();
  }
  // A short read ends the loop. Setting `_ended` lets a waiting nextReply fail at once instead of
  // sitting out its time-out.
  std::lock_guard lock(_mutex);
  _ended = true;
  _arrived.notify_all();
}

std::string CoreProcess::send(const std::string& method, const Json& arguments) {
  return sendTogether({{method, arguments}}).front();
}

std::vector<std::string> CoreProcess::sendTogether(const std::vector<std::pair<std::string, Json>>& calls) {
  std::vector<std::string> ids;
  std::string frames;
  for (const auto& [method, arguments] : calls) {
    ids.push_back(std::to_string(++_next));
    Json call = {{"id", ids.back()}, {"method", method}};
    // Null arguments leave the member out of the frame; an empty object is sent as it is.
    if (!arguments.is_null()) call["arguments"] = arguments;
    const std::string body = call.dump();
    const uint32_t n = uint32_t(body.size());
    frames += std::string{char(n & 0xff), char(n >> 8 & 0xff), char(n >> 16 & 0xff), char(n >> 24 & 0xff)} + body;
  }
  sendAll(_fd, frames);
  return ids;
}

Json CoreProcess::nextReply(const std::string& awaited) {
  std::unique_lock lock(_mutex);
  // Generous: it only bounds a hung core, and a loaded machine running sanitized tests is slow.
  const bool came = _arrived.wait_for(lock, std::chrono::seconds(120), [&] { return _ended || !_replies.empty(); });
  // Replies queued before the pipe ended are still handed out; the end is an error only once the
  // queue is empty.
  if (!came || _replies.empty()) throw std::runtime_error("no reply to " + awaited);
  Json reply = std::move(_replies.front());
  _replies.pop_front();
  return reply;
}

Json CoreProcess::result(const std::string& method, const Json& arguments) {
  send(method, arguments);
  Json reply = nextReply(method);
  if (reply.contains("error")) throw std::runtime_error(method + ": " + reply["error"].dump());
  return reply["result"];
}

void CoreProcess::serve(const std::string& profile, uint16_t port) {
  const std::string path = _dir.write("profile.yaml", profile);
  result("core.init", {{"home-dir", _dir.path}, {"version", 1}});
  result("config.setup", {{"base", {{"path", path}, {"overlay", "mixed-port: " + std::to_string(port) + "\n"}}},
                          {"selected-map", Json::object()}, {"options", Json::object()}});
  result("listener.start");
}

std::vector<std::string> CoreProcess::logLines() {
  // The reader may be appending, so callers get a copy made under the lock.
  std::lock_guard lock(_mutex);
  return _log;
}

void CoreProcess::holdReading() {
  std::lock_guard lock(_mutex);
  _held = true;
}

void CoreProcess::resumeReading() {
  std::lock_guard lock(_mutex);
  _held = false;
  _arrived.notify_all();
}

uint64_t CoreProcess::eventBytes() {
  std::lock_guard lock(_mutex);
  return _eventBytes;
}

std::vector<Json> CoreProcess::connectionEvents() {
  std::lock_guard lock(_mutex);
  return _connectionEvents;
}

uint64_t CoreProcess::residentBytes() const {
  std::ifstream status("/proc/" + std::to_string(_pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;  // given in kB
  return 0;
}

// The command name may itself hold spaces and parentheses, so fields are counted from the last
// closing one.
uint64_t CoreProcess::cpuTicks() const {
  std::ifstream stat("/proc/" + std::to_string(_pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // After the command's closing parenthesis: state is field 3, utime 14 and stime 15.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  uint64_t utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return utime + stime;
}

std::pair<uint64_t, uint64_t> CoreProcess::fileLimits() const {
  std::ifstream limits("/proc/" + std::to_string(_pid) + "/limits");
  std::string line;
  while (std::getline(limits, line)) {
    if (line.rfind("Max open files", 0) != 0) continue;
    std::istringstream fields(line.substr(14));
    uint64_t soft = 0, hard = 0;
    fields >> soft >> hard;
    return {soft, hard};
  }
  return {0, 0};
}

EchoHub::EchoHub() {
  // Non-blocking, so that the accept loop below ends when no client is waiting.
  _listenFd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  // Port 0 lets the kernel choose a free port, which getsockname then reads back.
  if (bind(_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(_listenFd, 4096) != 0 ||
      getsockname(_listenFd, reinterpret_cast<sockaddr*>(&addr), &size) != 0)
    throw std::runtime_error("cannot listen for the echo hub");
  _port = ntohs(addr.sin_port);
  _epoll = epoll_create1(0);
  // epoll_wait has no time-out, so the destructor needs this descriptor to wake the thread.
  _wake = eventfd(0, 0);
  for (const int fd : {_listenFd, _wake}) {
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.fd = fd;
    epoll_ctl(_epoll, EPOLL_CTL_ADD, fd, &e);
  }
  _thread = std::thread([this] {
    std::vector<int> clients;
    epoll_event events[64];
    char buffer[16384];
    while (true) {
      const int n = epoll_wait(_epoll, events, 64, -1);
      for (int i = 0; i < n; ++i) {
        const int fd = events[i].data.fd;
        if (fd == _wake) {
          for (const int c : clients) close(c);
          return;
        }
        if (fd == _listenFd) {
          int c;
          while ((c = accept4(_listenFd, nullptr, nullptr, 0)) >= 0) {
            epoll_event e{};
            e.events = EPOLLIN;
            e.data.fd = c;
            epoll_ctl(_epoll, EPOLL_CTL_ADD, c, &e);
            clients.push_back(c);
          }
          continue;
        }
        // One read for each readiness report is enough: epoll is level-triggered here, so bytes
        // beyond the buffer are reported again.
        const ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
          sendAll(fd, std::string(buffer, size_t(got)));
        } else if (got == 0 || errno != EAGAIN) {
          epoll_ctl(_epoll, EPOLL_CTL_DEL, fd, nullptr);
          close(fd);
          std::erase(clients, fd);
        }
      }
    }
  });
}

EchoHub::~EchoHub() {
  // The write makes `_wake` readable; the thread then closes its clients and returns, and the
  // descriptors it polls are closed only after the join.
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(_wake, &one, sizeof one);
  _thread.join();
  close(_wake);
  close(_epoll);
  close(_listenFd);
}

}  // namespace ovcoretest
