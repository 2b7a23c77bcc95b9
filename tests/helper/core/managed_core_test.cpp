/*
 * Drives ManagedCoreSlot, which starts, stops and pings a child core process and keeps one at a
 * time under a session ID, and checks its replies, its log lines and what becomes of real
 * processes. One fixture launches copies of a fake core through fork and exec; the other puts in a
 * fake launcher and clock, so that failures can be scripted. The fake core takes its behaviour
 * from a mode text, which a test has to set before the start. Core output reaches the log from a
 * separate thread, so tests poll for it with eventually before they compare the log.
 */
#include "helper/core/managed_core.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "core_fixture.h"
#include "platform/os/peer_account.h"
#include "elf_fixture.h"

namespace ovhelper {
namespace {

// Cores launched for real from a copy of the fake core.
class ManagedCoreTest : public ::testing::Test {
protected:
  // The session comes first so that a test can vary it alone; StartParams takes the address first,
  // so the two change places here.
  Reply start(const std::string& session = kSession, const std::string& address = kAddress) {
    return slot.startManagedCore(StartParams{address, session});
  }
  Reply stop(const std::string& session = kSession) { return slot.stopManagedCore(StopParams{session}); }
  // A refused start is recorded as a failure but does not end the test, and the pid falls back to
  // 0 when the JSON has none. A body that is not JSON makes parse throw, which does end the test.
  pid_t startedPid(const Reply& reply) {
    EXPECT_EQ(reply.status, 200) << reply.body;
    return nlohmann::json::parse(reply.body).value("pid", 0);
  }
  // Compares whole lines, not parts of them, and reads the log anew on each poll, since the output
  // thread may still be adding to it.
  bool logHas(const std::string& line) {
    return eventually([&] {
      auto lines = log.lines();
      return std::find(lines.begin(), lines.end(), line) != lines.end();
    });
  }

  CoreFolder folder;
  HelperLog log;
  ovplat::ForkExecLauncher launcher;
  // Declared last because it is built from the members above; members are destroyed in reverse
  // order, so the folder, log and launcher outlive it.
  ManagedCoreSlot slot{folder.settings(), launcher, log, ovplat::SystemClock::instance()};
};

TEST_F(ManagedCoreTest, PingAcceptsOnlyTheBuiltInDigest) {
  // The comparison is by exact text: the same digest in capitals is refused, and so is one that
  // lacks its first character.
  std::string upper = folder.digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& wrong : {upper, folder.digest.substr(1), std::string()}) {
    Reply reply = slot.pingCore(wrong);
    EXPECT_EQ(reply.status, 409);
    EXPECT_EQ(reply.body, R"({"code":"coreSha256Mismatch","message":"Core SHA256 mismatch"})");
    // The protocol header goes out with refusals as well as with a successful ping.
    EXPECT_EQ(reply.header("x-harbex-helper-protocol"), "8");
  }
  // Each refused ping logs one line, and that line does not quote the digest that was sent.
  EXPECT_EQ(log.lines(), std::vector<std::string>(3, "Helper ping rejected a Core SHA256 mismatch"));

  Reply ok = slot.pingCore(folder.digest);
  EXPECT_EQ(ok.status, 200);
  // A successful ping answers with the helper's path as plain text, not JSON.
  EXPECT_EQ(ok.body, folder.helper.string());
  EXPECT_EQ(ok.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(ok.header("x-harbex-helper-protocol"), "8");
}

TEST_F(ManagedCoreTest, PingReportsAMissingCoreFile) {
  std::filesystem::remove(folder.core);
  // The digest sent here is the right one, so the refusal comes from the missing file: a ping
  // looks at the core on disk and does not only compare two texts.
  Reply reply = slot.pingCore(folder.digest);
  EXPECT_EQ(reply.status, 409);
  // ENOENT is error 2. Its text is the whole body, without the code and message fields that a
  // digest mismatch has.
  EXPECT_EQ(reply.body, "No such file or directory (os error 2)");
  EXPECT_EQ(reply.header("x-harbex-helper-protocol"), "8");
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Helper ping failed: No such file or directory (os error 2)"});
}

TEST_F(ManagedCoreTest, ChecksTheAddressBeforeTheSession) {
  const std::string prefix = "\\\\.\\pipe\\HarbexCore_";
  struct Case {
    std::string address;
    std::string session;
    std::string message;
  };
  // The first row has both values wrong and expects the address message, which fixes the order of
  // the checks. Lengths 31 and 33 lie on either side of the accepted 32; the row with capitals has
  // the right length, so only its letters can be the cause.
  const Case cases[] = {
      {"bad", "bad", "invalid Core address"},
      {prefix + "0123456789ABCDEF0123456789abcdef", kSession, "invalid Core address"},
      {prefix + std::string(31, 'a'), kSession, "invalid Core address"},
      {prefix + std::string(33, 'a'), kSession, "invalid Core address"},
      {"\\\\.\\pipe\\Other_" + std::string(32, 'a'), kSession, "invalid Core address"},
      {kAddress, std::string(32, 'A'), "invalid Core session ID"},
      {kAddress, std::string(31, 'a'), "invalid Core session ID"},
  };
  for (const Case& c : cases) {
    Reply reply = start(c.session, c.address);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, R"({"code":"invalidRequest","message":")" + c.message + "\"}");
  }
  // No core is running, yet the answer is not notRunning: stop checks the form of the session ID
  // before it looks at the slot's state.
  EXPECT_EQ(stop("nope").body, R"({"code":"invalidRequest","message":"invalid Core session ID"})");
}

TEST_F(ManagedCoreTest, StartsTheCoreConfinedBeforeItRuns) {
  folder.mode("report\n");
  pid_t pid = startedPid(start());
  ASSERT_GT(pid, 0);
  EXPECT_EQ(start().status, 200) << "a second start of the same session replaces the core";
  EXPECT_TRUE(eventually([&] { return !processAlive(pid); }));
  // The pid in the second start's reply was not kept, so the new core's pid is taken from the
  // slot. The expected report and the checks after the stop depend on it.
  auto managed = slot.managed();
  ASSERT_TRUE(managed);
  pid = managed->second;
  // The core saw, as it started, that it leads its own group and dies with the helper, that
  // nothing of the helper's was open in it, and the pipe it was handed and its folder.
  const std::string expected = "pid=" + std::to_string(pid) + " pgid=" + std::to_string(pid) +
                               " pdeathsig=9 fds=0 arg=" + folder.coreArguments()[0] + " cwd=" + folder.folder.string();
  // Signal 9 is SIGKILL, which a process can neither catch nor ignore. The whole line has to
  // match, so a single wrong field fails the check.
  EXPECT_TRUE(logHas(expected)) << testing::PrintToString(log.lines());
  EXPECT_EQ(stop().body, "{\"sessionId\":\"" + kSession + "\",\"stopped\":true}");
  // Checked once, without polling: the core has to be gone by the time stop answers.
  EXPECT_FALSE(processAlive(pid));
  EXPECT_FALSE(slot.managed());
}

// The peer check asks whether a connection's client socket is the core's own.
TEST_F(ManagedCoreTest, KnowsTheSocketsOfTheCoreItRuns) {
  // Close-on-exec keeps the test's sockets out of the core. An inherited copy would make the core
  // a holder of a socket that is not its own and blur the checks below.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The backlog lets a connect complete before accept is called, so this one thread can play both
  // ends of a connection.
  ASSERT_EQ(::listen(listener, 4), 0);
  // The port was left at 0, so the kernel chose a free one at bind; it has to be read back before
  // the core can be told where to connect.
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const ovplat::Ipv4Endpoint server{INADDR_LOOPBACK, ntohs(address.sin_port)};
  // The client end of a connection accepted on `listener`.
  auto acceptClient = [&](int& accepted) {
    sockaddr_in peer{};
    socklen_t peerLength = sizeof peer;
    accepted = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &peerLength, SOCK_CLOEXEC);
    return ovplat::Ipv4Endpoint{ntohl(peer.sin_addr.s_addr), ntohs(peer.sin_port)};
  };
  EXPECT_FALSE(slot.managesCore());

  folder.mode("connect " + std::to_string(server.port) + "\n");
  startedPid(start());
  EXPECT_TRUE(slot.managesCore());
  // Waiting here fixes the order of the queue: the core's connection is in it before the test
  // makes its own, so the first accept yields the core's end and the second the test's.
  ASSERT_TRUE(logHas("connected"));
  int fromCore = -1;
  const auto coreEnd = acceptClient(fromCore);
  const int own = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(::connect(own, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  int fromTest = -1;
  const auto testEnd = acceptClient(fromTest);

  ovplat::SockDiagPeerAccountLookup peers;
  // The pair of endpoints identifies a connection, and the lookup turns it into the inode of the
  // client's socket, the form in which coreHoldsSocket is asked.
  auto coreSocket = peers.clientSocketInode(coreEnd, server);
  auto testSocket = peers.clientSocketInode(testEnd, server);
  ASSERT_TRUE(coreSocket.ok()) << coreSocket.error().text();
  ASSERT_TRUE(testSocket.ok()) << testSocket.error().text();
  EXPECT_TRUE(slot.coreHoldsSocket(*coreSocket));
  EXPECT_FALSE(slot.coreHoldsSocket(*testSocket));

  EXPECT_EQ(stop().status, 200);
  EXPECT_FALSE(slot.managesCore());
  // The accepted end is still open at this point, yet the inode is no longer credited to the core,
  // because the slot has no core now.
  EXPECT_FALSE(slot.coreHoldsSocket(*coreSocket));
  for (int fd : {fromCore, own, fromTest, listener}) ::close(fd);
}

TEST_F(ManagedCoreTest, StopAnswersForEachState) {
  EXPECT_EQ(stop().status, 200);
  // Stopping when nothing runs counts as success with stopped set to false, so a caller may repeat
  // a stop without getting an error.
  EXPECT_EQ(stop().body, "{\"sessionId\":\"" + kSession + "\",\"stopped\":false,\"reason\":\"notRunning\"}");
  pid_t pid = startedPid(start());
  // A stop for another session must leave the running core alone. The reply repeats the ID that
  // was asked for, not the ID of the session that is running.
  Reply mismatch = stop(kOtherSession);
  EXPECT_EQ(mismatch.status, 409);
  EXPECT_EQ(mismatch.body, "{\"sessionId\":\"" + kOtherSession + "\",\"stopped\":false,\"reason\":\"sessionMismatch\"}");
  EXPECT_TRUE(processAlive(pid));
  EXPECT_EQ(stop().status, 200);
  EXPECT_FALSE(processAlive(pid));
}

TEST_F(ManagedCoreTest, StopEndsTheCoresDescendants) {
  // A child in the core's group, and one that left for a session (and group) of its own.
  for (const std::string kind : {"child", "setsid-child"}) {
    folder.mode(kind + "\n");
    pid_t pid = startedPid(start());
    pid_t child = 0;
    ASSERT_TRUE(eventually([&] {
      for (const auto& line : log.lines()) {
        // For the kind child, a line child=4321 is cut after 5 + 1 characters, which leaves 4321.
        // The log still holds the first round's lines in the second, but child= does not start
        // with setsid-child=, so the old pid cannot be picked up.
        if (line.starts_with(kind + "=")) child = std::stoi(line.substr(kind.size() + 1));
      }
      return child > 0;
    })) << kind;
    EXPECT_TRUE(processAlive(child)) << kind;
    // Proves that the second kind really left the core's session, so a signal to the core's group
    // alone would not reach it. Both processes have to be alive for getsid to answer, hence the
    // check before the stop.
    EXPECT_EQ(::getsid(child) != ::getsid(pid), kind == "setsid-child") << kind;
    EXPECT_EQ(stop().status, 200) << kind;
    EXPECT_FALSE(processAlive(pid)) << kind;
    // The descendant may end slightly after stop has answered, so it is polled for, unlike the
    // core itself.
    EXPECT_TRUE(eventually([&] { return !processAlive(child); })) << kind;
  }
}

// The status lines of a core run in mode "caps", by name ("CapEff", "Uid", ...).
std::map<std::string, std::string> statusLines(const std::vector<std::string>& lines) {
  std::map<std::string, std::string> out;
  for (const auto& line : lines) {
    const size_t colon = line.find(':');
    // A line with CapEff, a colon, a tab and 0000000000001000 gives the key CapEff and the bare
    // digits. Tabs inside a value stay, which is why the expected Uid texts contain them.
    if (colon != std::string::npos && (line.starts_with("Cap") || line.starts_with("Uid")))
      out[line.substr(0, colon)] = line.substr(line.find_first_not_of(" \t", colon + 1));
  }
  return out;
}

TEST_F(ManagedCoreTest, TheCoreKeepsOnlyNetAdminOfRootsRightsAndRunsAsThePipesOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a helper running as root hands the core a capability";
  // CAP_NET_ADMIN is capability 12, and 1 << 12 is 0x1000, written here with the 16 hex digits the
  // kernel prints.
  const std::string netAdminOnly = "0000000000001000";
  struct Case {
    uid_t owner;
    // The four numbers are the real, effective, saved and file-system user IDs. All have to be the
    // owner's: a saved ID of 0 would let the core turn back into root.
    std::string uidLine;
    std::string ambient;  // another account keeps the right only as an ambient capability
  };
  for (const Case& c : {Case{0, "0\t0\t0\t0", "0000000000000000"}, Case{65534, "65534\t65534\t65534\t65534", netAdminOnly}}) {
    CoreFolder owned;
    owned.mode("caps\nexit 0\n");
    // The owner's pipe and folder are theirs; the core's folder can be entered by them.
    ASSERT_EQ(::chown(owned.pipes.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(::chown(owned.pipe.c_str(), c.owner, c.owner), 0);
    std::filesystem::permissions(owned.folder, std::filesystem::perms(0755));
    CoreSettings settings = owned.settings();
    settings.pipeOwner = [owner = c.owner] { return std::optional<uid_t>(owner); };
    HelperLog ownLog;
    ManagedCoreSlot ownSlot{settings, launcher, ownLog, ovplat::SystemClock::instance()};
    Reply reply = ownSlot.startManagedCore(StartParams{kAddress, kSession});
    ASSERT_EQ(reply.status, 200) << reply.body;
    // Waits for both the core's end and that of its output thread; before that the status lines
    // may not all be in the log.
    ASSERT_TRUE(eventually([&] { return !ownSlot.managed() && ownSlot.runningOutputThreads() == 0; }));
    const auto status = statusLines(ownLog.lines());
    // A missing line is compared as an empty text and so fails with a message, where at would
    // throw and skip the remaining checks.
    EXPECT_EQ(status.count("Uid") ? status.at("Uid") : "", c.uidLine) << c.owner;
    // The bounding set limits what a later exec could gain, so it has to be down to the one bit as
    // well, not just the sets in effect now.
    for (const char* set : {"CapEff", "CapPrm", "CapBnd", "CapInh"})
      EXPECT_EQ(status.count(set) ? status.at(set) : "", netAdminOnly) << set << " " << c.owner;
    EXPECT_EQ(status.count("CapAmb") ? status.at("CapAmb") : "", c.ambient) << c.owner;
  }
}

TEST_F(ManagedCoreTest, WhatTheCoresTunModeLeftIsRemovedOnceItEnds) {
  // A record that names nothing: the test touches no route of this machine.
  std::string pattern = (std::filesystem::temp_directory_path() / "ov-tun-state-XXXXXX").string();
  // mkdtemp writes the name it chose over the X characters, so it needs a string that it may
  // change.
  const std::filesystem::path state = ::mkdtemp(pattern.data());
  const auto record = state / "tun-routes-OstrelVeltra.json";
  struct Case {
    const char* name;
    std::string mode;
    bool stopped;  // by the helper, else on its own
  };
  for (const Case& c : {Case{"exits on its own", "exit 0\n", false}, Case{"stopped", "", true}}) {
    // Written anew in each round, because the round before ended with its removal. Empty lists
    // still make a record whose file has to go.
    std::ofstream(record) << R"({"routes": [], "rules": []})";
    CoreSettings settings = folder.settings();
    settings.tunStateDir = state.string();
    ManagedCoreSlot ownSlot{settings, launcher, log, ovplat::SystemClock::instance()};
    folder.mode(c.mode);
    ASSERT_EQ(ownSlot.startManagedCore(StartParams{kAddress, kSession}).status, 200) << c.name;
    // Only the stopped round can look at the record during the run; a core that exits by itself
    // may have had it removed already.
    if (c.stopped) {
      EXPECT_TRUE(std::filesystem::exists(record)) << c.name << ": kept while the core runs";
      EXPECT_EQ(ownSlot.stopManagedCore(StopParams{kSession}).status, 200) << c.name;
    }
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(record); })) << c.name;
  }
  std::filesystem::remove_all(state);
}

TEST_F(ManagedCoreTest, LogsTheCoresErrorOutputLineByLine) {
  // The doubled backslashes reach the core as two-character escapes, which it prints as bytes,
  // while a real newline ends a step of the mode. The last text has no newline after it.
  folder.mode("stderr one\\r\\n\\r\\ntwo\\nthree\\r\nexit 3\n");
  pid_t pid = startedPid(start());
  // The exit line is the last to arrive, so once it is there the complete log can be compared.
  ASSERT_TRUE(logHas("Core exited on its own: exit code: 3"));
  // A carriage return is dropped only together with the newline after it: one\r\n gives one and a
  // lone \r\n gives an empty line, but the unfinished three\r at the end of the stream keeps its
  // \r.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"one", "", "two", "three\r", "Core exited on its own: exit code: 3"}));
  EXPECT_FALSE(slot.managed());
  EXPECT_FALSE(processAlive(pid));
  // A core that ended by itself leaves no session behind, so a stop with its own ID finds nothing
  // to stop.
  EXPECT_EQ(stop().body, "{\"sessionId\":\"" + kSession + "\",\"stopped\":false,\"reason\":\"notRunning\"}");
}

TEST_F(ManagedCoreTest, StopsLoggingAtALineThatIsNotUtf8) {
  folder.mode("stderr ok\\n\\xff bad\\nafter\\n\nexit 0\n");
  startedPid(start());
  // That a line is absent can be judged only after the output thread has ended; until then it
  // might still come.
  ASSERT_TRUE(eventually([&] { return slot.runningOutputThreads() == 0 && !slot.managed(); }));
  // The byte 0xff occurs in no valid UTF-8 text. Logging ends at that line, so the valid line
  // after it is missing too, but the core's exit is still reported.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"ok", "Core exited on its own: exit code: 0"}));
}

TEST_F(ManagedCoreTest, CutsAnOverlongOutputLine) {
  folder.mode("stderr " + std::string(20000, 'a') + "\\nshort\\n\nexit 0\n");
  startedPid(start());
  // The line after the long one still arrives, so reaching the limit cuts a line and does not end
  // the reading.
  ASSERT_TRUE(logHas("short"));
  auto lines = log.lines();
  EXPECT_EQ(lines[0], std::string(HelperLog::kMaxLineBytes, 'a') + HelperLog::kCutMark);
}

TEST_F(ManagedCoreTest, RefusesACoreThatFailsVerification) {
  pid_t previous = startedPid(start(kOtherSession));
  // A running executable cannot be written to; a changed file is put in its place.
  const auto changed = folder.folder / "changed";
  std::filesystem::copy_file(folder.core, changed);
  std::ofstream(changed, std::ios::app) << "tampered";
  std::filesystem::rename(changed, folder.core);
  Reply reply = start();
  EXPECT_EQ(reply.status, 409);
  EXPECT_EQ(reply.body, R"({"code":"coreVerificationFailed","message":"Core executable SHA256 mismatch"})");
  EXPECT_FALSE(processAlive(previous)) << "the earlier core was released first";
  EXPECT_FALSE(slot.managed()) << "no core runs at all";

  std::filesystem::remove(folder.core);
  // The message ends in a bracket followed by a quote, which would close a raw string without a
  // delimiter; hence the j.
  EXPECT_EQ(start().body, R"j({"code":"coreVerificationFailed","message":"No such file or directory (os error 2)"})j");
  // A failed verification is told in the reply alone. The empty log also shows that a core ended
  // by the helper is not reported as having exited on its own.
  EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

TEST_F(ManagedCoreTest, RefusesACoreThatAnotherAccountCouldChange) {
  struct Case {
    std::filesystem::path path;
    std::filesystem::perms mode;
    std::string message;
  };
  // Write access for the group is enough for a refusal, and so is write access for others: 0775
  // opens a path to the group alone, and 0757 to others alone.
  const Case cases[] = {
      {folder.folder, std::filesystem::perms(0777),
       "Core executable folder " + folder.folder.string() + " is writable by an account other than root"},
      {folder.folder, std::filesystem::perms(0775),
       "Core executable folder " + folder.folder.string() + " is writable by an account other than root"},
      {folder.core, std::filesystem::perms(0757),
       "Core executable " + folder.core.string() + " is writable by an account other than root"},
      {folder.core, std::filesystem::perms(0775),
       "Core executable " + folder.core.string() + " is writable by an account other than root"},
  };
  for (const Case& c : cases) {
    // The old mode is put back at the end of each round, since a folder left open would give the
    // next case the wrong reason for its refusal.
    const auto before = std::filesystem::status(c.path).permissions();
    std::filesystem::permissions(c.path, c.mode);
    Reply reply = start();
    EXPECT_EQ(reply.status, 409) << c.message;
    EXPECT_EQ(reply.body, R"({"code":"coreVerificationFailed","message":")" + c.message + "\"}");
    std::filesystem::permissions(c.path, before);
  }
  EXPECT_FALSE(slot.managed());

  // A core reached through a link is judged where it lies.
  const auto link = folder.folder / "linked";
  std::filesystem::create_directory(link);
  std::filesystem::create_symlink(folder.core, link / std::string(kCoreFileName));
  // Passing the test's own user ID lets the files it made pass the check when it does not run as
  // root.
  EXPECT_TRUE(checkOnlyRootCanWrite(link / std::string(kCoreFileName), ::geteuid()).ok());
  std::filesystem::permissions(folder.folder, std::filesystem::perms(0777));
  EXPECT_FALSE(checkOnlyRootCanWrite(link / std::string(kCoreFileName), ::geteuid()).ok());
  // Closed again before the next checks: `shared` lies inside this folder, and a writable folder
  // further up the path is itself a reason to refuse.
  std::filesystem::permissions(folder.folder, std::filesystem::perms(0700));
  // A shared temporary folder (sticky, writable by all) is refused as the core itself; a core in
  // a folder of ours inside it is not: others cannot swap that folder.
  EXPECT_FALSE(checkOnlyRootCanWrite(std::filesystem::temp_directory_path(), ::geteuid()).ok());
  const std::filesystem::path shared = folder.folder / "shared";
  std::filesystem::create_directory(shared);
  std::filesystem::create_directory(shared / "ours");
  std::filesystem::copy_file(folder.core, shared / "ours" / "core");
  // The leading 1 is the sticky bit: in such a folder an entry can be renamed or removed only by
  // its owner, the folder's owner or root.
  std::filesystem::permissions(shared, std::filesystem::perms(01777));
  EXPECT_TRUE(checkOnlyRootCanWrite(shared / "ours" / "core", ::geteuid()).ok());
  std::filesystem::permissions(shared, std::filesystem::perms(0777));
  EXPECT_FALSE(checkOnlyRootCanWrite(shared / "ours" / "core", ::geteuid()).ok()) << "not sticky: ours can be swapped";
}

TEST(ManagedCoreLibraries, RefusesACoreWhoseLibrariesAnotherAccountCouldFill) {
  CoreFolder folder;
  const std::filesystem::path libraries = folder.folder / "lib";
  std::filesystem::create_directory(libraries);
  std::filesystem::permissions(libraries, std::filesystem::perms(0777));
  // The loader replaces $ORIGIN with the folder of the program, so this run path leads to the lib
  // folder that was just opened to everyone.
  std::ofstream(folder.core, std::ios::binary | std::ios::trunc) << elfFile({{DT_RUNPATH, "$ORIGIN/lib"}});
  const int fd = ::open(folder.core.c_str(), O_RDONLY | O_CLOEXEC);
  CoreSettings settings = folder.settings();
  // The digest has to be that of the new file, or the start would be refused for a mismatch and
  // the library folder would never be the reason.
  settings.expectedSha256 = sha256OfFile(fd).value();
  ::close(fd);
  HelperLog log;
  // The fake launcher keeps a list of what it was asked to run, so the test can show that the
  // refusal came before any launch.
  ovplat::FakeProcessLauncher launcher;
  ManagedCoreSlot slot{std::move(settings), launcher, log, ovplat::SystemClock::instance()};
  Reply reply = slot.startManagedCore(StartParams{kAddress, kSession});
  EXPECT_EQ(reply.status, 409);
  EXPECT_EQ(reply.body, R"({"code":"coreVerificationFailed","message":"Core library folder )" + libraries.string() +
                            R"( is writable by an account other than root"})");
  EXPECT_TRUE(launcher.launches().empty());
}

// Starts the real launcher after the file has been rewritten in place: what the helper
// verified is already in hand, and the rewritten bytes must never run.
class RewritingLauncher final : public ovplat::ProcessLauncher {
public:
  RewritingLauncher(std::filesystem::path core, std::string bytes) : _core(std::move(core)), _bytes(std::move(bytes)) {}
  ovplat::LaunchResult launch(const ovplat::LaunchSpec& spec) override {
    // Runs after the slot has verified the file and before the real launch. Truncating keeps the
    // same file instead of putting another in its place, so a descriptor already open on it would
    // see the new bytes too; only a separate copy of the verified bytes withstands this.
    std::ofstream(_core, std::ios::binary | std::ios::trunc) << _bytes;
    return _launcher.launch(spec);
  }

private:
  std::filesystem::path _core;
  std::string _bytes;
  ovplat::ForkExecLauncher _launcher;
};

TEST(ManagedCoreSealing, RunsTheBytesItVerifiedEvenWhenTheFileChangesAfterward) {
  CoreFolder folder;
  folder.mode("stderr verified core ran\\n\n");
  const auto marker = folder.folder / "swapped-core-ran";
  // The replacement is a script that creates the marker file, so the marker shows whether the
  // rewritten bytes were ever run.
  RewritingLauncher launcher(folder.core, "#!/bin/sh\ntouch " + marker.string() + "\n");
  HelperLog log;
  ManagedCoreSlot slot{folder.settings(), launcher, log, ovplat::SystemClock::instance()};
  Reply reply = slot.startManagedCore(StartParams{kAddress, kSession});
  ASSERT_EQ(reply.status, 200) << reply.body;
  // The verified core's own output is awaited first; looking for the marker any earlier could miss
  // a script that had not got that far.
  EXPECT_TRUE(eventually([&] {
    auto lines = log.lines();
    return std::find(lines.begin(), lines.end(), "verified core ran") != lines.end();
  }));
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_EQ(slot.stopManagedCore(StopParams{kSession}).status, 200);

  // The next start hashes the file anew and refuses what it now holds.
  EXPECT_EQ(slot.startManagedCore(StartParams{kAddress, kSession}).body,
            R"({"code":"coreVerificationFailed","message":"Core executable SHA256 mismatch"})");
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(CoreFile, SealsItsCopyAgainstEveryChange) {
  int pipeFds[2];
  // A pipe has no size to ask for and cannot be rewound, so the copy has to be made by reading to
  // the end.
  ASSERT_EQ(::pipe(pipeFds), 0);
  ASSERT_EQ(::write(pipeFds[1], "core bytes", 10), 10);
  ::close(pipeFds[1]);
  // The write end is closed by now. A pipe reports its end only when no writer is left, so an open
  // one would keep the copy waiting.
  auto sealed = sealedCopyOf(pipeFds[0], "test");
  ::close(pipeFds[0]);
  ASSERT_TRUE(sealed.ok()) << sealed.error().text();
  const int fd = sealed->get();
  // The first three seals fix the content and the size, and the last fixes the set of seals
  // itself.
  EXPECT_EQ(::fcntl(fd, F_GET_SEALS), F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL);
  // pwrite does not move the file offset, so the read further down still shows where the copy left
  // it.
  EXPECT_EQ(::pwrite(fd, "X", 1, 0), -1);
  EXPECT_EQ(::ftruncate(fd, 2), -1);
  // A request that adds nothing is refused as well once F_SEAL_SEAL is set.
  EXPECT_EQ(::fcntl(fd, F_ADD_SEALS, 0), -1) << "no seal can be taken back or added";
  // Zeroed and larger than the 10 bytes read, so the text is terminated when it becomes a string.
  char back[16] = {};
  EXPECT_EQ(::read(fd, back, sizeof back), 10) << "read from its start";
  EXPECT_EQ(std::string(back), "core bytes");
}

TEST_F(ManagedCoreTest, ReportsALaunchFailureWithItsOsError) {
  // Only the execute bits are gone. The content and the write access still pass verification, so
  // the failure comes from the launch itself and is answered with 500, not the 409 of a refused
  // core.
  std::filesystem::permissions(folder.core, std::filesystem::perms(0644));
  Reply reply = start();
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body,
            R"j({"code":"processLaunchFailed","message":"Permission denied (os error 13)","details":{"osError":13}})j");
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Permission denied (os error 13)"});
  EXPECT_FALSE(slot.managed());
}

TEST_F(ManagedCoreTest, ShutdownEndsTheManagedCore) {
  // With no core running there is nothing to end, and shutdown reports success.
  EXPECT_TRUE(slot.terminateForShutdown().ok());
  pid_t pid = startedPid(start());
  EXPECT_TRUE(slot.terminateForShutdown().ok());
  EXPECT_FALSE(processAlive(pid));
  EXPECT_FALSE(slot.managed());
}

// Failures that a real process does not readily produce.
class ManagedCoreFailureTest : public ::testing::Test {
protected:
  Reply start(const std::string& session = kSession) { return slot->startManagedCore(StartParams{kAddress, session}); }
  Reply stop() { return slot->stopManagedCore(StopParams{kSession}); }

  // SetUp builds the slot with the default; a test that needs its own thread starter calls this
  // again before any start, which replaces that slot.
  void makeSlot(ThreadStarter startThread = {}) {
    slot = std::make_unique<ManagedCoreSlot>(folder.settings(), launcher, log, clock, std::move(startThread));
  }
  void SetUp() override { makeSlot(); }

  CoreFolder folder;
  HelperLog log;
  ovplat::FakeClock clock;
  ovplat::FakeProcessLauncher launcher;
  // A pointer, so that a test can put another slot in its place; declared last, so it is destroyed
  // before the launcher, clock and log it was given.
  std::unique_ptr<ManagedCoreSlot> slot;
};

TEST_F(ManagedCoreFailureTest, AConfinementFailureLeavesNoCoreRunning) {
  launcher.failNext(ovplat::LaunchStage::Confinement, ovplat::Error::fromOs(EPERM));
  Reply reply = start();
  EXPECT_EQ(reply.status, 500);
  // A failure at the confinement stage is answered as internalError, unlike a program that could
  // not be executed, which gives processLaunchFailed.
  EXPECT_EQ(reply.body,
            R"j({"code":"internalError","message":"Core confinement failed: Operation not permitted (os error 1)"})j");
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Helper could not confine the Core: Operation not permitted (os error 1)"});
  EXPECT_FALSE(slot->managed());
  EXPECT_TRUE(launcher.processes().empty()) << "the launcher started no process";
  // The attempt is recorded although it failed, so what the slot asked for can still be examined.
  ASSERT_EQ(launcher.launches().size(), 1u);
  EXPECT_EQ(launcher.launches()[0].arguments, folder.coreArguments());
  EXPECT_EQ(launcher.launches()[0].workingDirectory, folder.folder);
  EXPECT_GE(launcher.launches()[0].programFd, 0) << "the verified file itself is run";
}

// A core the service runs as root must reach the owner's program and nothing else: it is
// handed only a socket of the owner's in a folder only the owner can write, else the start is
// refused; never the bare name, which root would resolve in folders any account can fill.
TEST_F(ManagedCoreFailureTest, HandsTheCoreOnlyAPipeOfTheOwner) {
  const uid_t me = ::geteuid();
  // The name looked for in each candidate folder; the cases differ in what stands there under it.
  const std::string leaf = "HarbexCore_0123456789abcdef0123456789abcdef.sock";
  struct Case {
    std::string what;
    // Lays out the folders below `root` (0700, ours) and gives the candidate folders.
    std::function<std::vector<std::string>(const std::filesystem::path& root)> arrange;
    // No value means that the owner could not be determined, and then no pipe is handed on, even
    // one of the test's own account.
    std::optional<uid_t> owner;
    std::string handed;  // the folder of the socket handed on (below root); empty: refused
    bool needsRoot = false;
  };
  // Closing the descriptor leaves the socket's file in place, and that is all the slot examines
  // here, as the launched core is a fake. The mode is set explicitly because folders are created
  // subject to the umask.
  auto pipeIn = [&](const std::filesystem::path& folder, std::filesystem::perms mode = std::filesystem::perms(0700)) {
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, mode);
    ::close(CoreFolder::bindSocket((folder / leaf).string()));
  };
  // The first row is the plain case that works; the refused rows spoil the owner, the socket or
  // one of the folders.
  const Case cases[] = {
      {"the owner's socket", [&](auto& r) { pipeIn(r / "p"); return std::vector<std::string>{(r / "p").string()}; }, me, "p"},
      {"no socket anywhere", [&](auto& r) {
         // An empty folder and one that does not exist are both passed over and lead to the same
         // reply.
         std::filesystem::create_directories(r / "p");
         return std::vector<std::string>{(r / "p").string(), (r / "absent").string()};
       }, me, ""},
      {"a socket of another account", [&](auto& r) { pipeIn(r / "p"); return std::vector<std::string>{(r / "p").string()}; },
       me + 1, ""},
      {"the owner unknown", [&](auto& r) { pipeIn(r / "p"); return std::vector<std::string>{(r / "p").string()}; },
       std::nullopt, ""},
      {"a link to the owner's socket", [&](auto& r) {
         pipeIn(r / "real");
         std::filesystem::create_directories(r / "p");
         std::filesystem::permissions(r / "p", std::filesystem::perms(0700));
         // The socket behind the link would be accepted at its own path, so the refusal is due to
         // the link.
         std::filesystem::create_symlink(r / "real" / leaf, r / "p" / leaf);
         return std::vector<std::string>{(r / "p").string()};
       }, me, ""},
      {"a plain file", [&](auto& r) {
         std::filesystem::create_directories(r / "p");
         std::ofstream(r / "p" / leaf) << "x";
         return std::vector<std::string>{(r / "p").string()};
       }, me, ""},
      {"a folder others can write", [&](auto& r) {
         pipeIn(r / "p", std::filesystem::perms(0777));
         return std::vector<std::string>{(r / "p").string()};
       }, me, ""},
      {"a linked folder", [&](auto& r) {
         pipeIn(r / "real");
         // Here too the real folder would pass; a link in its place is refused because it could be
         // pointed elsewhere.
         std::filesystem::create_directory_symlink(r / "real", r / "p");
         return std::vector<std::string>{(r / "p").string()};
       }, me, ""},
      {"a folder above others can write", [&](auto& r) {
         pipeIn(r / "open" / "p");
         // The pipe's own folder stays at 0700. Whoever can write to the one above could rename it
         // and put another in its place.
         std::filesystem::permissions(r / "open", std::filesystem::perms(0777));
         return std::vector<std::string>{(r / "open" / "p").string()};
       }, me, ""},
      {"a refused candidate before the owner's", [&](auto& r) {
         pipeIn(r / "bad", std::filesystem::perms(0777));
         // A refused candidate does not end the search: the next folder is still tried, and its
         // socket is the one handed on.
         pipeIn(r / "p");
         return std::vector<std::string>{(r / "bad").string(), (r / "p").string()};
       }, me, "p"},
      {"a socket another account made", [&](auto& r) {
         pipeIn(r / "p");
         // lchown changes the entry itself and would not follow a link. Giving a file to another
         // account takes root, hence the last field of this row.
         EXPECT_EQ(::lchown((r / "p" / leaf).c_str(), 65534, 65534), 0);
         return std::vector<std::string>{(r / "p").string()};
       }, me, "", true},
      {"the owner's socket in another account's folder", [&](auto& r) {
         pipeIn(r / "p");
         // The socket is still the owner's, but the account that owns the folder could replace it,
         // so both have to belong to the owner.
         EXPECT_EQ(::chown((r / "p").c_str(), 65534, 65534), 0);
         return std::vector<std::string>{(r / "p").string()};
       }, me, "", true},
  };
  for (const Case& c : cases) {
    if (c.needsRoot && me != 0) continue;
    std::string pattern = (std::filesystem::temp_directory_path() / "ov-pipes-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // The temporary folder's path may itself contain a link. Resolving it first keeps that from
    // causing a refusal, and lets the handed path be compared as text.
    const std::filesystem::path root = std::filesystem::canonical(pattern);
    const std::vector<std::string> folders = c.arrange(root);
    CoreSettings settings = folder.settings();
    settings.pipeOwner = [owner = c.owner] { return owner; };
    settings.pipeFolders = [folders](uid_t) { return folders; };
    slot = std::make_unique<ManagedCoreSlot>(std::move(settings), launcher, log, clock);
    // The launcher is shared by all rounds, so a refusal is judged by a count that stays the same,
    // not by an empty list.
    const std::size_t launchesBefore = launcher.launches().size();
    Reply reply = start();
    if (c.handed.empty()) {
      EXPECT_EQ(reply.status, 409) << c.what;
      EXPECT_EQ(reply.body, R"({"code":"pipeNotFound","message":"no pipe of the owner found"})") << c.what;
      EXPECT_EQ(launcher.launches().size(), launchesBefore) << c.what << ": nothing was launched";
      EXPECT_FALSE(slot->managed()) << c.what;
    } else {
      ASSERT_EQ(reply.status, 200) << c.what << ": " << reply.body;
      EXPECT_EQ(launcher.launches().back().arguments,
                (std::vector<std::string>{(root / c.handed / leaf).string(), "--pipe-owner", std::to_string(me)}))
          << c.what;
      EXPECT_EQ(stop().status, 200);
    }
    std::filesystem::remove_all(root);
  }
  // Each candidate that was there and refused says why.
  const auto lines = log.lines();
  // The log gathers the lines of all rounds; the row with the plain file is one that gives this
  // reason.
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.starts_with("Helper refused a pipe: ") && l.ends_with(" is not a socket"); }),
            lines.end())
      << testing::PrintToString(lines);
}

TEST_F(ManagedCoreFailureTest, AFailedOutputThreadEndsTheCoreAndFailsTheStart) {
  // std::thread reports a lack of resources in the same way, by throwing system_error, so this
  // acts out a system that has no thread to spare.
  makeSlot([](std::function<void()>) -> std::thread {
    throw std::system_error(EAGAIN, std::generic_category(), "no thread");
  });
  // The start goes through the routes and not straight to the slot: although an exception is
  // thrown during it, the caller has to get an ordinary reply.
  HelperRoutes routes(*slot, log);
  Dispatch dispatch;
  dispatch.route = RouteId::Start;
  dispatch.start = StartParams{kAddress, kSession};
  Reply reply = routes.run(dispatch);
  EXPECT_EQ(reply.status, 500);
  // Only the beginning is compared, because system_error adds the system's own text for EAGAIN
  // after "no thread".
  EXPECT_TRUE(reply.body.starts_with(R"({"code":"internalError","message":"Core start task failed: no thread)")) << reply.body;
  ASSERT_EQ(launcher.processes().size(), 1u);
  EXPECT_TRUE(launcher.processes()[0]->destroyed) << "the launched core is ended again";
  EXPECT_FALSE(slot->managed());
}

TEST_F(ManagedCoreFailureTest, ACoreThatWillNotExitFailsTheStopUntilItDoes) {
  // Set before the start, so that the process about to be launched does not exit when it is told
  // to terminate.
  launcher.configure = [](ovplat::FakeProcessLauncher::Control& control) { control.exitsOnTerminate = false; };
  ASSERT_EQ(start().status, 200);
  // Time is taken from the fake clock, so the difference measures the waiting that the slot did by
  // that clock, with no need for the test to sleep as long.
  const auto before = clock.now();
  Reply reply = stop();
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body, R"({"code":"coreStopFailed","message":"Core did not exit after termination"})");
  EXPECT_GE(clock.now() - before, ManagedCoreSlot::kTerminationWait);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Helper could not stop the managed Core: Core did not exit after termination"});
  ASSERT_TRUE(slot->managed()) << "the record stays for the next try";

  {
    auto control = launcher.processes()[0];
    // The control is shared with the slot's side, so it is changed under its mutex. The inner
    // block releases the lock before stop is called, which has to look at this process again.
    std::lock_guard lock(control->mutex);
    control->exit = ovplat::ExitStatus{true, 9};
  }
  EXPECT_EQ(stop().status, 200);
  EXPECT_FALSE(slot->managed());
}

TEST_F(ManagedCoreFailureTest, AStartThatCannotReleaseTheOldCoreLaunchesNothing) {
  launcher.configure = [](ovplat::FakeProcessLauncher::Control& control) { control.exitsOnTerminate = false; };
  ASSERT_EQ(start(kOtherSession).status, 200);
  // The old core has to go before a new one may start. When it does not, the start fails with the
  // stop's error code, and only the log line says release in place of stop.
  Reply reply = start();
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body, R"({"code":"coreStopFailed","message":"Core did not exit after termination"})");
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Helper could not release the managed Core: Core did not exit after termination"});
  // The one launch is that of the first core, so two cores never run side by side.
  EXPECT_EQ(launcher.launches().size(), 1u);
  EXPECT_EQ(slot->managed()->first, kOtherSession);
}

TEST_F(ManagedCoreFailureTest, AFailedExitQuestionFailsTheStop) {
  ASSERT_EQ(start().status, 200);
  {
    auto control = launcher.processes()[0];
    std::lock_guard lock(control->mutex);
    control->waitFailure = ECHILD;
  }
  Reply reply = stop();
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body, R"j({"code":"coreStopFailed","message":"No child processes (os error 10)"})j");
  // ECHILD is error 10. Without an answer the slot cannot tell whether the core has ended, so it
  // keeps the record and reports a failure, at shutdown too.
  EXPECT_TRUE(slot->managed());
  EXPECT_FALSE(slot->terminateForShutdown().ok());
}

TEST_F(ManagedCoreFailureTest, AnOutputThreadTouchesOnlyItsOwnSession) {
  ASSERT_EQ(start(kOtherSession).status, 200);
  // Taken before the second start, so the test can still reach the replaced core's end of the
  // stream.
  auto first = launcher.processes()[0];
  ASSERT_EQ(start(kSession).status, 200);
  // The first core's stream ends after it was replaced: its thread must leave the new core be.
  {
    std::lock_guard lock(first->mutex);
    // Dropping the write end is what the first core's output thread sees as the end of its stream.
    first->stderrWrite.reset();
  }
  // Two threads were reading, one for each start; one left means that the first has finished while
  // the new core's goes on.
  ASSERT_TRUE(eventually([&] { return slot->runningOutputThreads() == 1; }));
  EXPECT_EQ(slot->managed()->first, kSession);
  // The replaced core's thread must not report an exit either, since that would read as if the
  // running core had ended.
  EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

}  // namespace
}  // namespace ovhelper
