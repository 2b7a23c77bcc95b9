// The core RPC client on the path callers use: a small call through the real pipe server to a
// loopback echo peer and back (encode, native send, peer, native receive, transport, decode,
// completion), and a 5 MB "connection.list" reply decoded off the loop into TrackerInfo records,
// beside the same reply read by the general JSON tree.

#include "app/core/core_rpc_client.h"
#include "app/models/common/tracker_info.h"
#include "app/orvane_api/orvane_lib.h"
#include "bench/support/orvane_bench.h"
#include "platform/native/pipe_path.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

namespace {

using namespace ov;
using benchsupport::runTask;

std::string connectionListText(int count) {
  Json list = Json::array();
  for (int i = 0; i < count; ++i) {
    TrackerInfo t;
    t.id = QStringLiteral("6f1c2d3e-%1-4a5b-9c8d-0e1f2a3b4c5d").arg(i, 8, 10, QLatin1Char('0'));
    t.upload = 1000 + i;
    t.download = 20000 + i;
    t.start = DateTime::fromMillisecondsSinceEpoch(1714557600000LL + i, true);
    t.chains = {QStringLiteral("Proxy A"), QStringLiteral("Auto"), QStringLiteral("GLOBAL")};
    t.rule = QStringLiteral("DomainSuffix");
    t.rulePayload = QStringLiteral("example.com");
    t.metadata.network = QStringLiteral("tcp");
    t.metadata.host = QStringLiteral("cdn-%1.example.com").arg(i);
    t.metadata.sourceIP = QStringLiteral("192.168.1.20");
    t.metadata.destinationIP = QStringLiteral("93.184.216.34");
    t.metadata.sourcePort = QString::number(40000 + i % 20000);
    list.push_back(toJson(t));
  }
  return Json{{"connections", list}}.dump();
}

// A peer on its own thread: connects to the pipe as the core would and answers every request
// with {"id", "result": arguments}, or with the big list when the method is "connection.list".
class EchoPeer {
 public:
  EchoPeer(const std::string& socketPath, std::string bigResult) : _big(std::move(bigResult)) {
    _fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
    if (::connect(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("connect failed");
    _thread = std::thread([this] { loop(); });
  }
  ~EchoPeer() {
    ::shutdown(_fd, SHUT_RDWR);
    _thread.join();
    ::close(_fd);
  }

 private:
  bool readExact(char* out, size_t n) {
    size_t done = 0;
    while (done < n) {
      const ssize_t got = ::recv(_fd, out + done, n - done, 0);
      if (got <= 0) return false;
      done += size_t(got);
    }
    return true;
  }
  void sendFrame(const std::string& frame) {
    const uint32_t n = uint32_t(frame.size());
    std::string out(reinterpret_cast<const char*>(&n), 4);
    out += frame;
    size_t done = 0;
    while (done < out.size()) {
      const ssize_t sent = ::send(_fd, out.data() + done, out.size() - done, MSG_NOSIGNAL);
      if (sent <= 0) return;
      done += size_t(sent);
    }
  }
  void loop() {
    for (;;) {
      uint32_t n = 0;
      if (!readExact(reinterpret_cast<char*>(&n), 4)) return;
      std::string bytes(n, '\0');
      if (!readExact(bytes.data(), n)) return;
      const Json request = Json::parse(bytes);
      const std::string id = request["id"].get<std::string>();
      if (request["method"] == "connection.list")
        sendFrame("{\"id\":\"" + id + "\",\"result\":" + _big + ",\"error\":null,\"file\":null}");
      else
        sendFrame(Json{{"id", id}, {"result", request["arguments"]}}.dump());
    }
  }
  int _fd = -1;
  std::string _big;
  std::thread _thread;
};

struct Session {
  std::unique_ptr<IpcCoreTransport> transport;
  std::unique_ptr<CoreEventManager> events;
  std::unique_ptr<CoreRpcClient> client;
  std::unique_ptr<EchoPeer> peer;
  QTemporaryDir spill;

  explicit Session(std::string big) {
    static int counter = 0;
    const QString name = QStringLiteral("\\\\.\\pipe\\HarbexCore_") + QString::number(++counter).rightJustified(32, u'0');
    transport = std::make_unique<IpcCoreTransport>(name);
    events = std::make_unique<CoreEventManager>(appClock());
    client = std::make_unique<CoreRpcClient>(*transport, spill.path(), *events);
    runTask(transport->open());
    transport->setLease(quint32(::getpid()));  // the peer is a thread of this process
    const std::string path =
        ovplat::native::pipeSocketPath(name.toStdString(), ovplat::native::pipeFolderFromEnvironment()).value();
    peer = std::make_unique<EchoPeer>(path, std::move(big));
    runTask(transport->waitUntilConnected(std::chrono::seconds(5)));
  }
  ~Session() {
    client->close();
    runTask(transport->close());
    peer.reset();
  }
};

void BM_SmallCallRoundTrip(benchmark::State& state) {
  Session session("[]");
  const Json arguments = {{"group-name", "Proxy"}, {"proxy-name", "Node 1"}};
  for (auto _ : state) {
    std::any result = runTask(session.client->invoke(CoreMethod::proxySelect, {arguments, std::nullopt, std::nullopt}));
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_SmallCallRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();

// About 5 MB: 6,800 connections of ~760 bytes.
constexpr int kBigCount = 6800;

void BM_ConnectionList5MBThroughPipe(benchmark::State& state) {
  std::string big = connectionListText(kBigCount);
  state.counters["reply_bytes"] = double(big.size());
  Session session(std::move(big));
  for (auto _ : state) {
    std::any result = runTask(session.client->invoke(CoreMethod::connectionList));
    if (std::any_cast<const QList<TrackerInfo>&>(result).size() != kBigCount) state.SkipWithError("wrong count");
  }
}
BENCHMARK(BM_ConnectionList5MBThroughPipe)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();

// The same reply as bytes only, up to the transport's frame stream: what the pipe costs.
void BM_Frame5MBThroughTransport(benchmark::State& state) {
  Session session(connectionListText(kBigCount));
  bool got = false;
  auto sub = session.transport->frames().listen([&](const QByteArray&) { got = true; });
  for (auto _ : state) {
    got = false;
    session.transport->send(encodeCoreRequest(QStringLiteral("x"), CoreMethod::connectionList, nullptr));
    while (!got) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  }
  sub.cancel();
}
BENCHMARK(BM_Frame5MBThroughTransport)->Unit(benchmark::kMillisecond)->UseRealTime();

// The frame decode alone, as the worker runs it: the client's path (text reader for the result)
// beside the general JSON tree with trackerInfosOf.
void BM_ConnectionList5MBDecode(benchmark::State& state) {
  const std::string frame = "{\"id\":\"1\",\"result\":" + connectionListText(kBigCount) + ",\"error\":null,\"file\":null}";
  CoreResultModels models;
  models.insert(QStringLiteral("1"), *CoreRpcClient::coreResultModelOf(CoreMethod::connectionList));
  if (state.range(0) == 1) models[QStringLiteral("1")].fromText = nullptr;
  for (auto _ : state) {
    CoreFrame decoded = decodeCoreFrame(frame, models);
    benchmark::DoNotOptimize(decoded);
  }
  state.SetLabel(state.range(0) == 1 ? "json tree" : "text reader");
}
BENCHMARK(BM_ConnectionList5MBDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return benchsupport::runOrvaneBenchmarks(argc, argv); }
