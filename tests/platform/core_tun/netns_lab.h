#pragma once

// Network namespaces for the core's namespace tests (TUN mode, LAN access), named with the
// test's pid and removed at the end: a client namespace whose default route leads to the core's
// namespace, and a sink namespace behind it where the destinations and upstream proxies listen.
// Programs run inside with fork and setns, and are ended by pid.

#include <sys/socket.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace ovtuntest {

// Addresses: client 10.201.1.2 (its gateway, the core's side, 10.201.1.1), sink 10.201.2.2
// (the core's side 10.201.2.1).
inline constexpr const char* kClientIp = "10.201.1.2";
inline constexpr const char* kCoreToSinkIp = "10.201.2.1";
inline constexpr const char* kSinkIp = "10.201.2.2";
// And IPv6: client fd01::2 (gateway fd01::1), sink fd02::2 (the core's side fd02::1).
inline constexpr const char* kClientIp6 = "fd01::2";
inline constexpr const char* kCoreToSinkIp6 = "fd02::1";
inline constexpr const char* kSinkIp6 = "fd02::2";

// An IPv4 or IPv6 address (by its text) and port, for the socket calls.
struct Endpoint {
  sockaddr_storage storage{};
  socklen_t length = 0;
  int family = AF_INET;
  const sockaddr* address() const { return reinterpret_cast<const sockaddr*>(&storage); }
};
Endpoint endpoint(const std::string& ip, uint16_t port);

// Why these tests cannot run here; empty when they can (root, ip netns, /dev/net/tun).
std::string whyNoNamespaces();

// Runs `argv` and waits: its exit status (its output is dropped unless `output` is given).
int run(const std::vector<std::string>& argv, std::string* output = nullptr);

class NetnsLab {
public:
  NetnsLab();  // throws std::runtime_error, with what it made removed
  ~NetnsLab();
  NetnsLab(const NetnsLab&) = delete;
  NetnsLab& operator=(const NetnsLab&) = delete;

  std::string client, core, sink;  // namespace names
  std::string device;              // the TUN device's name for the core

  // Runs `work` in a child process inside namespace `ns`: what it returns (at most 10 s).
  std::string in(const std::string& ns, const std::function<std::string()>& work) const;
  // The output of `ip ARGS` run inside `ns`.
  std::string ip(const std::string& ns, const std::vector<std::string>& args) const;

  // Enters `ns` on this thread (threads made after it are there too) and comes back.
  void enter(const std::string& ns);
  void leave();

  // Starts a program inside `ns`, or a function there (it runs until ended); ended by pid in
  // the destructor. Waits until tcp `port` on `address` in `ns` answers (0: no wait).
  pid_t start(const std::string& ns, const std::vector<std::string>& argv, const std::string& address = "", uint16_t port = 0);
  pid_t serve(const std::string& ns, const std::function<void()>& server, const std::string& address = "", uint16_t port = 0);

private:
  void waitFor(const std::string& ns, const std::string& address, uint16_t port);
  std::vector<pid_t> _children;
  int _home = -1;  // this thread's namespace before enter()
};

// Client side helpers, meant to run inside the client namespace (in NetnsLab::in).
// The bytes a TCP connection to ip:port gives until it closes; "error: ..." when it fails.
std::string tcpDownload(const std::string& ip, uint16_t port);
// One datagram out, the first answer back (sent again a few times when none comes);
// "no answer" when none does.
std::string udpRoundTrip(const std::string& ip, uint16_t port, const std::string& payload);
// The same for each payload in turn, from one socket (one flow): the answers, each ending in its
// payload.
std::vector<std::string> udpRoundTrips(const std::string& ip, uint16_t port, const std::vector<std::string>& payloads);
// An A query for `name` to server:53 over UDP (or TCP): the first address of the answer, "none"
// when the answer holds none, "no answer" when none comes.
std::string dnsLookup(const std::string& server, const std::string& name, bool overTcp = false);

}  // namespace ovtuntest
