#include "platform/os/peer_account.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <tuple>

#include "platform/os/account_sid.h"
#include "temp_folder.h"

extern char** environ;

namespace ovplat {
namespace {

TEST(AccountSid, WritesAUidInTheUnixUserSidForm) {
  EXPECT_EQ(sidOfUid(0), "S-1-22-1-0");
  EXPECT_EQ(sidOfUid(1000), "S-1-22-1-1000");
  EXPECT_EQ(uidOfSid("S-1-22-1-1000"), 1000u);
  for (const char* bad : {"S-1-22-1-", "S-1-5-18", "S-1-22-1-10x", "s-1-22-1-1"}) EXPECT_EQ(uidOfSid(bad), std::nullopt) << bad;
  EXPECT_EQ(accountSidOfProcess(::getpid()).value(), sidOfUid(::geteuid()));
  EXPECT_EQ(accountSidOfProcess(0).error().osCode(), EINVAL);
}

// A /proc of our own making: processes with descriptors and accounts, and TCP tables.
class FakeProc {
public:
  void process(pid_t pid, uid_t effectiveUid, std::vector<std::string> links) {
    auto dir = temp.path / std::to_string(pid);
    std::filesystem::create_directories(dir / "fd");
    std::ofstream(dir / "status") << "Name:\tx\nUmask:\t0022\nUid:\t5\t" << effectiveUid << "\t5\t5\nGid:\t5\t5\t5\t5\n";
    int fd = 3;
    for (const auto& link : links) std::filesystem::create_symlink(link, dir / "fd" / std::to_string(fd++));
  }
  void tables(const std::string& tcp, const std::string& tcp6) {
    std::filesystem::create_directories(temp.path / "net");
    const std::string header = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
    std::ofstream(temp.path / "net/tcp") << header << tcp;
    if (!tcp6.empty()) std::ofstream(temp.path / "net/tcp6") << header << tcp6;
  }
  TempFolder temp;
};

// 127.0.0.1:40000 -> 127.0.0.1:5000 (0x9C40, 0x1388), as the kernel prints it on this machine.
std::string row(const std::string& local, const std::string& remote, unsigned long inode) {
  return "   0: " + local + " " + remote + " 01 00000000:00000000 00:00000000 00000000     0        0 " +
         std::to_string(inode) + " 1 0000000000000000 20 4 30 10 -1\n";
}

std::string v4(std::uint32_t hostOrder, std::uint16_t port) {
  char text[32];
  std::uint32_t raw = htonl(hostOrder);
  std::snprintf(text, sizeof text, "%08X:%04X", raw, port);
  return text;
}

std::string v4Mapped(std::uint32_t hostOrder, std::uint16_t port) {
  std::uint8_t bytes[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  std::uint32_t raw = htonl(hostOrder);
  std::memcpy(bytes + 12, &raw, 4);
  std::string text;
  for (int word = 0; word < 4; ++word) {
    std::uint32_t value;
    std::memcpy(&value, bytes + word * 4, 4);
    char part[16];
    std::snprintf(part, sizeof part, "%08X", value);
    text += part;
  }
  char portText[8];
  std::snprintf(portText, sizeof portText, ":%04X", port);
  return text + portText;
}

const Ipv4Endpoint kClient{0x7f000001, 40000};
const Ipv4Endpoint kServer{0x7f000001, 5000};

TEST(ProcPeerAccountLookup, TracesTheClientSocketToItsProcessesAccount) {
  struct Case {
    const char* name;
    std::string tcp;
    std::string tcp6;
    std::vector<std::tuple<pid_t, uid_t, std::vector<std::string>>> processes;
    std::optional<std::string> account;
  };
  const std::string clientRow = row(v4(kClient.address, kClient.port), v4(kServer.address, kServer.port), 777);
  const std::string serverRow = row(v4(kServer.address, kServer.port), v4(kClient.address, kClient.port), 778);
  const Case cases[] = {
      {"IPv4 row", serverRow + clientRow, "", {{10, 1000, {"socket:[777]"}}, {11, 0, {"socket:[778]"}}}, "S-1-22-1-1000"},
      {"v4-mapped row of an IPv6 socket", serverRow,
       row(v4Mapped(kClient.address, kClient.port), v4Mapped(kServer.address, kServer.port), 777),
       {{10, 1001, {"/dev/null", "socket:[777]"}}}, "S-1-22-1-1001"},
      {"shared by one account", clientRow, "", {{10, 1000, {"socket:[777]"}}, {12, 1000, {"socket:[777]"}}}, "S-1-22-1-1000"},
      {"shared by two accounts", clientRow, "", {{10, 1000, {"socket:[777]"}}, {12, 0, {"socket:[777]"}}}, std::nullopt},
      {"no row", serverRow, "", {{10, 1000, {"socket:[777]"}}}, std::nullopt},
      {"reversed ends are not the client", row(v4(kServer.address, kServer.port), v4(kClient.address, kClient.port), 777),
       "", {{10, 1000, {"socket:[777]"}}}, std::nullopt},
      {"socket no longer open", row(v4(kClient.address, kClient.port), v4(kServer.address, kServer.port), 0), "",
       {{10, 1000, {"socket:[0]"}}}, std::nullopt},
      {"no holder", clientRow, "", {{10, 1000, {"socket:[7770]"}}}, std::nullopt},
  };
  for (const Case& c : cases) {
    FakeProc proc;
    proc.tables(c.tcp, c.tcp6);
    for (const auto& [pid, uid, links] : c.processes) proc.process(pid, uid, links);
    ProcPeerAccountLookup lookup(proc.temp.path);
    auto account = lookup.accountSidOfPeer(kClient, kServer);
    if (c.account) {
      ASSERT_TRUE(account.ok()) << c.name << ": " << account.error().text();
      EXPECT_EQ(account.value(), *c.account) << c.name;
    } else {
      EXPECT_FALSE(account.ok()) << c.name;
    }
  }
}

TEST(ProcPeerAccountLookup, RefusesAMalformedTable) {
  EXPECT_FALSE(parseTcpTable("header\n   0: 0100007F 0100007F:1388 01\n", false).ok());
  EXPECT_FALSE(parseTcpTable("header\n" + row("XYZ:1", "0100007F:1388", 1), false).ok());
  auto rows = parseTcpTable("header\n\n", false);
  ASSERT_TRUE(rows.ok());
  EXPECT_TRUE(rows->empty());
}

// A listener and one accepted connection on loopback; the client end is `clientFd` or a
// process's.
struct Loopback {
  Loopback() {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 64);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~Loopback() {
    if (accepted >= 0) ::close(accepted);
    ::close(listener);
  }
  // The accepted connection's client and server ends.
  std::pair<Ipv4Endpoint, Ipv4Endpoint> accept() {
    sockaddr_in remote{}, local{};
    socklen_t length = sizeof remote;
    accepted = ::accept4(listener, reinterpret_cast<sockaddr*>(&remote), &length, SOCK_CLOEXEC);
    length = sizeof local;
    ::getsockname(accepted, reinterpret_cast<sockaddr*>(&local), &length);
    return {{ntohl(remote.sin_addr.s_addr), ntohs(remote.sin_port)}, {ntohl(local.sin_addr.s_addr), ntohs(local.sin_port)}};
  }
  int listener = -1;
  int accepted = -1;
  std::uint16_t port = 0;
};

// A client socket connected to 127.0.0.1:port, and its own end; -1 when it cannot connect.
std::pair<int, Ipv4Endpoint> connectTo(std::uint16_t port) {
  int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(client);
    return {-1, {}};
  }
  socklen_t length = sizeof address;
  ::getsockname(client, reinterpret_cast<sockaddr*>(&address), &length);
  return {client, {ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)}};
}

TEST(ProcPeerAccountLookup, FindsThisProcessOnARealConnection) {
  Loopback loopback;
  int client = connectTo(loopback.port).first;
  ASSERT_GE(client, 0);
  auto [clientEnd, serverEnd] = loopback.accept();
  ProcPeerAccountLookup proc;
  SockDiagPeerAccountLookup sockDiag;
  EXPECT_EQ(proc.accountSidOfPeer(clientEnd, serverEnd).value(), sidOfUid(::geteuid()));
  EXPECT_EQ(sockDiag.accountSidOfPeer(clientEnd, serverEnd).value(), sidOfUid(::geteuid()));

  // One query gives the socket's owner and its inode, the one the socket's file names.
  auto owner = SockDiagPeerAccountLookup::querySocket(clientEnd, serverEnd);
  ASSERT_TRUE(owner.ok()) << owner.error().text();
  struct stat info {};
  ASSERT_EQ(::fstat(client, &info), 0);
  EXPECT_EQ(owner->inode, info.st_ino);
  EXPECT_EQ(owner->uid, ::geteuid());
  // The server's own end is another socket; a four-tuple no socket has is no socket.
  EXPECT_NE(SockDiagPeerAccountLookup::querySocket(serverEnd, clientEnd).value().inode, info.st_ino);
  const Ipv4Endpoint nobody{clientEnd.address, static_cast<std::uint16_t>(clientEnd.port == 1 ? 2 : 1)};
  EXPECT_EQ(SockDiagPeerAccountLookup::querySocket(nobody, serverEnd).error().osCode(), ENOENT);
  EXPECT_EQ(sockDiag.accountSidOfPeer(nobody, serverEnd).error().text(),
            "no socket of this machine has the connection's client end");
  ::close(client);
}

TEST(SockDiagPeerAccountLookup, AnswersForABatchWithOneDump) {
  Loopback loopback;
  const Ipv4Endpoint server{INADDR_LOOPBACK, loopback.port};
  std::vector<int> clients;
  std::vector<PeerAccountLookup::Connection> connections;
  for (std::size_t i = 0; i < SockDiagPeerAccountLookup::kDumpFrom + 4; ++i) {
    auto [client, end] = connectTo(loopback.port);
    ASSERT_GE(client, 0);
    clients.push_back(client);
    connections.push_back({end, server});
  }
  // A client end that no socket has, amid the others.
  connections.insert(connections.begin() + 3, {{INADDR_LOOPBACK, 1}, server});
  SockDiagPeerAccountLookup lookup;
  auto accounts = lookup.accountSidsOfPeers(connections);
  ASSERT_EQ(accounts.size(), connections.size());
  for (std::size_t i = 0; i < accounts.size(); ++i) {
    auto single = lookup.accountSidOfPeer(connections[i].client, connections[i].server);
    if (i == 3) {
      EXPECT_EQ(accounts[i].error().text(), "no socket of this machine has the connection's client end");
      EXPECT_EQ(single.error().text(), accounts[i].error().text());
    } else {
      ASSERT_TRUE(accounts[i].ok()) << i << ": " << accounts[i].error().text();
      EXPECT_EQ(accounts[i].value(), sidOfUid(::geteuid()));
      EXPECT_EQ(single.value(), accounts[i].value());
    }
  }
  for (int client : clients) ::close(client);
}

TEST(SockDiagPeerAccountLookup, FindsADualStackClient) {
  Loopback loopback;
  int client = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (client < 0) GTEST_SKIP() << "no IPv6 sockets here";
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_port = htons(loopback.port);
  ASSERT_EQ(::inet_pton(AF_INET6, "::ffff:127.0.0.1", &address.sin6_addr), 1);
  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  auto [clientEnd, serverEnd] = loopback.accept();
  SockDiagPeerAccountLookup lookup;
  EXPECT_EQ(lookup.accountSidOfPeer(clientEnd, serverEnd).value(), sidOfUid(::geteuid()));
  ::close(client);
}

TEST(ProcPeerAccountLookup, FindsTheAccountOfAnotherProcess) {
  if (::geteuid() != 0) GTEST_SKIP() << "switching to another account needs root";
  Loopback loopback;
  // The probe connects as nobody and waits for an answer that never comes.
  std::string port = std::to_string(loopback.port);
  char* argv[] = {const_cast<char*>(OV_PEER_PROBE), port.data(), const_cast<char*>("65534"), nullptr};
  pid_t probe = 0;
  posix_spawn_file_actions_t quiet;
  ::posix_spawn_file_actions_init(&quiet);
  ::posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  ASSERT_EQ(::posix_spawn(&probe, OV_PEER_PROBE, &quiet, nullptr, argv, environ), 0);
  ::posix_spawn_file_actions_destroy(&quiet);
  auto [clientEnd, serverEnd] = loopback.accept();
  ProcPeerAccountLookup proc;
  SockDiagPeerAccountLookup sockDiag;
  auto account = proc.accountSidOfPeer(clientEnd, serverEnd);
  auto fromSockDiag = sockDiag.accountSidOfPeer(clientEnd, serverEnd);
  ::close(loopback.accepted);
  loopback.accepted = -1;
  int status = 0;
  ::waitpid(probe, &status, 0);
  ASSERT_TRUE(account.ok()) << account.error().text();
  EXPECT_EQ(account.value(), "S-1-22-1-65534");
  ASSERT_TRUE(fromSockDiag.ok()) << fromSockDiag.error().text();
  EXPECT_EQ(fromSockDiag.value(), "S-1-22-1-65534");
}

}  // namespace
}  // namespace ovplat
