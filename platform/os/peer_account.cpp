#include "platform/os/peer_account.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <charconv>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <optional>
#include <string_view>

#include "platform/os/account_sid.h"
#include "platform/os/atomic_file.h"
#include "platform/os/process_launcher.h"

namespace ovplat {

std::optional<uid_t> unixSocketPeerUid(int fd) {
  ucred cred{};
  socklen_t length = sizeof(cred);
  if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof(cred)) return std::nullopt;
  return cred.uid;
}

namespace {

std::optional<std::uint32_t> parseHex32(std::string_view text) {
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The kernel prints each 32-bit word of an address as a native integer of its raw network
// bytes, so copying the words back into memory restores the bytes on any byte order.
bool parseEndpoint(std::string_view field, bool ipv6, std::array<std::uint8_t, 16>& address,
                   std::uint16_t& port) {
  size_t colon = field.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view hex = field.substr(0, colon);
  auto portValue = parseHex32(field.substr(colon + 1));
  if (!portValue || *portValue > 0xffff) return false;
  port = static_cast<std::uint16_t>(*portValue);
  address.fill(0);
  if (!ipv6) {
    if (hex.size() != 8) return false;
    auto word = parseHex32(hex);
    if (!word) return false;
    address[10] = 0xff;
    address[11] = 0xff;
    std::memcpy(address.data() + 12, &*word, 4);
    return true;
  }
  if (hex.size() != 32) return false;
  for (size_t i = 0; i < 4; ++i) {
    auto word = parseHex32(hex.substr(i * 8, 8));
    if (!word) return false;
    std::memcpy(address.data() + i * 4, &*word, 4);
  }
  return true;
}

std::array<std::uint8_t, 16> mappedAddress(std::uint32_t hostOrder) {
  std::array<std::uint8_t, 16> bytes{};
  bytes[10] = 0xff;
  bytes[11] = 0xff;
  bytes[12] = static_cast<std::uint8_t>(hostOrder >> 24);
  bytes[13] = static_cast<std::uint8_t>(hostOrder >> 16);
  bytes[14] = static_cast<std::uint8_t>(hostOrder >> 8);
  bytes[15] = static_cast<std::uint8_t>(hostOrder);
  return bytes;
}

}  // namespace

Result<std::vector<TcpSocketRow>> parseTcpTable(std::string_view text, bool ipv6) {
  std::vector<TcpSocketRow> rows;
  bool header = true;
  while (!text.empty()) {
    size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    if (header) {
      header = false;
      continue;
    }
    // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
    std::string_view fields[10];
    size_t count = 0;
    while (count < 10) {
      size_t start = line.find_first_not_of(' ');
      if (start == std::string_view::npos) break;
      line.remove_prefix(start);
      size_t end = line.find(' ');
      fields[count++] = line.substr(0, end);
      line = end == std::string_view::npos ? std::string_view() : line.substr(end);
    }
    if (count == 0) continue;
    if (count < 10) return Error::fromOs(EIO);
    TcpSocketRow row;
    if (!parseEndpoint(fields[1], ipv6, row.localAddress, row.localPort) ||
        !parseEndpoint(fields[2], ipv6, row.remoteAddress, row.remotePort)) {
      return Error::fromOs(EIO);
    }
    auto [end, ec] = std::from_chars(fields[9].data(), fields[9].data() + fields[9].size(), row.inode);
    if (ec != std::errc() || end != fields[9].data() + fields[9].size()) return Error::fromOs(EIO);
    rows.push_back(row);
  }
  return rows;
}

bool processHoldsSocket(pid_t pid, unsigned long inode, const std::filesystem::path& procRoot) {
  const std::string target = "socket:[" + std::to_string(inode) + "]";
  const std::string fdDir = (procRoot / std::to_string(pid) / "fd").string();
  DIR* fds = ::opendir(fdDir.c_str());
  if (!fds) return false;  // gone, or not ours to read
  bool holds = false;
  char link[64];
  while (dirent* fd = ::readdir(fds)) {
    if (fd->d_name[0] == '.') continue;
    ssize_t n = ::readlinkat(::dirfd(fds), fd->d_name, link, sizeof link);
    if (n > 0 && std::string_view(link, static_cast<size_t>(n)) == target) {
      holds = true;
      break;
    }
  }
  ::closedir(fds);
  return holds;
}

std::vector<pid_t> processesHoldingSocket(unsigned long inode, const std::filesystem::path& procRoot) {
  std::vector<pid_t> holders;
  DIR* proc = ::opendir(procRoot.c_str());
  if (!proc) return holders;
  while (dirent* entry = ::readdir(proc)) {
    pid_t pid = 0;
    std::string_view name = entry->d_name;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (ec != std::errc() || end != name.data() + name.size() || pid <= 0) continue;
    if (processHoldsSocket(pid, inode, procRoot)) holders.push_back(pid);
  }
  ::closedir(proc);
  return holders;
}

ProcPeerAccountLookup::ProcPeerAccountLookup(std::filesystem::path procRoot) : _procRoot(std::move(procRoot)) {}

Result<unsigned long> ProcPeerAccountLookup::clientSocketInode(const Ipv4Endpoint& client, const Ipv4Endpoint& server) {
  const auto clientAddress = mappedAddress(client.address);
  const auto serverAddress = mappedAddress(server.address);
  std::optional<unsigned long> inode;
  for (bool ipv6 : {false, true}) {
    auto text = readWholeFile(_procRoot / "net" / (ipv6 ? "tcp6" : "tcp"));
    if (!text) {
      // A kernel without IPv6 has no tcp6 table; that leaves only the IPv4 one.
      if (ipv6 && text.error().osCode() == ENOENT) break;
      return text.error();
    }
    auto rows = parseTcpTable(text.value(), ipv6);
    if (!rows) return rows.error();
    for (const TcpSocketRow& row : rows.value()) {
      if (row.localAddress == clientAddress && row.localPort == client.port &&
          row.remoteAddress == serverAddress && row.remotePort == server.port) {
        inode = row.inode;
        break;
      }
    }
    if (inode) break;
  }
  if (!inode) return Error("no socket of this machine has the connection's client end");
  if (*inode == 0) return Error("the connection's client socket is no longer open");
  return *inode;
}

Result<std::string> ProcPeerAccountLookup::accountSidOfPeer(const Ipv4Endpoint& client, const Ipv4Endpoint& server) {
  auto inode = clientSocketInode(client, server);
  if (!inode) return inode.error();
  std::vector<pid_t> holders = processesHoldingSocket(*inode, _procRoot);
  if (holders.empty()) return Error("no process holds the connection's client socket");
  std::optional<std::string> account;
  for (pid_t pid : holders) {
    auto sid = accountSidOfProcess(pid, _procRoot);
    if (!sid) return sid.error();
    if (account && *account != sid.value()) {
      return Error("the connection's client socket is shared by several accounts");
    }
    account = sid.value();
  }
  return *account;
}

namespace {

using SocketOwner = SockDiagPeerAccountLookup::SocketOwner;

// A v4-mapped IPv6 address in sock_diag's four network-order words.
void setAddress(std::uint32_t (&words)[4], int family, std::uint32_t hostOrder) {
  if (family == AF_INET) {
    words[0] = htonl(hostOrder);
  } else {
    words[2] = htonl(0xffff);
    words[3] = htonl(hostOrder);
  }
}

std::optional<std::uint32_t> ipv4Of(const std::uint32_t (&words)[4], int family) {
  if (family == AF_INET) return ntohl(words[0]);
  if (words[0] == 0 && words[1] == 0 && words[2] == htonl(0xffff)) return ntohl(words[3]);
  return std::nullopt;
}

// Sends one sock_diag request for TCP sockets of `family` and hands every socket of the answer
// to `onSocket`. With `exact`, the request names one socket by its four-tuple; else it dumps
// the connected sockets whose remote port is `remotePort` (the kernel filters them). ENOENT
// when the kernel knows no such socket.
template <class OnSocket>
Status sockDiagExchange(int family, const inet_diag_sockid* exact, std::uint16_t remotePort, OnSocket onSocket) {
  UniqueFd fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!fd.valid()) return Error::fromErrno();
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
    nlattr filterHeader;
    inet_diag_bc_op filter[2];
  } message{};
  message.header.nlmsg_len = exact ? offsetof(decltype(message), filterHeader) : sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = static_cast<std::uint16_t>(NLM_F_REQUEST | (exact ? 0 : NLM_F_DUMP));
  message.header.nlmsg_seq = 1;
  message.request.sdiag_family = static_cast<std::uint8_t>(family);
  message.request.sdiag_protocol = IPPROTO_TCP;
  message.request.idiag_states = ~0U;
  if (exact) {
    message.request.id = *exact;
  } else {
    // Neither listening nor closed-down sockets: a client end is connected.
    message.request.idiag_states = ~((1U << 10) | (1U << 6) | (1U << 3) | (1U << 7));  // LISTEN TIME_WAIT SYN_RECV CLOSE
    // "remote port equals": on a match jump to the end (keep), else past it (drop).
    message.filterHeader.nla_len = sizeof message.filterHeader + sizeof message.filter;
    message.filterHeader.nla_type = INET_DIAG_REQ_BYTECODE;
    message.filter[0] = inet_diag_bc_op{INET_DIAG_BC_D_EQ, sizeof message.filter, sizeof message.filter + 4};
    message.filter[1] = inet_diag_bc_op{0, 0, remotePort};
  }
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd.get(), &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
    return Error::fromErrno();
  }
  // On the heap for the exchange alone: a thread_local array would be part of every thread's
  // static TLS, set to zero (and so resident) in each thread of any program linking this library.
  // new[]'s alignment (16) covers nlmsghdr's.
  constexpr std::size_t kBufferBytes = 65536;
  const auto storage = std::make_unique_for_overwrite<char[]>(kBufferBytes);
  char* const buffer = storage.get();
  bool found = false;
  for (;;) {
    ssize_t n = ::recv(fd.get(), buffer, kBufferBytes, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::fromErrno();
    }
    if (n == 0) return Error::fromOs(EIO);
    auto length = static_cast<unsigned>(n);
    for (auto* reply = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(reply, length); reply = NLMSG_NEXT(reply, length)) {
      if (reply->nlmsg_type == NLMSG_ERROR) {
        const auto* failure = static_cast<const nlmsgerr*>(NLMSG_DATA(reply));
        if (failure->error == 0) continue;
        return Error::fromOs(-failure->error);
      }
      if (reply->nlmsg_type == NLMSG_DONE) return found || !exact ? Status() : Status(Error::fromOs(ENOENT));
      if (reply->nlmsg_type == SOCK_DIAG_BY_FAMILY && reply->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
        found = true;
        onSocket(*static_cast<const inet_diag_msg*>(NLMSG_DATA(reply)));
        if (exact) return {};
      }
    }
  }
}

// The socket with this exact four-tuple, in `family` (a dual-stack socket's IPv4 connection
// shows in AF_INET6 with v4-mapped addresses).
Result<SocketOwner> querySocketIn(int family, const Ipv4Endpoint& local, const Ipv4Endpoint& remote) {
  inet_diag_sockid id{};
  id.idiag_sport = htons(local.port);
  id.idiag_dport = htons(remote.port);
  setAddress(id.idiag_src, family, local.address);
  setAddress(id.idiag_dst, family, remote.address);
  id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  SocketOwner owner;
  Status done = sockDiagExchange(family, &id, 0, [&](const inet_diag_msg& found) {
    owner = SocketOwner{static_cast<uid_t>(found.idiag_uid), found.idiag_inode};
  });
  if (!done) return done.error();
  return owner;
}

Result<std::string> accountOfOwner(const Result<SocketOwner>& owner) {
  if (!owner) {
    if (owner.error().osCode() == ENOENT) return Error("no socket of this machine has the connection's client end");
    return owner.error();
  }
  if (owner->inode == 0) return Error("the connection's client socket is no longer open");
  return sidOfUid(owner->uid);
}

}  // namespace

SockDiagPeerAccountLookup::SockDiagPeerAccountLookup(std::filesystem::path procRoot) : _fallback(std::move(procRoot)) {}

Result<SockDiagPeerAccountLookup::SocketOwner> SockDiagPeerAccountLookup::querySocket(const Ipv4Endpoint& local,
                                                                                    const Ipv4Endpoint& remote) {
  auto found = querySocketIn(AF_INET, local, remote);
  if (found || found.error().osCode() != ENOENT) return found;
  return querySocketIn(AF_INET6, local, remote);
}

Result<std::string> SockDiagPeerAccountLookup::accountSidOfPeer(const Ipv4Endpoint& client, const Ipv4Endpoint& server) {
  auto owner = querySocket(client, server);
  // No sock_diag here (a kernel without it, or a sandbox that forbids netlink).
  if (!owner && owner.error().osCode() != ENOENT) return _fallback.accountSidOfPeer(client, server);
  return accountOfOwner(owner);
}

Result<unsigned long> SockDiagPeerAccountLookup::clientSocketInode(const Ipv4Endpoint& client, const Ipv4Endpoint& server) {
  auto owner = querySocket(client, server);
  if (!owner && owner.error().osCode() != ENOENT) return _fallback.clientSocketInode(client, server);
  if (!owner) return Error("no socket of this machine has the connection's client end");
  if (owner->inode == 0) return Error("the connection's client socket is no longer open");
  return owner->inode;
}

std::vector<Result<std::string>> SockDiagPeerAccountLookup::accountSidsOfPeers(const std::vector<Connection>& connections) {
  if (connections.size() < kDumpFrom) return PeerAccountLookup::accountSidsOfPeers(connections);
  // Client sockets by their local end and remote end.
  auto key = [](std::uint32_t localAddress, std::uint16_t localPort, std::uint32_t remoteAddress,
                std::uint16_t remotePort) {
    return std::tuple(localAddress, localPort, remoteAddress, remotePort);
  };
  std::map<std::tuple<std::uint32_t, std::uint16_t, std::uint32_t, std::uint16_t>, std::optional<SocketOwner>> wanted;
  for (const Connection& c : connections) {
    wanted.emplace(key(c.client.address, c.client.port, c.server.address, c.server.port), std::nullopt);
  }
  // Connections reach one listening port, normally: one filtered dump for each.
  std::vector<std::uint16_t> serverPorts;
  for (const Connection& c : connections) {
    if (std::find(serverPorts.begin(), serverPorts.end(), c.server.port) == serverPorts.end()) {
      serverPorts.push_back(c.server.port);
    }
  }
  for (int family : {AF_INET, AF_INET6}) {
   // Dual-stack client sockets are looked for only when some connection is still unknown.
   if (family == AF_INET6 && std::all_of(wanted.begin(), wanted.end(), [](const auto& w) { return w.second.has_value(); })) {
     break;
   }
   for (std::uint16_t serverPort : serverPorts) {
    Status dumped = sockDiagExchange(family, nullptr, serverPort, [&](const inet_diag_msg& socket) {
      auto local = ipv4Of(socket.id.idiag_src, family);
      auto remote = ipv4Of(socket.id.idiag_dst, family);
      if (!local || !remote) return;
      auto it = wanted.find(key(*local, ntohs(socket.id.idiag_sport), *remote, ntohs(socket.id.idiag_dport)));
      if (it != wanted.end() && !it->second) it->second = SocketOwner{static_cast<uid_t>(socket.idiag_uid), socket.idiag_inode};
    });
    if (!dumped) {
      // A kernel without IPv6 has nothing more to show; one without sock_diag is asked
      // connection by connection, which falls back to /proc.
      if (family == AF_INET6) break;
      return PeerAccountLookup::accountSidsOfPeers(connections);
    }
   }
  }
  std::vector<Result<std::string>> accounts;
  accounts.reserve(connections.size());
  for (const Connection& c : connections) {
    const auto& owner = wanted[key(c.client.address, c.client.port, c.server.address, c.server.port)];
    accounts.push_back(owner ? accountOfOwner(*owner) : accountOfOwner(Error::fromOs(ENOENT)));
  }
  return accounts;
}

std::vector<Result<std::string>> PeerAccountLookup::accountSidsOfPeers(const std::vector<Connection>& connections) {
  std::vector<Result<std::string>> accounts;
  accounts.reserve(connections.size());
  for (const Connection& c : connections) accounts.push_back(accountSidOfPeer(c.client, c.server));
  return accounts;
}

Result<unsigned long> PeerAccountLookup::clientSocketInode(const Ipv4Endpoint&, const Ipv4Endpoint&) {
  return Error("this lookup cannot find a connection's client socket");
}

}  // namespace ovplat
