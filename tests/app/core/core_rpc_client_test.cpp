// The RPC client over the real pipe server, against a scripted core in a child process; time
// runs on a fake clock, so deadlines are tested without waiting for them.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>

#include "app/core/core_rpc_client.h"
#include "app/orvane_api/orvane_lib.h"
#include "fake_core.h"
#include "platform/native/pipe_path.h"
#include "tests/app/common/task_runner.h"
#include "tests/app/models/test_support.h"
#include "tests/support/pump.h"

namespace ov {
namespace {

using namespace std::chrono_literals;
using testing::Outcome;

// Gathers the payloads of the common log for as long as it lives. The attached callback holds a
// pointer to this object, so the destructor has to detach it before the list goes away.
class LogCapture {
 public:
  LogCapture() {
    commonPrint().attach([this](const CommonPrint::Entry& e) { lines.append(e.payload); });
  }
  ~LogCapture() { commonPrint().detach(); }
  bool has(const QString& part) const {
    for (const auto& l : lines)
      if (l.contains(part)) return true;
    return false;
  }
  QList<QString> lines;
};

// One list for the three callbacks, each entry with its own prefix, so that a test can check the
// order across kinds of event.
struct Events : CoreEventListener {
  QList<QString> seen;
  void onLoaded(const QString& s) override { seen.append(u"loaded "_qs + s); }
  void onCrash(const QString& s) override { seen.append(u"crash "_qs + s); }
  void onDialerLoop(const QString& s) override { seen.append(u"loop "_qs + s); }
};

// Puts the action for the scripted core under "do". The extra members travel along as given, and
// the caller's own object is not changed.
Json args(const char* action, Json extra = Json::object()) {
  extra["do"] = action;
  return extra;
}

// Turns a failure into "code|message" so that one comparison covers both; exceptions without a
// code get "timeout" or "other" in its place. The pointer must hold an exception, because
// std::rethrow_exception requires one. Handlers are tried in order, so the general one stands
// last.
QString errorCode(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const CoreMethodException& x) {
    return x.code() + u'|' + x.message();
  } catch (const CoreTimeoutException& x) {
    return u"timeout|"_qs + x.message();
  } catch (const std::exception& x) {
    return u"other|"_qs + QString::fromUtf8(x.what());
  }
}

class RpcClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home = new QTemporaryDir();
    QDir(home->path()).mkpath(u"runtime"_qs);
    ::chmod(QFile::encodeName(home->path() + u"/runtime"_qs).constData(), 0700);
    // The variables must point into the temporary home before the library starts and before a pipe
    // folder is worked out from the environment.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home->path() + u"/runtime"_qs));
    qputenv("OV_DATA_HOME", QFile::encodeName(home->path() + u"/data"_qs));
    // The library is one instance for the whole process, so it is started only if nothing has
    // started it yet.
    if (!OrvaneLib::instance().isInitialized()) {
      Outcome<void> init;
      testing::watch(OrvaneLib::instance().init(), &init);
      ASSERT_TRUE(testing::turnLoopUntilDone(init));
      ASSERT_FALSE(init.error);
    }
  }

  void SetUp() override {
    // The counter goes up once per test and serves twice, for the spill directory here and the
    // pipe name below, so no test meets another's files or socket.
    spill = home->path() + u"/spill"_qs + QString::number(++counter);
    QDir().mkpath(spill + u"/sub"_qs);
    // The counter is padded to 32 digits: test 7 gets thirty-one zeros and a 7.
    name = u"\\\\.\\pipe\\HarbexCore_"_qs + QString::number(counter).rightJustified(32, u'0');
    transport = std::make_unique<IpcCoreTransport>(name, nativePipeBind(), clock);
    events = std::make_unique<CoreEventManager>(clock);
    events->addListener(&seen);
    client = std::make_unique<CoreRpcClient>(*transport, spill, *events, clock);
    Outcome<void> open;
    testing::watch(transport->open(), &open);
    ASSERT_TRUE(pumpUntil([&] { return open.done; }));
    ASSERT_FALSE(open.error);
    // Works out the socket file from the same pipe name, because the child process is started with
    // that path.
    socketPath = QString::fromStdString(
        ovplat::native::pipeSocketPath(name.toStdString(), ovplat::native::pipeFolderFromEnvironment()).value());
  }

  void TearDown() override {
    // The children are ended first. The client goes before the transport and the event manager it
    // was built on, and the transport is closed while the loop can still be turned.
    for (pid_t pid : children) testing::endFakeCore(pid);
    client.reset();
    Outcome<void> closing;
    testing::watch(transport->close(), &closing);
    // The close reports into a local variable, so the loop is turned until it has done so.
    pumpUntil([&] { return closing.done; });
    events.reset();
    transport.reset();
  }

  // Starts a fake core under the lease and waits until it is connected.
  void connectCore() {
    // The lease needs the child's pid, so it is set after the start but before the loop is turned.
    // A failed assertion in here leaves only this helper, not the test that called it.
    const pid_t pid = testing::spawnFakeCore(socketPath, spill);
    ASSERT_GT(pid, 0);
    children.append(pid);
    transport->setLease(quint32(pid));
    ASSERT_TRUE(pumpUntil([&] { return transport->connection().has_value(); })) << "the fake core did not connect";
  }

  // Turns the real loop and fires what is due on the fake clock, until `done` or 10 real seconds.
  bool pumpUntil(const std::function<bool()>& done, int limitMs = 60000) {
    return ov::testing::pumpWithClock(clock, done, limitMs);
  }

  Outcome<std::any> call(CoreMethod method, Json arguments = nullptr, std::optional<std::chrono::milliseconds> timeout = {}) {
    Outcome<std::any> outcome;
    // No result model is passed, so the method's own applies: connectionList gives a list of
    // TrackerInfo, methods without a model give Json.
    testing::watch(client->invoke(method, {std::move(arguments), std::nullopt, timeout}), &outcome);
    return outcome;
  }
  // Sends a call and waits for its result. A failure is recorded without stopping the test, and
  // null is returned. It suits only methods whose result stays Json, since any_cast throws for
  // another type.
  Json answer(CoreMethod method, Json arguments = nullptr) {
    Outcome<std::any> o = call(method, std::move(arguments));
    EXPECT_TRUE(pumpUntil([&] { return o.done; }));
    if (o.error) ADD_FAILURE() << errorCode(o.error).toStdString();
    return o.value && o.value->has_value() ? std::any_cast<Json>(*o.value) : Json();
  }
  // Advances fake time in steps, letting the loop deliver what became due.
  void advance(std::chrono::milliseconds by, std::chrono::milliseconds step = 1000ms) {
    // The last step is cut to what is left: 2500 ms goes as 1000, 1000 and 500, after which the
    // remainder is negative and the loop ends. The step must be positive.
    for (auto left = by; left.count() > 0; left -= step) {
      clock.advance(std::min(step, left));
      // The loop gets a turn after each step, so that a deadline is not jumped over in one leap
      // together with the events that would have moved it.
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      clock.flush();
    }
  }

  static inline QTemporaryDir* home = nullptr;
  static inline int counter = 0;
  // Declared ahead of the transport, the event manager and the client, which are given this clock,
  // so it is destroyed after them.
  FakeClock clock;
  QString spill, name, socketPath;
  Events seen;
  std::unique_ptr<IpcCoreTransport> transport;
  std::unique_ptr<CoreEventManager> events;
  std::unique_ptr<CoreRpcClient> client;
  QList<pid_t> children;
};

TEST_F(RpcClientTest, CallsGoOutWithRisingIdsAndResultsComeBack) {
  connectCore();
  const Json first = answer(CoreMethod::proxyList, Json{{"x", 1}});
  // The scripted core sends back the method and arguments it received, which lets a test see what
  // went over the pipe.
  EXPECT_EQ(first["method"], Json("proxy.list"));
  EXPECT_EQ(first["arguments"], (Json{{"x", 1}}));
  EXPECT_TRUE(answer(CoreMethod::coreMemory)["arguments"].is_null());

  Outcome<std::any> failed = call(CoreMethod::configSetup, args("error"));
  ASSERT_TRUE(pumpUntil([&] { return failed.done; }));
  EXPECT_EQ(errorCode(failed.error), u"config_rejected|bad profile"_qs);
  // A call that ends in an error leaves the pending set just as an answered one does.
  EXPECT_EQ(client->pendingCount(), 0);
}

TEST_F(RpcClientTest, LargeConnectionListsAreDecodedOffTheLoopInArrivalOrder) {
  connectCore();
  // Half this many connections already reach kLargeCoreFrameBytes in the frame tests. The small
  // call is sent without waiting for this one.
  Outcome<std::any> large = call(CoreMethod::connectionList, args("connections", Json::object({{"count", 600}})));
  Outcome<std::any> small = call(CoreMethod::proxyList);
  ASSERT_TRUE(pumpUntil([&] { return large.done && small.done; }));
  ASSERT_FALSE(large.error) << errorCode(large.error).toStdString();
  const auto list = std::any_cast<QList<TrackerInfo>>(*large.value);
  ASSERT_EQ(list.size(), 600);
  EXPECT_EQ(list[599].id, u"conn-599"_qs);
  EXPECT_EQ(list[3].metadata.host, u"host-3.example.com"_qs);
  // The list must equal what the full JSON reader makes of the same text.
  EXPECT_EQ(list, trackerInfosOf(Json::parse(testing::fakeConnectionListText(600))));
  EXPECT_FALSE(small.error);
}

TEST_F(RpcClientTest, FramesFromFiftyKibibytesOnAreDecodedOffTheLoop) {
  connectCore();
  QThread* loop = QThread::currentThread();
  // Follows the ids the client gives out, 1 and then 2. The id is part of the reply, so another
  // call made earlier in this test would upset the size worked out below.
  int id = 0;
  for (const qsizetype size : {kLargeCoreFrameBytes - 1, kLargeCoreFrameBytes}) {
    const QString callId = QString::number(++id);
    // The fake core echoes the arguments: pad them so that its reply frame has exactly `size` bytes.
    auto replyOf = [&](const Json& arguments) {
      return Json{{"id", toUtf8(callId)}, {"result", {{"method", "core.gc"}, {"arguments", arguments}}}}.dump();
    };
    Json arguments = Json{{"pad", ""}, {"do", ""}};
    // Measures the reply with an empty pad and fills the rest: if that takes 70 bytes, size - 70
    // letters are added. An "x" needs no escaping, so each adds exactly one byte.
    arguments["pad"] = std::string(size_t(size) - replyOf(arguments).size(), 'x');
    ASSERT_EQ(qsizetype(replyOf(arguments).size()), size);
    // The model ignores the JSON and reports whether it runs on a thread other than the loop's,
    // which makes the call's result the answer to the question tested.
    CoreResultModel where{[loop](const Json&) -> std::any { return QThread::currentThread() != loop; }, {}};
    Outcome<std::any> o;
    testing::watch(client->invoke(CoreMethod::coreGc, {arguments, where, std::nullopt}), &o);
    ASSERT_TRUE(pumpUntil([&] { return o.done; }));
    ASSERT_FALSE(o.error) << errorCode(o.error).toStdString();
    // One byte below the limit stays on the loop; the limit itself already leaves it.
    EXPECT_EQ(std::any_cast<bool>(*o.value), size >= kLargeCoreFrameBytes) << size << " bytes";
  }
}

TEST_F(RpcClientTest, SpillFilesAreReadOnceAndDeleted) {
  connectCore();
  EXPECT_EQ(answer(CoreMethod::configRead, args("spill")), (Json{{"spilled", true}}));
  EXPECT_TRUE(QDir(spill).entryList(QDir::Files).isEmpty());

  Outcome<std::any> outside = call(CoreMethod::configRead, args("spillOutside"));
  Outcome<std::any> broken = call(CoreMethod::configRead, args("spillBroken"));
  ASSERT_TRUE(pumpUntil([&] { return outside.done && broken.done; }));
  EXPECT_TRUE(errorCode(outside.error).startsWith(u"spill_error|Core answered with a file outside its spill directory: "_qs));
  // The folder "sub" lies within the spill directory and still counts as outside: only files
  // directly in the directory are accepted.
  EXPECT_EQ(QDir(spill + u"/sub"_qs).entryList(QDir::Files).size(), 1) << "a file outside is left alone";
  EXPECT_TRUE(errorCode(broken.error).startsWith(u"spill_error|"_qs));
  EXPECT_TRUE(QDir(spill).entryList(QDir::Files).isEmpty()) << "a broken spill file is deleted too";

  Outcome<QString> outsideText;
  testing::watch(client->readSpilledText(spill + u"/sub/x.txt"_qs), &outsideText);
  // Checked without turning the loop, so the refusal must come at once, from the path alone; this
  // test never creates x.txt.
  EXPECT_TRUE(errorCode(outsideText.error).startsWith(u"spill_error|Core wrote a file outside its spill directory"_qs));
  QFile text(spill + u"/profile.yaml"_qs);
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("proxies: []");
  // Closed before the read so that the text has left the buffer and is in the file.
  text.close();
  Outcome<QString> read;
  testing::watch(client->readSpilledText(text.fileName()), &read);
  ASSERT_TRUE(pumpUntil([&] { return read.done; }));
  EXPECT_EQ(read.value, u"proxies: []"_qs);
  EXPECT_FALSE(QFile::exists(text.fileName()));
}

TEST_F(RpcClientTest, EventsReachTheManagerAndBadFramesAreLoggedAndDropped) {
  connectCore();
  LogCapture log;
  EXPECT_EQ(answer(CoreMethod::logStart, args("events"))["method"], Json("log.start"));
  // The result is not used: if an event is missing, the comparison below shows which one.
  pumpUntil([&] { return seen.seen.size() >= 3; }, 2000);
  EXPECT_EQ(seen.seen, (QList<QString>{u"loaded profile-1"_qs, u"crash gone"_qs, u"loop x"_qs}));
  EXPECT_TRUE(log.has(u"Unable to parse Core event: "_qs));

  // The bad frames must not harm the connection or the call, whose proper answer still arrives.
  EXPECT_EQ(answer(CoreMethod::trafficReset, args("junk"))["method"], Json("traffic.reset"));
  EXPECT_TRUE(log.has(u"Failed to parse transport data: "_qs));
  EXPECT_TRUE(log.has(u"Core transport data is not an object"_qs));
  EXPECT_TRUE(log.has(u"Unknown Core method"_qs));
  EXPECT_TRUE(log.has(u"Unknown core callback method: core.gc"_qs));
  EXPECT_TRUE(log.has(u"Dropped a Core reply without \"id\""_qs));
  EXPECT_TRUE(log.has(u"Dropped a Core reply for 999"_qs));
  // Counted because has() would not notice one failure too many. The stray callback and the two
  // dropped replies are logged under other texts and do not add to it.
  int parseFailures = 0;
  for (const auto& l : log.lines) parseFailures += l.contains(u"Failed to parse transport data: "_qs);
  EXPECT_EQ(parseFailures, 4);  // not JSON, an array, an unknown method, bad UTF-8
}

TEST_F(RpcClientTest, ADeadlineRestartsWithEveryReplyUpToItsCap) {
  connectCore();
  LogCapture log;
  Outcome<std::any> slow = call(CoreMethod::coreMemory, args("never"));
  // The core keeps answering other calls: the slow call outlives its 180 s, not its 210 s cap.
  for (int second = 0; second < 205; second += 5) {
    advance(5s);
    answer(CoreMethod::proxyList);
    ASSERT_FALSE(slow.done) << "failed early at " << second + 5 << " s";
  }
  // 205 s and 5 s more make 210 s, where the cap ends the call however recent the last answer is.
  advance(5s);
  ASSERT_TRUE(pumpUntil([&] { return slow.done; }, 1000));
  EXPECT_EQ(errorCode(slow.error), u"timeout|Core method core.memory timed out"_qs);
  EXPECT_TRUE(log.has(u"Core method core.memory timed out after 210000ms"_qs));
  EXPECT_EQ(client->pendingCount(), 0);

  // Without other replies it fails at its own time-out; its late answer is dropped.
  Outcome<std::any> quiet = call(CoreMethod::coreMemory, args("never"), 10s);
  advance(9s);
  EXPECT_FALSE(quiet.done);
  advance(1s);
  ASSERT_TRUE(pumpUntil([&] { return quiet.done; }, 1000));
  EXPECT_EQ(errorCode(quiet.error), u"timeout|Core method core.memory timed out"_qs);
}

TEST_F(RpcClientTest, AReplyAfterItsCallTimedOutIsDroppedWithItsSpillFiles) {
  connectCore();
  LogCapture log;
  Outcome<std::any> late = call(CoreMethod::configRead, args("holdSpill"), 10s);
  // The file shows that the core has received the call and is holding its reply; the clock may
  // move only after that, or the call could time out before the core had seen it.
  ASSERT_TRUE(pumpUntil([&] { return QFile::exists(spill + u"/late-1.json"_qs); }));
  advance(10s);
  ASSERT_TRUE(pumpUntil([&] { return late.done; }, 1000));
  EXPECT_EQ(errorCode(late.error), u"timeout|Core method config.read timed out"_qs);
  // The late reply comes ahead of the next answer: logged, dropped, and both its files deleted.
  EXPECT_EQ(answer(CoreMethod::proxyList)["method"], Json("proxy.list"));
  // The id is 1 because this was the client's first call.
  EXPECT_TRUE(log.has(u"Dropped a Core reply for 1: no call is waiting for it"_qs));
  EXPECT_TRUE(QDir(spill).entryList(QDir::Files).isEmpty()) << QDir(spill).entryList(QDir::Files).join(u' ').toStdString();
  EXPECT_EQ(client->pendingCount(), 0);
}

TEST_F(RpcClientTest, WithoutACoreCallsWaitAtMostTenSeconds) {
  LogCapture log;
  // No core is connected in this part. A time-out below ten seconds is kept, and the longer
  // default of the next call is cut to ten.
  Outcome<std::any> shortCall = call(CoreMethod::proxyList, nullptr, 5s);
  Outcome<std::any> longCall = call(CoreMethod::proxyList);
  advance(4s);
  EXPECT_FALSE(shortCall.done);
  advance(1s);
  ASSERT_TRUE(pumpUntil([&] { return shortCall.done; }, 1000));
  EXPECT_TRUE(errorCode(shortCall.error).startsWith(u"timeout|"_qs));
  EXPECT_FALSE(longCall.done);
  // 4 s, 1 s and 5 s add up to the ten at which the second call must fail.
  advance(5s);
  ASSERT_TRUE(pumpUntil([&] { return longCall.done; }, 1000));
  EXPECT_TRUE(errorCode(longCall.error).startsWith(u"timeout|"_qs));
  EXPECT_TRUE(log.has(u"Core method proxy.list timed out after 10000ms"_qs));
  EXPECT_EQ(client->pendingCount(), 0);

  // A call made before the core connects goes out once it does.
  Outcome<std::any> early = call(CoreMethod::proxyList, Json{{"early", true}});
  connectCore();
  ASSERT_TRUE(pumpUntil([&] { return early.done; }));
  ASSERT_FALSE(early.error) << errorCode(early.error).toStdString();
  // The echo shows that the arguments waited unchanged until there was a core to send them to.
  EXPECT_EQ(std::any_cast<Json>(*early.value)["arguments"], (Json{{"early", true}}));
}

TEST_F(RpcClientTest, ADisconnectFailsExactlyThePendingCallsAndTheNextCoreIsServed) {
  connectCore();
  // This call is answered before the disconnection and must not be touched by it.
  EXPECT_EQ(answer(CoreMethod::proxyList, Json{{"n", 1}})["arguments"], (Json{{"n", 1}}));  // ids 1
  Outcome<std::any> a = call(CoreMethod::coreMemory, args("never"));
  Outcome<std::any> b = call(CoreMethod::coreMemory, args("never"));
  // The call that makes the core disconnect gets no answer either, so it fails along with the two
  // that were waiting.
  Outcome<std::any> c = call(CoreMethod::coreCrash, args("disconnect"));
  ASSERT_TRUE(pumpUntil([&] { return a.done && b.done && c.done; }));
  for (const auto* o : {&a, &b, &c}) EXPECT_EQ(errorCode(o->error), u"transport_disconnected|Core transport disconnected"_qs);
  EXPECT_FALSE(transport->connection());

  // A call made after the disconnection waits for the next core; generations rise.
  Outcome<std::any> next = call(CoreMethod::proxyList, Json{{"n", 2}});
  connectCore();
  // The first core had generation 1; the number tells the connections of one transport apart.
  EXPECT_EQ(transport->connection()->generation, 2u);
  ASSERT_TRUE(pumpUntil([&] { return next.done; }));
  ASSERT_FALSE(next.error) << errorCode(next.error).toStdString();

  // Half a frame, then the pipe closes: the pending call fails as disconnected, with a warning.
  LogCapture log;
  Outcome<std::any> cut = call(CoreMethod::coreGc, args("truncate"));
  ASSERT_TRUE(pumpUntil([&] { return cut.done; }));
  EXPECT_EQ(errorCode(cut.error), u"transport_disconnected|Core transport disconnected"_qs);
  EXPECT_TRUE(log.has(u"IPC Disconnected: IPC error: "_qs));
}

TEST_F(RpcClientTest, CloseFailsPendingAndLaterCalls) {
  connectCore();
  Outcome<std::any> pending = call(CoreMethod::coreMemory, args("never"));
  // The condition is never true, so this simply turns the loop for 100 ms to let the call go out
  // before the close.
  pumpUntil([] { return false; }, 100);
  client->close();
  // Closing twice must have no further effect.
  client->close();
  // The loop is not turned in between: close() itself has to fail the waiting call before it
  // returns.
  ASSERT_TRUE(pending.done);
  EXPECT_EQ(errorCode(pending.error), u"transport_disconnected|Core RPC client is closed"_qs);
  Outcome<std::any> later = call(CoreMethod::proxyList);
  // After the close a call fails at once instead of waiting for a core.
  ASSERT_TRUE(later.done);
  EXPECT_EQ(errorCode(later.error), u"transport_disconnected|Core RPC client is closed"_qs);
}

TEST_F(RpcClientTest, AStrangerCannotTakeThePipe) {
  // The socket and its folder are this user's alone.
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(socketPath).constData(), &st), 0);
  // The mask drops the file type bits and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(ovplat::native::pipeFolderFromEnvironment().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::geteuid());
  // Leased to a pid that is not the child's: the child's connection is refused.
  const pid_t stranger = testing::spawnFakeCore(socketPath, spill);
  // Listed so that TearDown ends this process too.
  children.append(stranger);
  // Pid 1 is the system's first process, so it cannot be the child just started.
  transport->setLease(1);
  LogCapture log;
  ASSERT_TRUE(pumpUntil([&] { return log.has(u"IPC refused a client: pid "_qs); }));
  EXPECT_FALSE(transport->connection());
  // The launched core then connects to the fresh server.
  connectCore();
  // The refused child was listed first, so the last pid is the core from connectCore().
  EXPECT_EQ(transport->connection()->pid, quint32(children.last()));
  EXPECT_EQ(answer(CoreMethod::proxyList)["method"], Json("proxy.list"));
}

}  // namespace
}  // namespace ov
