#pragma once

#include <sys/types.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/error.h"

namespace ovplat {

// The uid of the process at the other end of a connected AF_UNIX socket; none when unknown.
std::optional<uid_t> unixSocketPeerUid(int fd);

// One end of a TCP connection: an IPv4 address and a port, both in host byte order.
struct Ipv4Endpoint {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
  bool operator==(const Ipv4Endpoint&) const = default;
};

// A row of the kernel's TCP socket tables: addresses as 16 bytes (IPv4 ones in their
// v4-mapped form), ports in host order, and the socket's inode (0 once no file refers to it).
struct TcpSocketRow {
  std::array<std::uint8_t, 16> localAddress{};
  std::uint16_t localPort = 0;
  std::array<std::uint8_t, 16> remoteAddress{};
  std::uint16_t remotePort = 0;
  unsigned long inode = 0;
};

// Parses the text of /proc/net/tcp (ipv6 = false) or /proc/net/tcp6 (ipv6 = true).
Result<std::vector<TcpSocketRow>> parseTcpTable(std::string_view text, bool ipv6);

// The processes that hold the socket with this inode open, found through <procRoot>/*/fd.
std::vector<pid_t> processesHoldingSocket(unsigned long inode, const std::filesystem::path& procRoot);
// Whether process `pid` holds it, through <procRoot>/<pid>/fd.
bool processHoldsSocket(pid_t pid, unsigned long inode, const std::filesystem::path& procRoot = "/proc");

// Finds the account of the process on the other end of an accepted loopback connection.
class PeerAccountLookup {
public:
  virtual ~PeerAccountLookup() = default;
  // client: the connection's remote end as the server sees it; server: its local end.
  virtual Result<std::string> accountSidOfPeer(const Ipv4Endpoint& client, const Ipv4Endpoint& server) = 0;

  struct Connection {
    Ipv4Endpoint client;
    Ipv4Endpoint server;
  };
  // The accounts of many connections, in their order; one lookup each unless a lookup can do
  // better.
  virtual std::vector<Result<std::string>> accountSidsOfPeers(const std::vector<Connection>& connections);

  // The inode of the client's socket of an accepted loopback connection (who holds it tells
  // which process connected); fails when it cannot be found.
  virtual Result<unsigned long> clientSocketInode(const Ipv4Endpoint& client, const Ipv4Endpoint& server);
};

// The client's socket is the row of /proc/net/tcp (or a v4-mapped row of tcp6) whose local end
// is the client's and whose remote end is the server's; its inode is traced to the processes
// holding it, and all of them must run under one account, which is the answer.
class ProcPeerAccountLookup final : public PeerAccountLookup {
public:
  explicit ProcPeerAccountLookup(std::filesystem::path procRoot = "/proc");
  Result<std::string> accountSidOfPeer(const Ipv4Endpoint& client, const Ipv4Endpoint& server) override;
  Result<unsigned long> clientSocketInode(const Ipv4Endpoint& client, const Ipv4Endpoint& server) override;

private:
  std::filesystem::path _procRoot;
};

// The client's socket found by one netlink sock_diag query on the connection's four-tuple,
// which answers with the socket's owner uid and inode (0 once no file holds it); the uid is the
// account. Where the kernel has no such query (no netlink socket, or the query unsupported),
// the /proc lookup answers instead. Thread-safe; each query uses a netlink socket of its own.
class SockDiagPeerAccountLookup final : public PeerAccountLookup {
public:
  explicit SockDiagPeerAccountLookup(std::filesystem::path procRoot = "/proc");
  Result<std::string> accountSidOfPeer(const Ipv4Endpoint& client, const Ipv4Endpoint& server) override;
  // From this many connections on, one dump of every TCP socket answers for all of them.
  static constexpr std::size_t kDumpFrom = 8;
  std::vector<Result<std::string>> accountSidsOfPeers(const std::vector<Connection>& connections) override;
  Result<unsigned long> clientSocketInode(const Ipv4Endpoint& client, const Ipv4Endpoint& server) override;

  // The owner uid and inode of the TCP socket whose local end is `local` and remote end
  // `remote`; ENOENT when there is none, other OS errors when the query itself fails.
  struct SocketOwner {
    uid_t uid = 0;
    unsigned long inode = 0;
  };
  static Result<SocketOwner> querySocket(const Ipv4Endpoint& local, const Ipv4Endpoint& remote);

private:
  ProcPeerAccountLookup _fallback;
};

// Answers from a function; counts its calls. Client sockets have the inode `inodeAnswer`
// gives (none known without it).
class FakePeerAccountLookup final : public PeerAccountLookup {
public:
  using Answer = std::function<Result<std::string>(const Ipv4Endpoint&, const Ipv4Endpoint&)>;
  explicit FakePeerAccountLookup(Answer answer) : _answer(std::move(answer)) {}
  Result<std::string> accountSidOfPeer(const Ipv4Endpoint& client, const Ipv4Endpoint& server) override {
    ++calls;
    return _answer(client, server);
  }
  Result<unsigned long> clientSocketInode(const Ipv4Endpoint& client, const Ipv4Endpoint& server) override {
    if (inodeAnswer) return inodeAnswer(client, server);
    return PeerAccountLookup::clientSocketInode(client, server);
  }
  std::atomic<int> calls{0};
  std::function<Result<unsigned long>(const Ipv4Endpoint&, const Ipv4Endpoint&)> inodeAnswer;

private:
  Answer _answer;
};

}  // namespace ovplat
