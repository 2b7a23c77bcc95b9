// The pipe transport over scripted pipe servers, on fake time: states, epochs, generations,
// the lease, and the fixed failure texts.

#include <gtest/gtest.h>

#include "app/core/core_method.h"
#include "app/core/core_transport.h"
#include "tests/app/common/task_runner.h"
#include "tests/app/models/test_support.h"

namespace ov {
namespace {

using S = DesktopTransportState;
using K = DesktopTransportEvent::Kind;

// Plays the pipe a bind hands out. connect and disconnect push scripted events into the stream the
// transport listens to, while send and close only leave traces in sent and closed for a test to
// read back.
struct FakeServer : CorePipeServer {
  BridgeStream<IpcEvent> stream;
  bool closed = false;
  bool failClose = false;
  QList<QByteArray> sent;
  QCoro::Task<void> close() override {
    closed = true;
    // closed is already set here, so a failing close still shows as attempted. In a coroutine the
    // exception is kept in the task and reaches whoever awaits the close.
    if (failClose) throw std::runtime_error("close failed");
    co_return;
  }
  BridgeStream<IpcEvent> events() override { return stream; }
  void send(const QByteArray& bytes) override { sent.append(bytes); }
  void connect(std::optional<quint32> pid) { stream.add(IpcEvent{IpcEventKind::connected, pid, {}, {}}); }
  void disconnect(std::optional<QString> error = {}) {
    stream.add(IpcEvent{IpcEventKind::disconnected, {}, {}, std::move(error)});
  }
};

// Binds fake servers; a bind waits until the test lets it finish when `hold` is set.
struct Binder {
  // In bind order, and shared, so a test can still script or inspect a server after the transport
  // has dropped it.
  QList<std::shared_ptr<FakeServer>> servers;
  bool hold = false;
  // Made by a held bind when it runs, so it is empty until open() has reached the binder. Complete
  // it only after that.
  std::optional<Completer<void>> gate;
  std::optional<QString> failWith;

  CorePipeBind bind() {
    // The pipe name is ignored. The callback keeps a pointer to this binder, so the binder has to
    // outlive the transport that holds the callback.
    return [this](QString) -> QCoro::Task<std::shared_ptr<CorePipeServer>> { return bindOne(); };
  }
  QCoro::Task<std::shared_ptr<CorePipeServer>> bindOne() {
    if (hold) {
      gate.emplace();
      SharedFuture<void> wait = gate->future();
      co_await wait;
    }
    // Looked at after the gate, so a held bind can still be made to fail. A failed bind appends
    // nothing, and the newest server stays the earlier one.
    if (failWith) throw TransportError(*failWith);
    auto server = std::make_shared<FakeServer>();
    servers.append(server);
    co_return server;
  }
};

template <typename T>
testing::Outcome<T> start(QCoro::Task<T> task) {
  testing::Outcome<T> outcome;
  testing::watch(std::move(task), &outcome);
  return outcome;
}

// Rethrows to get at the message, so the pointer must hold an exception; rethrowing a null one is
// undefined.
QString errorText(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return QString::fromUtf8(x.what());
  }
}

class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Subscribed before a test opens the transport, so events holds the publications from the very
    // first, in order.
    subscription = transport.events().listen([this](const DesktopTransportEvent& e) { events.append(e); });
  }
  void TearDown() override { subscription.cancel(); }
  void openNow() {
    auto o = start(transport.open());
    clock.flush();
    ASSERT_TRUE(o.done);
    // The streamed text is evaluated only when the assertion fails, so errorText is not handed the
    // null pointer of a successful open.
    ASSERT_FALSE(o.error) << errorText(o.error).toStdString();
  }
  // The most recently bound server, so the same call means another object after a rebind. At least
  // one bind must have succeeded.
  FakeServer& server() { return *binder.servers.last(); }
  // The lease is set first, so the client is admitted when it arrives instead of being held.
  void connectLeased(quint32 pid = 42) {
    transport.setLease(pid);
    server().connect(pid);
    clock.flush();
  }

  FakeClock clock;
  Binder binder;
  // Declared after the clock and the binder, and so destroyed before them: it was given the clock,
  // and its bind callback points into the binder.
  IpcCoreTransport transport{u"\\\\.\\pipe\\HarbexCore_0"_qs, binder.bind(), clock};
  Broadcast<DesktopTransportEvent>::Subscription subscription;
  QList<DesktopTransportEvent> events;
};

TEST_F(TransportTest, OpenBindsOnceAndConnectionsAreNumberedAcrossReopens) {
  // The held bind keeps the transport in starting, so the second open meets one in progress. Both
  // must finish on the single bind.
  binder.hold = true;
  auto first = start(transport.open());
  auto second = start(transport.open());
  EXPECT_EQ(transport.state(), S::starting);
  binder.gate->complete();
  clock.flush();
  EXPECT_TRUE(first.done && second.done);
  EXPECT_EQ(binder.servers.size(), 1);
  EXPECT_EQ(transport.state(), S::ready);
  binder.hold = false;
  openNow();  // ready: nothing bound
  EXPECT_EQ(binder.servers.size(), 1);

  connectLeased();
  ASSERT_TRUE(transport.connection());
  EXPECT_EQ(transport.connection()->generation, 1u);
  EXPECT_EQ(transport.connection()->pid, 42u);
  // The client leaving does not end the listening: the transport stays ready on the same server,
  // with no new bind.
  server().disconnect();
  clock.flush();
  EXPECT_EQ(transport.state(), S::ready);
  auto reset = start(transport.reset());
  clock.flush();
  EXPECT_TRUE(reset.done);
  EXPECT_TRUE(binder.servers[0]->closed);
  openNow();
  connectLeased();
  // The reset and the second server do not restart the count, so the connection after 1 is 2.
  EXPECT_EQ(transport.connection()->generation, 2u);
  ASSERT_EQ(events.size(), 5);  // the reset found no connection: nothing to publish
  EXPECT_EQ(events[0].kind, K::ready);
  EXPECT_EQ(events[1].kind, K::connected);
  EXPECT_EQ(events[2].kind, K::disconnected);
  EXPECT_EQ(events[2].disconnected.generation, 1u);
  EXPECT_FALSE(events[2].disconnected.error);
  EXPECT_EQ(events[3].kind, K::ready);
  EXPECT_EQ(events[4].connected.generation, 2u);
}

TEST_F(TransportTest, AResetWhileBindingAbandonsTheOpenAndClosesItsServer) {
  binder.hold = true;
  auto open = start(transport.open());
  auto reset = start(transport.reset());
  // The bind still succeeds after the reset and yields a server that belongs to no open, so it
  // must be closed, and no ready event may be published.
  binder.gate->complete();
  clock.flush();
  ASSERT_TRUE(open.done && reset.done);
  ASSERT_TRUE(open.error);
  EXPECT_EQ(errorText(open.error), u"IPC transport stopped listening while binding"_qs);
  EXPECT_TRUE(binder.servers[0]->closed);
  EXPECT_EQ(transport.state(), S::idle);
  EXPECT_TRUE(events.isEmpty());
}

TEST_F(TransportTest, AResetWhileConnectedEndsTheConnectionWithItsError) {
  openNow();
  connectLeased();
  auto reset = start(transport.reset());
  clock.flush();
  EXPECT_TRUE(reset.done);
  EXPECT_EQ(transport.state(), S::idle);
  // An end caused by the reset carries an error, unlike a client's own plain disconnect, which
  // carries none.
  ASSERT_EQ(events.last().kind, K::disconnected);
  EXPECT_EQ(events.last().disconnected.generation, 1u);
  EXPECT_EQ(errorText(events.last().disconnected.error), u"IPC transport was reset"_qs);
  // Late events of the dropped server change nothing.
  const auto count = events.size();
  binder.servers[0]->disconnect(u"late"_qs);
  binder.servers[0]->connect(42);
  clock.flush();
  EXPECT_EQ(events.size(), count);
  EXPECT_EQ(transport.state(), S::idle);
}

TEST_F(TransportTest, OnlyTheLeasedPidConnectsAndNoClientReplacesTheCore) {
  openNow();
  // A client before the lease is held; a lease naming another pid refuses it by listening afresh.
  server().connect(7);
  clock.flush();
  EXPECT_FALSE(binder.servers[0]->closed);
  EXPECT_FALSE(transport.connection());
  // The held client has pid 7 and the lease says 42, so server 0 is closed and a second one bound.
  transport.setLease(42);
  clock.flush();
  EXPECT_TRUE(binder.servers[0]->closed);
  EXPECT_EQ(binder.servers.size(), 2);
  EXPECT_EQ(transport.state(), S::ready);
  server().connect(7);
  server().connect(std::nullopt);
  clock.flush();
  // A wrong pid and a missing pid are both refused, and each refusal costs a server: 2 becomes 4.
  EXPECT_EQ(binder.servers.size(), 4);
  EXPECT_FALSE(transport.connection());
  server().connect(42);
  clock.flush();
  ASSERT_TRUE(transport.connection());
  const quint64 generation = transport.connection()->generation;
  // The three refused clients used up no number, so the first admitted one is generation 1.
  EXPECT_EQ(generation, 1u);
  // A second connected report while the core is live keeps the core's connection.
  server().connect(42);
  server().connect(9);
  clock.flush();
  EXPECT_EQ(transport.connection()->generation, generation);
  EXPECT_FALSE(server().closed);
  int connectedEvents = 0;
  for (const auto& e : events) connectedEvents += e.kind == K::connected;
  EXPECT_EQ(connectedEvents, 1);
}

TEST_F(TransportTest, AClientAheadOfItsLeaseIsAdmittedWithWhatItSent) {
  openNow();
  QList<QByteArray> frames;
  auto subscription = transport.frames().listen([&](const QByteArray& f) { frames.append(f); });
  server().connect(42);
  // Arrives while the client is still held, so the transport has to keep the frame and deliver it
  // after admission.
  server().stream.add(IpcEvent{IpcEventKind::message, std::nullopt, QByteArray("early"), {}});
  clock.flush();
  EXPECT_FALSE(transport.connection()) << "nothing is admitted before the lease is known";
  EXPECT_TRUE(frames.isEmpty());
  transport.setLease(42);
  clock.flush();
  ASSERT_TRUE(transport.connection());
  EXPECT_EQ(transport.connection()->pid, 42u);
  EXPECT_EQ(frames, QList<QByteArray>{QByteArray("early")});
  // Still the first server: a matching held client is admitted where it is, without listening
  // afresh.
  EXPECT_EQ(binder.servers.size(), 1);
  // The listener writes to the local frames by reference, so it is cancelled before that list goes
  // away.
  subscription.cancel();
}

TEST_F(TransportTest, FailuresAreHeldAndPublishedOnce) {
  openNow();
  server().stream.add(IpcEvent{IpcEventKind::failed, {}, {}, u"broken pipe"_qs});
  // Queued behind the first failure before the flush, so it would be published too if the first
  // did not end the handling of this server.
  server().stream.add(IpcEvent{IpcEventKind::failed, {}, {}, u"again"_qs});
  clock.flush();
  EXPECT_EQ(transport.state(), S::failed);
  EXPECT_TRUE(binder.servers[0]->closed);
  int failed = 0;
  for (const auto& e : events) failed += e.kind == K::failed;
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(errorText(events.last().failed.error), u"IPC error: broken pipe"_qs);

  // A wait fails at once with the held failure, also after close.
  auto wait = start(transport.waitUntilConnected(std::chrono::seconds(10)));
  EXPECT_TRUE(wait.done);
  EXPECT_EQ(errorText(wait.error), u"IPC error: broken pipe"_qs);
  auto closing = start(transport.close());
  clock.flush();
  auto afterClose = start(transport.waitUntilConnected(std::chrono::seconds(10)));
  // The held failure wins over the closed text, which a wait gets only when the transport closed
  // without having failed.
  EXPECT_EQ(errorText(afterClose.error), u"IPC error: broken pipe"_qs);
}

TEST_F(TransportTest, StreamEndsAndBindFailuresFailTheTransport) {
  openNow();
  // The stream ends without a disconnected or failed event, which counts as a failure of its own.
  server().stream.close();
  clock.flush();
  EXPECT_EQ(transport.state(), S::failed);
  EXPECT_EQ(errorText(events.last().failed.error), u"IPC server stopped unexpectedly"_qs);
  binder.failWith = u"IPC error: address in use"_qs;
  auto open = start(transport.open());
  clock.flush();
  EXPECT_EQ(errorText(open.error), u"IPC error: address in use"_qs);
  EXPECT_EQ(transport.state(), S::failed);
  binder.failWith.reset();
  // Failed is not final: another open binds again and reaches ready.
  openNow();
  EXPECT_EQ(transport.state(), S::ready);
}

TEST_F(TransportTest, WaitsSendsAndCloseUseTheFixedTexts) {
  EXPECT_THROW(
      {
        try {
          transport.send("x");
        } catch (const TransportError& e) {
          EXPECT_EQ(e.text(), u"IPC transport is not open"_qs);
          // The inner catch checks the text, and the rethrow lets EXPECT_THROW check the type.
          throw;
        }
      },
      TransportError);
  openNow();
  auto wait = start(transport.waitUntilConnected(std::chrono::milliseconds(5000)));
  clock.advance(std::chrono::milliseconds(4999));
  EXPECT_FALSE(wait.done);
  // The limit falls exactly at 5000 ms: pending at 4999, ended one later.
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(wait.done);
  EXPECT_THROW(std::rethrow_exception(wait.error), CoreTimeoutException);

  auto connected = start(transport.waitUntilConnected(std::chrono::milliseconds(5000)));
  connectLeased();
  ASSERT_TRUE(connected.done);
  EXPECT_EQ(connected.value->generation, 1u);
  transport.send("frame");
  EXPECT_EQ(server().sent, (QList<QByteArray>{"frame"}));

  server().failClose = true;
  auto first = start(transport.close());
  auto second = start(transport.close());
  clock.flush();
  ASSERT_TRUE(first.done && second.done);
  EXPECT_EQ(errorText(first.error), u"close failed"_qs);
  // Both callers get the outcome of the one close. Its failure does not stop the transport from
  // ending closed, with its streams closed.
  EXPECT_EQ(errorText(second.error), u"close failed"_qs);
  EXPECT_TRUE(transport.events().isClosed());
  EXPECT_TRUE(transport.frames().isClosed());
  EXPECT_EQ(transport.state(), S::closed);
  auto reopen = start(transport.open());
  EXPECT_EQ(errorText(reopen.error), u"IPC transport is closed"_qs);
  auto waitClosed = start(transport.waitUntilConnected(std::chrono::milliseconds(5)));
  EXPECT_EQ(errorText(waitClosed.error), u"IPC transport is closed"_qs);
  try {
    transport.send("x");
    // Reached only if send does not throw; without it a silent send would pass.
    ADD_FAILURE();
  } catch (const TransportError& e) {
    EXPECT_EQ(e.text(), u"IPC transport is closed"_qs);
  }
}

}  // namespace
}  // namespace ov
