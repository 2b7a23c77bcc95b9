/*
 * Runs a real WireGuard peer for the tests: a wireguard-go daemon inside its own network
 * namespace, with a TCP server that sends a fixed blob and a UDP echo server behind the tunnel.
 * The constructor makes the namespace, then starts and configures the daemon, then forks the
 * servers, which need the tunnel address to exist before they can bind. Child processes are
 * recorded in one list, which the destructor uses to stop and reap them before it deletes the
 * namespace. A test thread moves into the namespace with enter() and back with leave(). Creating
 * the namespace needs root.
 */
#include "wg_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace ovwgtest {

using ovcoretest::programOutput;
using ovcoretest::runProgram;

namespace {

// wg ends its output with a newline, which would upset the length check in makeKeys().
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// Named namespaces appear as files under /run/netns. The caller owns the descriptor and must close
// it.
int openNamespace(const std::string& ns) {
  const int fd = open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open namespace " + ns);
  return fd;
}

sockaddr_in address(const char* ip, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, ip, &a.sin_addr);
  return a;
}

// The child's servers: system calls only (the parent may have threads).
[[noreturn]] void serve(int ready, const std::string& bytes) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  const int echo = socket(AF_INET, SOCK_DGRAM, 0);
  const int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in tcpAt = address(kServerTunnelIp, kBlobPort), udpAt = address(kServerTunnelIp, kEchoPort);
  // _exit skips the exit handlers and stdio buffers inherited from the parent, which are not this
  // child's to run or flush.
  if (bind(listener, reinterpret_cast<sockaddr*>(&tcpAt), sizeof tcpAt) != 0 || listen(listener, 16) != 0 ||
      bind(echo, reinterpret_cast<sockaddr*>(&udpAt), sizeof udpAt) != 0)
    _exit(3);
  const char ok = 1;
  // Sent after both sockets are bound and the listener is open, so a test that waited for this
  // byte can connect at once.
  if (write(ready, &ok, 1) != 1) _exit(4);
  char datagram[2048];
  static const char prefix[] = "echo:";
  while (true) {
    pollfd fds[2] = {{listener, POLLIN, 0}, {echo, POLLIN, 0}};
    if (poll(fds, 2, -1) <= 0) continue;
    if (fds[0].revents & POLLIN) {
      const int client = accept(listener, nullptr, nullptr);
      // send may take part of the data, so the loop continues from the count sent. MSG_NOSIGNAL
      // turns a client that hangs up early into an error return; otherwise SIGPIPE would kill both
      // servers.
      for (size_t sent = 0; client >= 0 && sent < bytes.size();) {
        const ssize_t n = send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += size_t(n);
      }
      if (client >= 0) close(client);
    }
    if (fds[1].revents & POLLIN) {
      sockaddr_in from{};
      socklen_t length = sizeof from;
      std::memcpy(datagram, prefix, 5);
      // The payload lands just after the 5-byte prefix, so "hi" goes back as "echo:hi" without
      // another copy. An empty datagram gives n = 0 and is answered with the bare prefix.
      const ssize_t n = recvfrom(echo, datagram + 5, sizeof datagram - 5, 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (n >= 0) sendto(echo, datagram, size_t(n) + 5, 0, reinterpret_cast<sockaddr*>(&from), length);
    }
  }
}

}  // namespace

KeyPair makeKeys() {
  KeyPair k;
  k.privateKey = trimmed(programOutput({"wg", "genkey"}));
  k.publicKey = trimmed(programOutput({"sh", "-c", "echo '" + k.privateKey + "' | wg pubkey"}));
  // A 32-byte key is 44 characters in base64; any other length means that a command failed.
  if (k.privateKey.size() != 44 || k.publicKey.size() != 44) throw std::runtime_error("wg genkey/pubkey failed");
  return k;
}

std::string makePresharedKey() { return trimmed(programOutput({"wg", "genpsk"})); }

std::string blob(size_t n) {
  std::string out(n, '\0');
  // The shifted term changes every 2048 bytes, so neighbouring blocks differ and lost or reordered
  // data shows up. Byte 0 is 0, byte 1 is 131, byte 2048 is 1.
  for (size_t i = 0; i < n; ++i) out[i] = char((i * 131) ^ (i >> 11));
  return out;
}

WgPeer::WgPeer(const std::string& clientPublicKey, const std::string& presharedKey) {
  // The process id keeps test processes running side by side apart. Two peers alive in one process
  // would share a name, and the second would fail at netns add.
  const std::string id = std::to_string(getpid());
  _ns = "ovwg" + id;
  _device = "ovwg" + id;
  server = makeKeys();
  if (runProgram({"ip", "netns", "add", _ns}) != 0) throw std::runtime_error("ip netns add failed (needs root)");
  // Loopback starts down in a new namespace.
  ip({"link", "set", "lo", "up"});
  _clientPublic = clientPublicKey;
  _psk = presharedKey;
  startDaemon();
  // The servers, in a child inside the namespace; it tells when they listen.
  const std::string bytes = blob(kBlobSize);
  int ready[2];
  if (pipe(ready) != 0) throw std::runtime_error("pipe");
  const int ns = openNamespace(_ns);
  const pid_t pid = fork();
  if (pid == 0) {
    // Ends with the test: a test that aborts (a sanitizer's report) leaves no server holding its
    // output open, which would keep the test runner waiting.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    close(ready[0]);
    if (setns(ns, CLONE_NEWNET) != 0) _exit(2);
    serve(ready[1], bytes);
  }
  close(ns);
  // With the parent's copy of the write end closed, a child that dies early shows up as end of
  // file, and the wait below ends without using its full 10 seconds.
  close(ready[1]);
  if (pid < 0) throw std::runtime_error("fork");
  _children.push_back(pid);
  char ok = 0;
  pollfd wait{ready[0], POLLIN, 0};
  const bool up = poll(&wait, 1, 10000) == 1 && read(ready[0], &ok, 1) == 1 && ok == 1;
  close(ready[0]);
  if (!up) throw std::runtime_error("the servers in the namespace did not start");
}

WgPeer::~WgPeer() {
  // Brings the thread home before the namespace is deleted.
  if (_home >= 0) leave();
  for (pid_t pid : _children) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  runProgram({"ip", "netns", "del", _ns});
}

void WgPeer::startDaemon() {
  _daemon = spawn({"wireguard-go", _device}, _dir.path + "/wireguard-go.log");
  // Its control socket appears once the device is made.
  const std::string control = "/var/run/wireguard/" + _device + ".sock";
  struct stat st{};
  // Waits up to 200 * 50 ms = 10 s. If the socket does not appear, the wg command below fails and
  // throws.
  for (int i = 0; i < 200 && stat(control.c_str(), &st) != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // wg set takes keys as file paths, not as values on the command line.
  const std::string serverKey = _dir.write("server.key", server.privateKey + "\n");
  const std::string psk = _dir.write("psk", _psk + "\n");
  if (runProgram({"ip", "netns", "exec", _ns, "wg", "set", _device, "listen-port", std::to_string(kPeerPort), "private-key", serverKey,
                  "peer", _clientPublic, "allowed-ips", "10.66.0.2/32", "preshared-key", psk}) != 0)
    throw std::runtime_error("wg set failed (" + _dir.path + "/wireguard-go.log)");
  ip({"addr", "add", std::string(kServerTunnelIp) + "/24", "dev", _device});
  ip({"link", "set", _device, "up"});
}

// Replaces the daemon but keeps the keys, port and servers. Its sessions are lost, so the client
// has to handshake again.
void WgPeer::restart() {
  kill(_daemon, SIGTERM);
  waitpid(_daemon, nullptr, 0);
  // The pid is already reaped and could be reused, so the destructor must not signal it; spawn()
  // records the new one.
  _children.erase(std::find(_children.begin(), _children.end(), _daemon));
  // Gone once its device is.
  for (int i = 0; i < 200 && runProgram({"ip", "-n", _ns, "link", "show", _device}) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // A leftover socket file would satisfy startDaemon()'s wait before the new daemon is ready.
  unlink(("/var/run/wireguard/" + _device + ".sock").c_str());
  startDaemon();
}

pid_t WgPeer::spawn(const std::vector<std::string>& argv, const std::string& log) {
  // ip and env each replace themselves with the next program, so the forked pid becomes the
  // daemon's own. The foreground setting stops wireguard-go from detaching, which would break kill
  // and waitpid on that pid.
  std::vector<std::string> all = {"ip", "netns", "exec", _ns, "env", "WG_PROCESS_FOREGROUND=1", "LOG_LEVEL=debug"};
  all.insert(all.end(), argv.begin(), argv.end());
  std::vector<char*> args;
  // These pointers refer into the strings of all, which must stay unchanged until execvp.
  for (auto& a : all) args.push_back(a.data());
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(out, 2);
    execvp(args[0], args.data());
    _exit(127);
  }
  if (pid < 0) throw std::runtime_error("fork");
  _children.push_back(pid);
  return pid;
}

void WgPeer::ip(const std::vector<std::string>& args) const {
  std::vector<std::string> all = {"ip", "-n", _ns};
  all.insert(all.end(), args.begin(), args.end());
  if (runProgram(all) != 0) throw std::runtime_error("ip " + args.front() + " failed in " + _ns);
}

// setns moves just the calling thread, so leave() must run on the same one. Sockets opened in
// between stay in the namespace after the thread returns.
void WgPeer::enter() {
  _home = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  const int ns = openNamespace(_ns);
  const int entered = setns(ns, CLONE_NEWNET);
  close(ns);
  if (entered != 0) throw std::runtime_error("setns failed");
}

void WgPeer::leave() {
  setns(_home, CLONE_NEWNET);
  close(_home);
  // -1 marks the thread as home, so the destructor does not leave twice.
  _home = -1;
}

long WgPeer::latestHandshake() const {
  const std::string out = programOutput({"ip", "netns", "exec", _ns, "wg", "show", _device, "latest-handshakes"});
  const size_t tab = out.find('\t');
  // The output is the peer's key, a tab and a time in seconds; stol stops at the newline. Without
  // a tab the result is 0, the same as wg reports before any handshake.
  return tab == std::string::npos ? 0 : std::stol(out.substr(tab + 1));
}

}  // namespace ovwgtest
