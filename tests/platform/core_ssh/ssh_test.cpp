// SSH upstreams against Debian's OpenSSH server: TCP through direct-tcpip channels with each
// login (password, ed25519 and RSA keys, an encrypted key), the channels of one proxy on one
// session, a dead session made again, and each refusal with the cause a user reads.

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <memory>

#include "core_fixture.h"
#include "sshd_fixture.h"

namespace ovcoretest {
namespace {

constexpr const char* kPassword = "secret-pw";
constexpr const char* kPassphrase = "key-pass";

// One peer for the whole suite: its keys, an echo destination it may forward to, one it may
// not, and a port it may forward to where nothing listens.
struct Peer {
  TempDir dir;
  EchoServer echo;
  HttpSink forbidden;
  uint16_t closed = freePort();
  ClientKey ed25519 = makeClientKey(dir, "id_ed25519", {"-t", "ed25519", "-N", ""});
  ClientKey rsa = makeClientKey(dir, "id_rsa", {"-t", "rsa", "-b", "2048", "-m", "PEM", "-N", ""});
  ClientKey locked = makeClientKey(dir, "id_locked", {"-t", "ed25519", "-N", kPassphrase});
  ClientKey stranger = makeClientKey(dir, "id_stranger", {"-t", "ed25519", "-N", ""});
  Sshd sshd{dir, kPassword, {ed25519, rsa, locked}, {echo.port(), closed}};
};

// A file's lines as one YAML double-quoted text's content ("\n" between them).
std::string quotedLines(const std::string& path) {
  std::string out, line;
  std::ifstream in(path);
  while (std::getline(in, line)) out += line + "\\n";
  return out;
}

class SshTest : public CoreTest {
public:
  static void SetUpTestSuite() { peer = new Peer; }
  static void TearDownTestSuite() {
    delete peer;
    peer = nullptr;
  }

  // The profile of one ssh proxy "s" with `keys` (YAML flow entries after the server's) and
  // MATCH to it.
  void setupProxy(const std::string& keys) {
    setup("proxies:\n  - {name: s, type: ssh, server: 127.0.0.1, port: " + std::to_string(peer->sshd.port()) + ", username: root, " +
          keys + "}\nrules:\n  - MATCH,s\n");
  }

  // `text` with the peer's particulars in place of the cases' "@NAME"s.
  static std::string filled(std::string text) {
    const std::string& other = peer->stranger.publicLine;
    const std::pair<std::string, std::string> parts[] = {{"@ED25519", quotedLines(peer->ed25519.path)},
                                                         {"@RSA", peer->rsa.path},
                                                         {"@LOCKED", peer->locked.path},
                                                         {"@UNKNOWNKEY", peer->stranger.path},
                                                         {"@HOSTKEY", peer->sshd.hostKey()},
                                                         {"@OTHERHOSTKEY", other.substr(0, other.rfind(' '))},
                                                         {"@FINGERPRINT", peer->sshd.fingerprint()},
                                                         {"@FORBIDDEN", std::to_string(peer->forbidden.port())},
                                                         {"@CLOSED", std::to_string(peer->closed)}};
    for (const auto& [from, to] : parts)
      for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
    return text;
  }

  std::string echoAuthority() const { return "127.0.0.1:" + std::to_string(peer->echo.port()); }

  // Bytes through a CONNECT tunnel to the echo server come back as they went.
  void expectEcho(size_t size) {
    const auto [fd, status] = tunnel(port, echoAuthority());
    ASSERT_GE(fd, 0) << status;
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = char(i * 7 + i / 251);
    EXPECT_EQ(ovcoretest::exchange(fd, bytes), bytes);
    close(fd);
  }

  static Peer* peer;
};

Peer* SshTest::peer = nullptr;

struct Login {
  const char* name;
  std::string keys;  // the proxy's keys beyond server, port and username
};

class SshLoginTest : public SshTest, public ::testing::WithParamInterface<Login> {};

// Each login carries bytes both ways; the host key listed is the server's, and a proxy that
// lists none is named in a warning.
TEST_P(SshLoginTest, CarriesTcpThroughAChannel) {
  const std::string keys = filled(GetParam().keys);
  pipe.result("log.start");
  setupProxy(keys);
  if (keys.find("host-key:") == std::string::npos) {
    EXPECT_NE(logLineWith("proxy \"s\" lists no host-key"), "");
  }
  expectEcho(3 * 1024 * 1024 + 17);
}

INSTANTIATE_TEST_SUITE_P(
    Logins, SshLoginTest,
    ::testing::Values(Login{"Password", std::string("password: ") + kPassword + ", host-key: [\"@HOSTKEY\"]"},
                      // As text (OpenSSH's format), quoted across its lines.
                      Login{"Ed25519KeyText", "private-key: \"@ED25519\""},
                      // RSA needs rsa-sha2 signatures against this server.
                      Login{"RsaPemKeyFile", "private-key: @RSA, host-key-algorithms: [ed25519]"},
                      Login{"EncryptedKey", std::string("private-key: @LOCKED, private-key-passphrase: ") + kPassphrase},
                      // A key the server does not know, then the password.
                      Login{"KeyThenPassword", std::string("private-key: @UNKNOWNKEY, password: ") + kPassword}),
    [](const ::testing::TestParamInfo<Login>& info) { return std::string(info.param.name); });

struct Refusal {
  const char* name;
  std::string keys;
  std::string target;  // the CONNECT authority; the echo server when empty
  std::string cause;   // what the log line of the failed connection says
};

class SshRefusalTest : public SshTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(SshRefusalTest, FailsNamingTheCause) {
  const std::string keys = filled(GetParam().keys), cause = filled(GetParam().cause), target = filled(GetParam().target);
  pipe.result("log.start");
  setupProxy(keys);
  const auto [fd, status] = tunnel(port, target.empty() ? echoAuthority() : target);
  EXPECT_LT(fd, 0);
  EXPECT_NE(status.find("502"), std::string::npos) << status;
  const std::string line = logLineWith("via s failed:");
  EXPECT_NE(line.find("ssh upstream s: " + cause), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Causes, SshRefusalTest,
    ::testing::Values(Refusal{"WrongPassword", "password: not-it", "", "Permission denied (publickey,password)"},
                      // The server's own key is ed25519: a listed one of the same kind that differs.
                      Refusal{"HostKeyMismatch", std::string("password: ") + kPassword + ", host-key: [\"@OTHERHOSTKEY\"]", "",
                              "host key mismatch: got ssh-ed25519 @FINGERPRINT"},
                      Refusal{"WrongPassphrase", "private-key: @LOCKED, private-key-passphrase: not-it", "",
                              "the private key file cannot be read with its private-key-passphrase"},
                      Refusal{"TargetNotPermitted", std::string("password: ") + kPassword, "127.0.0.1:@FORBIDDEN",
                              "channel to 127.0.0.1:@FORBIDDEN refused: administratively prohibited"},
                      Refusal{"TargetClosed", std::string("password: ") + kPassword, "127.0.0.1:@CLOSED",
                              "channel to 127.0.0.1:@CLOSED refused: connect failed: Connection refused"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// Twenty connections at once are channels of one login; after the server's end the next
// connection logs in again.
TEST_F(SshTest, ConnectionsShareOneSessionMadeAgainWhenItDies) {
  setupProxy(std::string("password: ") + kPassword);
  const int before = peer->sshd.passwordLogins();
  std::vector<int> fds;
  for (int i = 0; i < 20; ++i) {
    const auto [fd, status] = tunnel(port, echoAuthority());
    ASSERT_GE(fd, 0) << status;
    fds.push_back(fd);
  }
  // The echo server takes one client at a time: each in turn, while the rest stay open.
  for (const int fd : fds) {
    EXPECT_EQ(ovcoretest::exchange(fd, "through one session"), "through one session");
    close(fd);
  }
  EXPECT_EQ(peer->sshd.passwordLogins(), before + 1);
  peer->sshd.restart();
  for (int i = 0; i < 200 && pipe.result("connection.count") != 0; ++i) usleep(10000);
  expectEcho(4096);
  EXPECT_EQ(peer->sshd.passwordLogins(), before + 2);
}

}  // namespace
}  // namespace ovcoretest
