/*
 * Builds three network namespaces joined by veth pairs, runs code and programs inside them, and
 * offers the small TCP, UDP and DNS clients the tests use there. External commands go through one
 * fork-and-exec helper. Work inside a namespace is done by a forked child that calls setns, and
 * its result returns as text over a pipe. Long-lived children are recorded by pid, so the
 * destructor can end them before it deletes the namespaces. Entering a namespace on the calling
 * thread itself is a separate route, and it has to be undone on that same thread.
 */
#include "netns_lab.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace ovtuntest {

namespace {

int openNamespace(const std::string& name) { return ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC); }

// On Linux the send timeout also bounds a blocking connect, so the callers set both before
// connecting.
void setTimeouts(int fd, int seconds) {
  timeval tv{seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

}  // namespace

// A colon in the text picks IPv6, since no dotted IPv4 address holds one. The length is that of
// the family's own structure, not of the larger storage around it.
Endpoint endpoint(const std::string& ip, uint16_t port) {
  Endpoint e;
  if (ip.find(':') != std::string::npos) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&e.storage);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(port);
    inet_pton(AF_INET6, ip.c_str(), &a->sin6_addr);
    e.length = sizeof *a;
    e.family = AF_INET6;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&e.storage);
    a->sin_family = AF_INET;
    a->sin_port = htons(port);
    inet_pton(AF_INET, ip.c_str(), &a->sin_addr);
    e.length = sizeof *a;
  }
  return e;
}

// Standard output and error share one pipe, which is read to its end before waitpid; waiting first
// would hang once a program filled the pipe. Gives 127 when the program cannot be executed, and -1
// when the pipe cannot be made or a signal ended the program.
int run(const std::vector<std::string>& argv, std::string* output) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    // The copies made by dup2 do not inherit close-on-exec, so descriptors 1 and 2 survive execvp
    // while both pipe ends close.
    dup2(out[1], 1);
    dup2(out[1], 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  // The parent has to drop its own write end, or the read loop below would never see the end of
  // the output.
  close(out[1]);
  std::string text;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string whyNoNamespaces() {
  if (geteuid() != 0) return "these tests need root (network namespaces and a TUN device)";
  if (access("/dev/net/tun", R_OK | W_OK) != 0) return "there is no /dev/net/tun";
  if (run({"ip", "-V"}) != 0) return "there is no ip tool (iproute2)";
  // Being root is not always enough, for example in a container, so a namespace is really made and
  // removed. The pid in its name keeps parallel test processes apart.
  const std::string probe = "ovtprobe" + std::to_string(getpid());
  if (run({"ip", "netns", "add", probe}) != 0) return "ip netns add is not allowed here";
  run({"ip", "netns", "del", probe});
  return {};
}

NetnsLab::NetnsLab() {
  const std::string id = std::to_string(getpid());
  client = "ovt" + id + "c";
  core = "ovt" + id + "k";
  sink = "ovt" + id + "s";
  device = "ovt" + id;
  // With pid 4321 the device is ovt4321 and the client's link is ovc4321a to ovc4321b. Interface
  // names may have at most 15 characters, which these short prefixes leave room for.
  const std::string cv = "ovc" + id, sv = "ovs" + id;  // veth pairs: <name>a and <name>b
  // The order matters: namespaces come before the links placed in them, and an address and a
  // raised link come before the route whose gateway they make reachable. "nodad" makes an IPv6
  // address usable at once instead of after duplicate detection. Forwarding lets the core's
  // namespace pass packets between its two links, and rp_filter=0 stops the kernel from dropping
  // packets whose way back would use another interface.
  const std::vector<std::vector<std::string>> steps = {
      {"ip", "netns", "add", client},
      {"ip", "netns", "add", core},
      {"ip", "netns", "add", sink},
      {"ip", "link", "add", cv + "a", "netns", client, "type", "veth", "peer", "name", cv + "b", "netns", core},
      {"ip", "link", "add", sv + "a", "netns", core, "type", "veth", "peer", "name", sv + "b", "netns", sink},
      {"ip", "-n", client, "addr", "add", std::string(kClientIp) + "/24", "dev", cv + "a"},
      {"ip", "-n", client, "link", "set", cv + "a", "up"},
      {"ip", "-n", client, "link", "set", "lo", "up"},
      {"ip", "-n", client, "route", "add", "default", "via", "10.201.1.1"},
      {"ip", "-n", client, "addr", "add", std::string(kClientIp6) + "/64", "dev", cv + "a", "nodad"},
      {"ip", "-n", client, "-6", "route", "add", "default", "via", "fd01::1"},
      {"ip", "-n", core, "addr", "add", "10.201.1.1/24", "dev", cv + "b"},
      {"ip", "-n", core, "addr", "add", std::string(kCoreToSinkIp) + "/24", "dev", sv + "a"},
      {"ip", "-n", core, "addr", "add", "fd01::1/64", "dev", cv + "b", "nodad"},
      {"ip", "-n", core, "addr", "add", std::string(kCoreToSinkIp6) + "/64", "dev", sv + "a", "nodad"},
      {"ip", "-n", core, "link", "set", cv + "b", "up"},
      {"ip", "-n", core, "link", "set", sv + "a", "up"},
      {"ip", "-n", core, "link", "set", "lo", "up"},
      {"ip", "netns", "exec", core, "sysctl", "-qw", "net.ipv4.ip_forward=1"},
      {"ip", "netns", "exec", core, "sysctl", "-qw", "net.ipv6.conf.all.forwarding=1"},
      {"ip", "netns", "exec", core, "sysctl", "-qw", "net.ipv4.conf.all.rp_filter=0"},
      {"ip", "netns", "exec", core, "sysctl", "-qw", "net.ipv4.conf.default.rp_filter=0"},
      {"ip", "-n", sink, "addr", "add", std::string(kSinkIp) + "/24", "dev", sv + "b"},
      {"ip", "-n", sink, "link", "set", sv + "b", "up"},
      {"ip", "-n", sink, "link", "set", "lo", "up"},
      {"ip", "-n", sink, "route", "add", "default", "via", kCoreToSinkIp},
      {"ip", "-n", sink, "addr", "add", std::string(kSinkIp6) + "/64", "dev", sv + "b", "nodad"},
      {"ip", "-n", sink, "-6", "route", "add", "default", "via", kCoreToSinkIp6},
  };
  for (const auto& step : steps) {
    std::string output;
    if (run(step, &output) != 0) {
      std::string command;
      for (const auto& s : step) command += s + " ";
      // The destructor does not run for an object whose constructor throws, so the namespaces are
      // removed here. Deleting one that was not made yet just fails, and that status is ignored.
      for (const auto& ns : {client, core, sink}) run({"ip", "netns", "del", ns});
      throw std::runtime_error("network namespace setup failed at: " + command + "\n" + output);
    }
  }
}

// Children go first, newest to oldest, because a process still inside a namespace keeps it alive
// after its name is deleted. Each waitpid blocks until that child has ended on SIGTERM.
NetnsLab::~NetnsLab() {
  leave();
  for (auto it = _children.rbegin(); it != _children.rend(); ++it) {
    kill(*it, SIGTERM);
    waitpid(*it, nullptr, 0);
  }
  // The veth pairs and the device go with their namespaces.
  for (const auto& ns : {client, core, sink}) run({"ip", "netns", "del", ns});
}

// Only the calling thread moves, hence thread-self. The first call keeps the way home; a second
// one before leave() does not overwrite it, so leave() still returns to where the thread began.
void NetnsLab::enter(const std::string& ns) {
  if (_home < 0) _home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  const int fd = openNamespace(ns);
  if (fd < 0 || setns(fd, CLONE_NEWNET) != 0) throw std::runtime_error("cannot enter namespace " + ns);
  close(fd);
}

void NetnsLab::leave() {
  // Without an earlier enter() there is nothing to undo, which lets the destructor call this
  // unconditionally.
  if (_home < 0) return;
  setns(_home, CLONE_NEWNET);
  close(_home);
  _home = -1;
}

// The fork keeps the caller's own namespace unchanged. It also means that `work` acts on a copy of
// memory: only the returned string comes back, and changes to captured variables are lost.
// Failures to set up come back as text beginning with "error:".
std::string NetnsLab::in(const std::string& ns, const std::function<std::string()>& work) const {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return "error: pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    close(out[0]);
    const int fd = openNamespace(ns);
    std::string result = fd >= 0 && setns(fd, CLONE_NEWNET) == 0 ? work() : "error: cannot enter " + ns;
    size_t done = 0;
    // A result can be far larger than the pipe holds, such as a download of several megabytes, so
    // the write is repeated while the parent reads.
    while (done < result.size()) {
      const ssize_t n = write(out[1], result.data() + done, result.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    // _exit skips the exit handlers and the unflushed stdio buffers that the child copied from the
    // test process.
    _exit(0);
  }
  close(out[1]);
  std::string text;
  char buffer[65536];
  pollfd p{out[0], POLLIN, 0};
  // A bound, not a wait: the work may start a core, which under the sanitizers on a loaded
  // machine takes several seconds before it answers.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  // Polling in slices of 200 ms lets the deadline be checked while the child is silent. POLLHUP
  // counts as readable too, so that read can return 0 and end the loop.
  while (std::chrono::steady_clock::now() < deadline && poll(&p, 1, 200) >= 0) {
    if (!(p.revents & (POLLIN | POLLHUP))) continue;
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, size_t(n));
  }
  close(out[0]);
  kill(pid, SIGKILL);  // a child still at work past the deadline
  // Until this reaps the child its pid cannot be reused, so the kill above cannot hit another
  // process even when the child has already finished.
  waitpid(pid, nullptr, 0);
  return text;
}

// The exit status is dropped. Since run() merges both streams, a failing command shows up as its
// error text in the result.
std::string NetnsLab::ip(const std::string& ns, const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {"ip", "-n", ns};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string out;
  run(argv, &out);
  return out;
}

// The parent is not told of a failed setns (exit 126) or exec (127); with a port given, either one
// surfaces as the exception from waitFor().
pid_t NetnsLab::start(const std::string& ns, const std::vector<std::string>& argv, const std::string& address, uint16_t port) {
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // none outlives the test, however it ends
    const int fd = openNamespace(ns);
    if (fd < 0 || setns(fd, CLONE_NEWNET) != 0) _exit(126);
    const int null = ::open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  // Recorded before the wait, so the destructor still ends the child if waitFor() throws.
  _children.push_back(pid);
  if (port) waitFor(ns, address, port);
  return pid;
}

// Like start(), but the child runs a function on its copy of the test's memory, so later changes
// in the parent do not reach it.
pid_t NetnsLab::serve(const std::string& ns, const std::function<void()>& server, const std::string& address, uint16_t port) {
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // none outlives the test, however it ends
    const int fd = openNamespace(ns);
    if (fd < 0 || setns(fd, CLONE_NEWNET) != 0) _exit(126);
    server();
    _exit(0);
  }
  _children.push_back(pid);
  if (port) waitFor(ns, address, port);
  return pid;
}

// Makes up to 250 attempts with 20 ms between them, so at least 5 seconds pass before it gives up.
// Each attempt is a real TCP connection closed at once, which the server has to put up with as its
// first client; a server with UDP alone would never count as up.
void NetnsLab::waitFor(const std::string& ns, const std::string& address, uint16_t port) {
  for (int i = 0; i < 250; ++i) {
    const std::string answer = in(ns, [&] {
      const Endpoint a = endpoint(address, port);
      const int fd = socket(a.family, SOCK_STREAM, 0);
      const bool ok = connect(fd, a.address(), a.length) == 0;
      close(fd);
      return std::string(ok ? "up" : "down");
    });
    if (answer == "up") return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  throw std::runtime_error("nothing listens on " + address + ":" + std::to_string(port) + " in " + ns);
}

std::string tcpDownload(const std::string& ip, uint16_t port) {
  const Endpoint a = endpoint(ip, port);
  const int fd = socket(a.family, SOCK_STREAM, 0);
  setTimeouts(fd, 5);
  if (connect(fd, a.address(), a.length) != 0) {
    // The reason is taken before close(), which may change errno.
    const std::string why = std::strerror(errno);
    close(fd);
    return "error: connect: " + why;
  }
  std::string got;
  char buffer[65536];
  while (true) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n == 0) break;
    if (n < 0) {
      const std::string why = std::strerror(errno);
      close(fd);
      // Bytes received before a failure are only counted, so a cut download cannot pass for a
      // complete one.
      return "error: " + why + " after " + std::to_string(got.size()) + " bytes";
    }
    got.append(buffer, size_t(n));
  }
  close(fd);
  return got;
}

std::vector<std::string> udpRoundTrips(const std::string& ip, uint16_t port, const std::vector<std::string>& payloads) {
  const Endpoint a = endpoint(ip, port);
  const int fd = socket(a.family, SOCK_DGRAM, 0);
  timeval tv{0, 500000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  // On a UDP socket connect sends nothing: it fixes the peer, so send needs no address and
  // datagrams from elsewhere are filtered out.
  connect(fd, a.address(), a.length);
  char buffer[65536];
  std::vector<std::string> answers;
  for (const std::string& payload : payloads) {
    std::string answer = "no answer";
    // Eight tries of half a second each: about 4 seconds of silence before a payload is given up.
    for (int attempt = 0; attempt < 8 && answer == "no answer"; ++attempt) {
      send(fd, payload.data(), payload.size(), 0);
      // An answer to an earlier payload's repeat is passed over.
      for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) >= 0;) {
        const std::string got(buffer, size_t(n));
        if (payloads.size() == 1 || (got.size() >= payload.size() && got.compare(got.size() - payload.size(), payload.size(), payload) == 0)) {
          answer = got;
          break;
        }
      }
    }
    answers.push_back(answer);
  }
  close(fd);
  return answers;
}

std::string udpRoundTrip(const std::string& ip, uint16_t port, const std::string& payload) { return udpRoundTrips(ip, port, {payload}).front(); }

std::string dnsLookup(const std::string& server, const std::string& name, bool overTcp) {
  std::string q = {'\x12', '\x34', '\x01', '\x00', '\x00', '\x01', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00'};
  size_t start = 0;
  // Each label is written after its length, so "lan.test" becomes 3 "lan" 4 "test".
  while (start <= name.size()) {
    const size_t dot = name.find('.', start);
    const std::string label = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    q += char(label.size());
    q += label;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // The root label's zero, then type A and class IN. The explicit length is needed because the
  // literal holds zero bytes.
  q += std::string("\x00\x00\x01\x00\x01", 5);
  std::string answer;
  if (overTcp) {
    const Endpoint a = endpoint(server, 53);
    const int fd = socket(a.family, SOCK_STREAM, 0);
    setTimeouts(fd, 5);
    if (connect(fd, a.address(), a.length) != 0) {
      close(fd);
      return "no answer";
    }
    // DNS over TCP puts a two-byte length, high byte first, before the message: the query for
    // "lan.test" has 26 bytes, sent as 0x00 0x1a.
    const std::string framed = std::string{char(q.size() >> 8), char(q.size() & 0xff)} + q;
    send(fd, framed.data(), framed.size(), 0);
    char buffer[4096];
    ssize_t n = 0;
    while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
      answer.append(buffer, size_t(n));
      // Stops once the announced length has arrived, without waiting for the server to close the
      // connection.
      if (answer.size() >= 2 && answer.size() >= 2 + (size_t(uint8_t(answer[0])) << 8 | uint8_t(answer[1]))) break;
    }
    close(fd);
    if (answer.size() < 2) return "no answer";
    answer = answer.substr(2);
  } else {
    answer = udpRoundTrip(server, 53, q);
    if (answer == "no answer") return answer;
  }
  // The reply has to carry the query's id and be at least as long as the query, since the records
  // are looked for behind the repeated question.
  if (answer.size() < q.size() || answer[0] != q[0] || answer[1] != q[1]) return "no answer";
  const int count = uint8_t(answer[6]) << 8 | uint8_t(answer[7]);
  size_t at = q.size();  // past the question, which the answer repeats
  // Twelve bytes are a name pointer (2), type (2), class (2), TTL (4) and data length (2). For
  // "lan.test" the first record starts at 26, its type is at 28, its length at 36 and its address
  // at 38.
  for (int i = 0; i < count && at + 12 <= answer.size(); ++i) {
    at += (uint8_t(answer[at]) & 0xc0) == 0xc0 ? 2 : 0;  // a pointer to the question's name
    const int type = uint8_t(answer[at]) << 8 | uint8_t(answer[at + 1]);
    const size_t length = size_t(uint8_t(answer[at + 8])) << 8 | uint8_t(answer[at + 9]);
    at += 10;
    if (type == 1 && length == 4 && at + 4 <= answer.size())
      return std::to_string(uint8_t(answer[at])) + "." + std::to_string(uint8_t(answer[at + 1])) + "." +
             std::to_string(uint8_t(answer[at + 2])) + "." + std::to_string(uint8_t(answer[at + 3]));
    // Records of another type, such as a CNAME before the address, are stepped over by their
    // length.
    at += length;
  }
  return "none";
}

}  // namespace ovtuntest
