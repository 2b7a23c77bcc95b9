#include "helper/service/peer/peer_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "helper/service/hub/server_fixture.h"
#include "helper/support/http_clients.h"

extern char** environ;

namespace ovhelper {
namespace {

TEST(PeerCheck, ComparesAccountsIgnoringTheCaseOfAsciiLettersOnly) {
  EXPECT_TRUE(PeerCheck::sameAccount("S-1-22-1-1000", "s-1-22-1-1000"));
  EXPECT_TRUE(PeerCheck::sameAccount("S-1-5-21-ABC", "s-1-5-21-abc"));
  EXPECT_FALSE(PeerCheck::sameAccount("S-1-22-1-1000", "S-1-22-1-100"));
  EXPECT_FALSE(PeerCheck::sameAccount("S-1-22-1-1000", "S-1-22-1-1001"));
  EXPECT_FALSE(PeerCheck::sameAccount("S-\xC3\x89", "S-\xC3\xA9")) << "no folding beyond ASCII";
}

TEST(PeerCheck, LogsOnlyTheFirstRefusal) {
  HelperLog log;
  int answer = 0;
  ovplat::FakePeerAccountLookup lookup([&answer](auto&, auto&) -> ovplat::Result<std::string> {
    if (answer++ == 1) return ovplat::Error("no row");
    return std::string("S-1-22-1-2");
  });
  PeerCheck check("S-1-22-1-1", lookup, log);
  EXPECT_FALSE(check.admit({}, {}));
  EXPECT_FALSE(check.admit({}, {}));
  check.refuse();
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Helper refused a connection from an account other than its owner"});
}

// A connection of the owner's account that comes from the core the helper runs is refused:
// the core relays for whoever reaches its ports. While a core runs, a connection whose socket
// cannot be traced could be the core's.
TEST(PeerCheck, RefusesTheCoreItRuns) {
  constexpr unsigned long kCoreSocket = 42, kProgramSocket = 7;
  struct Case {
    std::string what;
    bool coreRuns;
    std::optional<unsigned long> inode;  // none: the client socket is not found
    bool admitted;
  };
  const Case cases[] = {
      {"the program", true, kProgramSocket, true},
      {"the core", true, kCoreSocket, false},
      {"a socket not found", true, std::nullopt, false},
      {"no core running", false, kCoreSocket, true},
  };
  for (const Case& c : cases) {
    HelperLog log;
    ovplat::FakePeerAccountLookup lookup([](auto&, auto&) -> ovplat::Result<std::string> { return std::string("S-1-22-1-1"); });
    lookup.inodeAnswer = [&c](auto&, auto&) -> ovplat::Result<unsigned long> {
      if (!c.inode) return ovplat::Error("no row");
      return *c.inode;
    };
    FakeCoreOperations core;
    if (c.coreRuns) core.holdsSocket = [](unsigned long inode) { return inode == kCoreSocket; };
    PeerCheck check("S-1-22-1-1", lookup, log, &core);
    EXPECT_EQ(check.admit({}, {}), c.admitted) << c.what;
    EXPECT_EQ(check.admit(std::vector<ovplat::PeerAccountLookup::Connection>(2)), std::vector<bool>(2, c.admitted)) << c.what;
    EXPECT_EQ(log.lines(), c.admitted ? std::vector<std::string>{} : std::vector<std::string>{"Helper refused a connection from the Core it runs"})
        << c.what;
  }
}

// The probe connects from a process of its own, under the account it is given.
std::string probe(std::uint16_t port, int uid) {
  int out[2];
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::string portText = std::to_string(port);
  std::string uidText = std::to_string(uid);
  char* argv[] = {const_cast<char*>(OV_PEER_PROBE), portText.data(), uidText.data(), nullptr};
  pid_t pid = 0;
  int spawned = ::posix_spawn(&pid, OV_PEER_PROBE, &actions, nullptr, argv, environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; spawned == 0 && (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  ::close(out[0]);
  if (spawned == 0) ::waitpid(pid, nullptr, 0);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

class PeerCheckServerTest : public ServerFixture {};

TEST_F(PeerCheckServerTest, ServesAnotherProcessOfTheOwnersAccount) {
  startServer(peers);
  EXPECT_NE(probe(port, -1), "0");
  EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

TEST_F(PeerCheckServerTest, GivesAProcessOfAnotherAccountNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "running a client under another account needs root";
  startServer(peers);
  EXPECT_EQ(probe(port, 65534), "0") << "not a byte of a reply";
  EXPECT_EQ(probe(port, 65534), "0");
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Helper refused a connection from an account other than its owner"});
  // The owner is still served afterwards.
  ovtest::Http1Client client(port);
  auto reply = client.request("GET /logs HTTP/1.1\r\nHost: localhost\r\n\r\n");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body, "Helper refused a connection from an account other than its owner");
}

// The server traces each connection to the process holding its client socket: here every
// process but this test's stands for the managed core.
TEST_F(PeerCheckServerTest, GivesTheCoreItRunsNothing) {
  core.holdsSocket = [](unsigned long inode) { return !ovplat::processHoldsSocket(::getpid(), inode); };
  startServer(peers);
  EXPECT_EQ(probe(port, -1), "0") << "not a byte of a reply";
  ovtest::Http1Client client(port);
  auto reply = client.request("GET /logs HTTP/1.1\r\nHost: localhost\r\n\r\n");
  ASSERT_TRUE(reply) << "the program is still served";
  EXPECT_EQ(reply->body, "Helper refused a connection from the Core it runs");
}

}  // namespace
}  // namespace ovhelper
