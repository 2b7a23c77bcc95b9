/*
 * Runs a core inside the test program and surrounds it with the upstreams, clients and sockets the
 * tests need. PipeHarness talks to the core over a Unix socket in frames with a four-byte length;
 * events that arrive while it waits for a reply are queued, and event() and takeEvents() draw on
 * that queue. Process starts a real proxy program and is ready once its port is bound, while the
 * small servers here each run on a thread that their destructor ends and joins. The socket helpers
 * block, and they report a peer that closed or stayed silent past its time limit as a short or
 * empty result, so callers check sizes.
 */
#include "harness.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <zlib.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <ctime>
#include <algorithm>
#include <set>
#include <sstream>
#include <fstream>
#include <stdexcept>

// Passed to posix_spawnp in programOutput, so the program started there sees this one's
// environment.
extern char** environ;

namespace ovcoretest {

namespace {

// The test servers write to peers the core may already have closed (a refused certificate, a
// dropped upstream); such a write must fail with EPIPE, as in the core's own program, rather
// than end the whole test program.
[[maybe_unused]] const bool kSigpipeIgnored = [] {
  // Runs during static initialisation, before any test. An ignored signal stays ignored across
  // fork and exec, so the programs started from here begin with SIGPIPE ignored too.
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}();

// The text after the colon comes from errno, so it explains a system call that failed just before.
// Where the condition is about the bytes of a reply, only the part before the colon counts.
void check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what + ": " + std::strerror(errno));
}

constexpr int kClientTimeoutSeconds = 30;

// The limit holds for each recv or send, not for a whole exchange: a peer that sends a byte now
// and then can keep a reader going far longer. When it runs out the call returns -1, which the
// read loops below take as the end.
void setTimeout(int fd, int seconds) {
  timeval tv{seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}



}  // namespace

// Whether nothing holds `port` on loopback, for TCP and UDP alike (tests bind it either way).
static bool portIsFree(uint16_t port) {
  // SO_REUSEADDR is left unset, so a port with connections in TIME_WAIT counts as taken. A socket
  // that could not be made fails the bind and gives the same answer.
  for (const int type : {SOCK_STREAM, SOCK_DGRAM}) {
    const int fd = socket(AF_INET, type, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    if (!bound) return false;
  }
  return true;
}

uint16_t freePort() {
  // Ports come from just below the kernel's ephemeral range: a port the kernel hands out itself
  // (another test's bind to port 0, any outgoing connection's source) is taken from that range, so
  // between this check and the caller's bind only another test picking the same number can take
  // it. Never the same one twice in a process (a test's server and its mixed port once collided).
  static std::mutex lock;
  static std::set<uint16_t> given;
  // Seeded by process id and time, so test programs running side by side draw different sequences.
  // The lock guards both this generator and the set.
  static std::mt19937 random(static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(time(nullptr)));
  const std::lock_guard hold(lock);
  unsigned low = 32768;
  // If the file cannot be opened, low keeps 32768, the usual Linux default.
  if (std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range"); range) range >> low;
  const unsigned top = low > 2048 ? low - 1 : 65535;
  // With low at 32768 the picks run from 16768 to 32767. With low at 10000 they run from 1025,
  // above the privileged ports, to 9999. At 2048 or less there is too little room below, and 49152
  // to 65535 is used instead.
  const unsigned bottom = low > 2048 ? std::max(1025u, low > 17024 ? low - 16000 : 1025u) : 49152;
  std::uniform_int_distribution<unsigned> pick(bottom, top);
  for (int tries = 0; tries < 1000; ++tries) {
    const auto port = static_cast<uint16_t>(pick(random));
    if (!given.contains(port) && portIsFree(port)) {
      // Only a port that is handed out is remembered; one found busy may be drawn again later.
      given.insert(port);
      return port;
    }
  }
  throw std::runtime_error("no free loopback port below the ephemeral range");
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "core-test-XXXXXX").string();
  // mkdtemp writes the final name over the X's, so it needs the string's own writable buffer.
  check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
  path = pattern;
}

TempDir::~TempDir() {
  // The overload with an error code does not throw for a file system error, which in a destructor
  // would end the program.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& text) const {
  const std::string file = path + "/" + name;
  // The temporary stream closes at the end of this statement, so the text is in the file before a
  // program is started on the returned path.
  std::ofstream(file, std::ios::binary) << text;
  return file;
}

PipeHarness::PipeHarness() {
  const std::string socketPath = _dir.path + "/pipe.sock";
  // Not inherited: a server a test starts later must not hold the pipe open past its end.
  _listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The address was zeroed and one byte is held back, so the path stays terminated.
  std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
  check(bind(_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0, "bind pipe");
  // Listening has to come before the core connects. The backlog then holds the connection until
  // accept4 takes it on this same thread.
  check(listen(_listenFd, 1) == 0, "listen pipe");
  _core = std::make_unique<ovplat::core::Core>(_io);
  _core->connect(socketPath);
  _fd = accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  check(_fd >= 0, "accept pipe");
  // A core that says nothing for ten seconds shows up in readFrame as a short header, which throws
  // instead of hanging the test.
  setTimeout(_fd, 10);
  _thread = std::thread([this] { _io.run(); });
}

PipeHarness::~PipeHarness() {
  // Closing the program's end is what ends the core.
  if (_fd >= 0) close(_fd);
  // The join waits for _io.run() to return, so the core and its io context are destroyed with no
  // thread left inside them.
  if (_thread.joinable()) _thread.join();
  close(_listenFd);
}

Json PipeHarness::frame(const std::string& body) {
  const uint32_t n = uint32_t(body.size());
  // The length goes lowest byte first and does not count itself: a body of 300 bytes is led by 2c
  // 01 00 00.
  std::string framed = {char(n & 0xff), char(n >> 8 & 0xff), char(n >> 16 & 0xff), char(n >> 24 & 0xff)};
  sendAll(_fd, framed + body);
  return readFrame();
}

// The next frame that is not an event; events are queued.
Json PipeHarness::readFrame() {
  while (true) {
    const std::string header = readSome(_fd, 4);
    if (header.size() != 4) throw std::runtime_error("the core closed the pipe (or sent nothing in time)");
    // Each byte passes through uint8_t because a plain char may be signed, and 0x80 or more would
    // smear ones over the higher bits. The last is widened first, so that the shift by 24 stays
    // out of an int's sign bit.
    const uint32_t length = uint8_t(header[0]) | uint8_t(header[1]) << 8 | uint8_t(header[2]) << 16 | uint32_t(uint8_t(header[3])) << 24;
    Json frame = Json::parse(readSome(_fd, length));
    // Events carry the method "message"; a frame with another method, or none, is taken as the
    // reply.
    if (frame.value("method", "") != "message") return frame;
    const Json& arguments = frame["arguments"];
    if (arguments.is_array()) _events.insert(_events.end(), arguments.begin(), arguments.end());
    else _events.push_back(arguments);
    // Hands control back to event() after each batch, so it can search the queue again. Without
    // this the loop would go on waiting for a reply that nobody asked for.
    if (_waitingForEvent) return nullptr;
  }
}

// Gives the oldest event of this type and leaves the others queued in order. It reads the pipe
// only when the queue has none, and a pipe silent past its limit throws from readFrame.
Json PipeHarness::event(const std::string& type) {
  while (true) {
    for (auto it = _events.begin(); it != _events.end(); ++it)
      if ((*it)["type"] == type) {
        Json data = (*it)["data"];
        _events.erase(it);
        return data;
      }
    _waitingForEvent = true;
    const Json frame = readFrame();
    _waitingForEvent = false;
    // One call is outstanding at a time and collects its own reply, so a reply here means the two
    // sides are out of step.
    if (!frame.is_null()) throw std::runtime_error("a reply while waiting for an event: " + frame.dump());
  }
}

// Does not read the pipe: it returns what earlier calls queued on their way to a reply, possibly
// nothing. A test therefore first makes a call whose reply follows the events it wants.
std::vector<Json> PipeHarness::takeEvents(const std::string& type) {
  std::vector<Json> out;
  for (auto it = _events.begin(); it != _events.end();) {
    if ((*it)["type"] == type) {
      out.push_back((*it)["data"]);
      it = _events.erase(it);
    } else {
      ++it;
    }
  }
  return out;
}

// Each call gets a fresh id, and the reply has to carry the same one. Null arguments leave the key
// out altogether.
Json PipeHarness::call(const std::string& method, const Json& arguments) {
  Json c = {{"id", std::to_string(++_next)}, {"method", method}};
  if (!arguments.is_null()) c["arguments"] = arguments;
  Json reply = frame(c.dump());
  if (reply.value("id", "") != c["id"]) throw std::runtime_error("reply for another call: " + reply.dump());
  return reply;
}

// For calls expected to succeed: an error reply becomes an exception. A test that wants to look at
// the error uses call() instead.
Json PipeHarness::result(const std::string& method, const Json& arguments) {
  Json reply = call(method, arguments);
  if (reply.contains("error")) throw std::runtime_error(method + " failed: " + reply["error"].dump());
  return reply["result"];
}

// Waits for a listener to appear or, with listening false, to go away. The deadline is checked
// after the probe, so even a zero bound tries once. Each probe that succeeds is a real connection,
// which the server sees as a client that leaves at once.
bool awaitListener(uint16_t port, bool listening, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (true) {
    const int fd = connectTo("127.0.0.1", port);
    if (fd >= 0) close(fd);
    if ((fd >= 0) == listening) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// UDP has no handshake to probe with, so this looks the port up in the kernel's socket tables.
bool awaitUdpBound(uint16_t port, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (true) {
    // Each line's second field is the local address, hex "address:port".
    for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
      std::ifstream in(table);
      std::string line;
      // The first line holds the column titles.
      std::getline(in, line);
      while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local;
        fields >> slot >> local;
        // The port is what follows the last colon, in hex: 0100007F:1F90 is port 8080.
        const size_t colon = local.rfind(':');
        if (colon != std::string::npos && std::stoul(local.substr(colon + 1), nullptr, 16) == port) return true;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

Process::Process(std::vector<std::string> argv, uint16_t waitPort, bool udp) {
  _pid = fork();
  if (_pid == 0) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only if execvp failed. _exit skips the exit handlers and buffered output copied from
    // the parent; the parent notices when the port does not open in time.
    _exit(127);
  }
  check(_pid > 0, "fork");
  if (udp ? awaitUdpBound(waitPort, std::chrono::seconds(5)) : awaitListener(waitPort, true, std::chrono::seconds(5))) return;
  // An object whose constructor throws gets no destructor call, so the child has to be ended here.
  stop();
  throw std::runtime_error(argv[0] + " did not listen on port " + std::to_string(waitPort));
}

Process::~Process() { stop(); }

void Process::stop() {
  // Makes a second stop() harmless, as when a test stops a server and the destructor follows. It
  // also keeps kill from being given -1, which would signal every process it may.
  if (_pid <= 0) return;
  kill(_pid, SIGTERM);
  // Waits without a limit for the program to end, which also reaps it.
  waitpid(_pid, nullptr, 0);
  _pid = -1;
}

Process startMicrosocks(uint16_t port, const std::string& user, const std::string& password) {
  std::vector<std::string> argv = {"microsocks", "-i", "127.0.0.1", "-p", std::to_string(port)};
  if (!user.empty()) argv.insert(argv.end(), {"-u", user, "-P", password});
  // The object is built directly in the caller's variable, so no temporary is destroyed on the way
  // and stops the server.
  return Process(argv, port);
}

Process startTinyproxy(uint16_t port, const TempDir& dir) {
  std::string conf = "Port " + std::to_string(port) + "\nListen 127.0.0.1\nAllow 127.0.0.1\nMaxClients 50\nLogLevel Critical\n";
  // Started as root, the server is told to run as an unprivileged user; otherwise it keeps the
  // user of the test.
  if (getuid() == 0) conf += "User nobody\nGroup nogroup\n";
  const std::string file = dir.write("tinyproxy-" + std::to_string(port) + ".conf", conf);
  // -d keeps tinyproxy in the foreground. If it went to the background, the process id held here
  // would no longer be the server's, and stop() would miss it.
  return Process({"tinyproxy", "-d", "-c", file}, port);
}

Process startSsServer(uint16_t port, const std::string& cipher, const std::string& password, bool udp) {
  std::vector<std::string> argv = {"ss-server", "-s", "127.0.0.1", "-p", std::to_string(port), "-k", password, "-m", cipher};
  // Adds UDP relaying to TCP, so waiting for the TCP port works either way.
  if (udp) argv.push_back("-u");
  return Process(argv, port);
}

Process startDante(uint16_t port, const TempDir& dir) {
  std::string conf = "logoutput: " + dir.path + "/dante-" + std::to_string(port) + ".log\n" +
                     "internal: 127.0.0.1 port = " + std::to_string(port) + "\nexternal: 127.0.0.1\n"
                     "clientmethod: none\nsocksmethod: none\n";
  // Settings come before the rules.
  if (getuid() == 0) conf += "user.privileged: root\nuser.unprivileged: nobody\n";
  // The first rule admits clients, the second their requests, and the third the answers coming
  // back from any address; without it UDP replies would not reach the client.
  conf += "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
          "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 command: connect bind udpassociate }\n"
          "socks pass { from: 0.0.0.0/0 to: 127.0.0.0/8 command: bindreply udpreply }\n";
  const std::string file = dir.write("dante-" + std::to_string(port) + ".conf", conf);
  return Process({"danted", "-f", file, "-p", dir.path + "/dante-" + std::to_string(port) + ".pid", "-N", "1"}, port);
}

int runProgram(std::vector<std::string> argv) {
  // Made before the fork: the child of a threaded process must not allocate (another thread may
  // have held the allocator's lock when it was copied).
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execvp(args[0], args.data());
    _exit(127);
  }
  check(pid > 0, "fork");
  int status = 0;
  waitpid(pid, &status, 0);
  // A program that could not be started gives 127, and one ended by a signal gives -1, so callers
  // can simply compare with 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::pair<std::string, std::string> makeCertificate(const TempDir& dir, const std::string& name) {
  const std::string cert = dir.path + "/" + name + ".crt", key = dir.path + "/" + name + ".key";
  const int status = runProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                 "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=" + name,
                                 "-addext", "subjectAltName=DNS:" + name + ",IP:127.0.0.1"});
  if (status != 0) throw std::runtime_error("openssl req failed");
  return {cert, key};
}

Process startTrojan(uint16_t port, const TempDir& dir, const std::string& password,
                    const std::pair<std::string, std::string>& certificate, uint16_t fallbackPort) {
  // The password sits in braces of its own to become a one-element array, because trojan takes a
  // list. Connections that do not speak its protocol are passed on to remote_port, the fallback.
  const Json config = {{"run_type", "server"},
                       {"local_addr", "127.0.0.1"},
                       {"local_port", port},
                       {"remote_addr", "127.0.0.1"},
                       {"remote_port", fallbackPort},
                       {"password", {password}},
                       {"log_level", 3},
                       {"ssl", {{"cert", certificate.first}, {"key", certificate.second}}}};
  const std::string file = dir.write("trojan-" + std::to_string(port) + ".json", config.dump());
  return Process({"trojan", "-c", file}, port);
}

// Accepts connections and then neither reads nor answers, which gives a peer that is reachable but
// silent. The port is read from _fd, so _fd has to be declared before _port.
Holder::Holder() : _fd(listenLoopback(0)), _port(portOf(_fd)) {
  _thread = std::thread([this] {
    while (true) {
      const int client = accept(_fd, nullptr, nullptr);
      if (client < 0) return;
      _held.push_back(client);
      ++_accepted;
    }
  });
}

Holder::~Holder() {
  // On Linux the shutdown wakes a thread blocked in accept; close alone would not. The held
  // connections are closed after the join, when nothing can be added to them any more.
  shutdown(_fd, SHUT_RDWR);
  close(_fd);
  _thread.join();
  for (const int fd : _held) close(fd);
}

// Serves one client at a time on a single thread; the next waits in the backlog until serve
// returns. The descriptor is closed here, so serve must leave it open.
LoopbackServer::LoopbackServer(std::function<void(int)> serve) {
  _fd = listenLoopback(0);
  _port = portOf(_fd);
  _thread = std::thread([this, serve = std::move(serve)] {
    while (!_stop) {
      const int client = accept(_fd, nullptr, nullptr);
      if (client < 0) continue;
      // Keeps a client that sends nothing from holding the thread, and with it the destructor's
      // join, for good.
      setTimeout(client, 5);
      serve(client);
      close(client);
    }
  });
}

LoopbackServer::~LoopbackServer() {
  // Set before the shutdown, since the loop retries a failed accept until it sees this. The
  // descriptor is closed only after the join, so the loop cannot use a number that already belongs
  // to another socket.
  _stop = true;
  shutdown(_fd, SHUT_RDWR);
  _thread.join();
  close(_fd);
}

HttpSink::HttpSink()
    : _server([requests = _requests](int client) {
        // The target lies between the first two spaces: "GET /health HTTP/1.1" is answered with
        // "sink:/health". A head without both spaces gets no answer and is not counted.
        const std::string head = readHead(client);
        const size_t sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
        if (sp1 == std::string::npos || sp2 == std::string::npos) return;
        // Counted before the answer goes out, so a test that has its reply also finds the request
        // in the count.
        ++*requests;
        const std::string body = "sink:" + head.substr(sp1 + 1, sp2 - sp1 - 1);
        sendAll(client, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
      }) {}

EchoServer::EchoServer()
    : _server([](int client) {
        // Bytes go back as they come, whatever the message boundaries. The loop ends when the
        // client closes or is quiet for the server's five seconds.
        char buffer[65536];
        ssize_t n;
        while ((n = recv(client, buffer, sizeof buffer, 0)) > 0) sendAll(client, std::string(buffer, size_t(n)));
      }) {}

UdpEcho::UdpEcho() {
  _fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(_fd, reinterpret_cast<sockaddr*>(&addr), &len);
  _port = ntohs(addr.sin_port);
  _thread = std::thread([this] {
    char buffer[65536];  // any datagram whole
    while (true) {
      sockaddr_in from{};
      socklen_t fromLen = sizeof from;
      const ssize_t n = recvfrom(_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
      // The thread has no stop flag: the destructor's shutdown makes recvfrom return with nothing.
      // An empty datagram would end the echo the same way.
      if (n <= 0) return;
      ++_count;
      sendto(_fd, buffer, size_t(n), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
    }
  });
}

UdpEcho::~UdpEcho() {
  shutdown(_fd, SHUT_RDWR);
  close(_fd);
  _thread.join();
}

std::string udpHeader(uint16_t port) {
  return std::string("\x00\x00\x00\x01\x7f\x00\x00\x01", 8) + char(port >> 8) + char(port & 0xff);
}

UdpAssociationClient::UdpAssociationClient(uint16_t proxyPort) {
  _control = connectTo("127.0.0.1", proxyPort);
  check(_control >= 0, "connect to the mixed port");
  sendAll(_control, std::string("\x05\x01\x00", 3));
  check(readSome(_control, 2) == std::string("\x05\x00", 2), "SOCKS5 greeting");
  sendAll(_control, std::string("\x05\x03\x00\x01\x00\x00\x00\x00\x00\x00", 10));
  const std::string reply = readSome(_control, 10);
  check(reply.size() == 10 && reply[1] == 0 && reply[3] == 1, "UDP ASSOCIATE");
  sockaddr_in relay{};
  relay.sin_family = AF_INET;
  // Address and port are already in network order, as sockaddr_in wants them, so they are copied
  // without swapping.
  std::memcpy(&relay.sin_addr, reply.data() + 4, 4);
  std::memcpy(&relay.sin_port, reply.data() + 8, 2);
  _relay.assign(reinterpret_cast<const char*>(&relay), sizeof relay);
  _udp = socket(AF_INET, SOCK_DGRAM, 0);
  // A quarter of a second: receive() gives up after this, and roundTrip() sends again.
  timeval tv{0, 250000};
  setsockopt(_udp, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

UdpAssociationClient::~UdpAssociationClient() {
  end();
  if (_udp >= 0) close(_udp);
}

void UdpAssociationClient::send(uint16_t port, const std::string& payload) {
  const std::string datagram = udpHeader(port) + payload;
  sendto(_udp, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(_relay.data()), socklen_t(_relay.size()));
}

// Sends again until the expected answer arrives, as a datagram may be lost: 80 attempts of at
// least 250 ms are some 20 seconds if nothing comes back. The target can therefore see the payload
// more than once. The whole datagram is compared, so expected includes the SOCKS5 header.
bool UdpAssociationClient::roundTrip(uint16_t port, const std::string& payload, const std::string& expected) {
  char buffer[4096];
  for (int attempt = 0; attempt < 80; ++attempt) {
    send(port, payload);
    // Answers to earlier sends may still be on their way: read until this one or a pause.
    while (true) {
      const ssize_t n = recv(_udp, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      if (std::string(buffer, size_t(n)) == expected) return true;
    }
  }
  return false;
}

std::string UdpAssociationClient::receive() {
  char buffer[4096];
  const ssize_t n = recv(_udp, buffer, sizeof buffer, 0);
  return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

// A SOCKS5 association lives as long as its TCP connection, so closing that ends it. The UDP
// socket stays open, and a test can still send and see what comes back.
void UdpAssociationClient::end() {
  if (_control >= 0) close(_control);
  _control = -1;
}

// Port 0 lets the kernel choose, and portOf then tells which it took. SO_REUSEADDR allows a fixed
// port to be bound again while old connections on it are in TIME_WAIT.
int listenLoopback(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  check(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0, "bind");
  check(listen(fd, 64) == 0, "listen");
  return fd;
}

uint16_t portOf(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);
}

std::string exchange(int fd, const std::string& bytes) {
  std::string back;
  // Reads while the other side sends. With a large payload an echoing peer would otherwise fill
  // the buffers both ways, and each end would block in its send.
  std::thread reader([&] { back = readSome(fd, bytes.size()); });
  sendAll(fd, bytes);
  reader.join();
  return back;
}

// Takes an IPv4 literal, not a name. The caller owns the descriptor and gets -1 when the
// connection fails.
int connectTo(const std::string& ip, uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  inet_pton(AF_INET, ip.c_str(), &addr.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  // Generous: under a loaded sanitizer run the core can take seconds to refuse; a reply still
  // ends as soon as the peer closes.
  setTimeout(fd, kClientTimeoutSeconds);
  return fd;
}

void sendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    // Gives up without a word: the caller notices by the answer that does not come.
    if (n <= 0) return;
    done += size_t(n);
  }
}

std::string readAll(int fd) {
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) out.append(buffer, size_t(n));
  return out;
}

// Reads a byte at a time so that nothing beyond the blank line is taken; in a tunnel, what follows
// already belongs to the payload and stays in the socket.
std::string readHead(int fd) {
  std::string out;
  char c;
  while ((out.size() < 4 || out.compare(out.size() - 4, 4, "\r\n\r\n") != 0) && recv(fd, &c, 1, 0) == 1) out += c;
  return out;
}

// Returns fewer than n bytes if the peer closes or the time limit runs out first.
std::string readSome(int fd, size_t n) {
  std::string out(n, '\0');
  size_t done = 0;
  while (done < n) {
    const ssize_t got = recv(fd, out.data() + done, n - done, 0);
    if (got <= 0) break;
    done += size_t(got);
  }
  out.resize(done);
  return out;
}

// Puts the whole URL in the request line, as a proxy is asked. extraHeaders are complete lines,
// each with its own CRLF. The answer ends when the proxy closes or falls silent, and is empty if
// it could not be reached.
std::string proxiedGet(uint16_t proxyPort, const std::string& url, const std::string& extraHeaders) {
  const int fd = connectTo("127.0.0.1", proxyPort);
  if (fd < 0) return {};
  sendAll(fd, "GET " + url + " HTTP/1.1\r\nHost: x\r\n" + extraHeaders + "\r\n");
  std::string answer = readAll(fd);
  close(fd);
  return answer;
}

std::string gzip(const std::string& bytes) {
  z_stream z{};
  // 15 is the largest window, and the added 16 asks zlib for a gzip header and trailer instead of
  // its own.
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // Room for the worst case, so the single deflate call with Z_FINISH can complete; the string is
  // then cut to the bytes written.
  std::string out(deflateBound(&z, uLong(bytes.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = uInt(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// On success the caller owns the open descriptor. With -1, an empty status means that no answer
// came, and a status line is the proxy's refusal.
std::pair<int, std::string> tunnel(uint16_t proxyPort, const std::string& authority, const std::string& extraHeaders) {
  const int fd = connectTo("127.0.0.1", proxyPort);
  if (fd < 0) return {-1, {}};
  sendAll(fd, "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n" + extraHeaders + "\r\n");
  const std::string head = readHead(fd);
  const std::string status = head.substr(0, head.find("\r\n"));
  if (status.find(" 200 ") == std::string::npos) {
    close(fd);
    return {-1, status};
  }
  return {fd, status};
}

// Gives the descriptor and 0 on success, -1 with the proxy's reply code when it refuses the
// request, and -1 twice when the exchange broke off or the login failed.
std::pair<int, int> socks5(uint16_t proxyPort, const std::string& host, uint16_t port, const std::string& user,
                           const std::string& password) {
  const int fd = connectTo("127.0.0.1", proxyPort);
  if (fd < 0) return {-1, -1};
  // Offers a single method, none or user and password, so the proxy has to accept that one or
  // answer 0xff.
  sendAll(fd, user.empty() ? std::string("\x05\x01\x00", 3) : std::string("\x05\x01\x02", 3));
  const std::string choice = readSome(fd, 2);
  bool ok = choice.size() == 2 && choice[1] != char(0xff);
  if (ok && choice[1] == 2) {
    // Both lengths travel in one byte, so user and password may have at most 255 characters each.
    sendAll(fd, std::string("\x01", 1) + char(user.size()) + user + char(password.size()) + password);
    const std::string status = readSome(fd, 2);
    ok = status.size() == 2 && status[1] == 0;
  }
  if (!ok) {
    close(fd);
    return {-1, -1};
  }
  // Type 3 sends the host as a name, which leaves resolving it to the proxy.
  sendAll(fd, std::string("\x05\x01\x00\x03", 4) + char(host.size()) + host + char(port >> 8) + char(port & 0xff));
  const std::string reply = readSome(fd, 10);
  const int code = reply.size() >= 2 ? uint8_t(reply[1]) : -1;
  if (code != 0) {
    close(fd);
    return {-1, code};
  }
  return {fd, 0};
}

SkewedNtp::SkewedNtp(int64_t skewSeconds) : _skewSeconds(skewSeconds) {
  _fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(_fd, reinterpret_cast<sockaddr*>(&a), &n);
  _port = ntohs(a.sin_port);
  _thread = std::thread([this] { serve(); });
}

SkewedNtp::~SkewedNtp() {
  _stop = true;
  _thread.join();
  close(_fd);
}

void SkewedNtp::serve() {
  // A timestamp of this server's clock: seconds since 1900 and a binary fraction.
  const auto put = [this](char* at) {
    const auto now = std::chrono::system_clock::now() + std::chrono::seconds(_skewSeconds);
    const uint64_t ms = uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
    // 2208988800 seconds lie between 1900 and 1970. The fraction counts in units of 2^-32 seconds:
    // 500 ms becomes 2^31.
    const uint64_t s = ms / 1000 + 2208988800ULL, f = ((ms % 1000) << 32) / 1000;
    for (int i = 0; i < 4; ++i) at[i] = char(s >> (24 - 8 * i)), at[4 + i] = char(f >> (24 - 8 * i));
  };
  while (!_stop) {
    pollfd p{_fd, POLLIN, 0};
    // Wakes every 100 ms to look at _stop, so the destructor needs no shutdown and its join is
    // short.
    if (poll(&p, 1, 100) != 1) continue;
    char in[48];
    sockaddr_in from{};
    socklen_t n = sizeof from;
    if (recvfrom(_fd, in, sizeof in, 0, reinterpret_cast<sockaddr*>(&from), &n) != 48) continue;
    ++_requests;
    char out[48] = {};
    out[0] = 0x24;  // version 4, server
    out[1] = 2;     // stratum
    // Returns the client's transmit time as the originate time, by which an NTP client matches the
    // answer to its request. The two stamps after it, receive and transmit, carry the skewed
    // clock.
    std::memcpy(out + 24, in + 40, 8);
    put(out + 32);
    put(out + 40);
    sendto(_fd, out, sizeof out, 0, reinterpret_cast<sockaddr*>(&from), n);
  }
}

std::string programOutput(const std::vector<std::string>& argv) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end has to go, or the read below would never see the end of the
  // output.
  close(fds[1]);
  std::string out;
  char piece[4096];
  for (ssize_t n; spawned == 0 && (n = read(fds[0], piece, sizeof piece)) > 0;) out.append(piece, size_t(n));
  close(fds[0]);
  // Waits after the output has been read: a program that fills the pipe would block, and waiting
  // for it first would not end. The exit status is dropped, and a program that could not be
  // started gives an empty string.
  if (spawned == 0) waitpid(pid, nullptr, 0);
  return out;
}

}  // namespace ovcoretest
