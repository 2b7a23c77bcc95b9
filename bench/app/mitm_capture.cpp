// A captured exchange at the core's per-body limit (4 MiB), each step as the app runs it: in a
// background worker (`compute`), awaited on the Qt loop, its buffers fresh each time. Reading a
// JSON body (decode, indent, preview) and a binary one (every fallback tried); the HAR writer with
// that body as the response, the curl writer with it as the request.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QRandomGenerator>

#include <optional>

#include "app/common/async.h"
#include "app/common/mitm_body.h"
#include "app/features/connection/mitm_exports.h"
#include "bench/support/await_task.h"

namespace {

constexpr qsizetype kBodyBytes = 4 * 1024 * 1024;


// Stopping 200 bytes short leaves room for the last record, about 73 bytes here, and the closing
// bracket, so the body stays under kBodyBytes.
QByteArray jsonBytes() {
  QByteArray out = "[";
  for (int i = 0; out.size() < kBodyBytes - 200; ++i) {
    if (i) out += ',';
    out += "{\"id\":" + QByteArray::number(i) + ",\"name\":\"item " + QByteArray::number(i) +
           "\",\"tags\":[\"a\",\"b\"],\"price\":12.5,\"ok\":true}";
  }
  return out + ']';
}

// The buffer starts uninitialised and is filled in 32-bit words: 4,194,304 / 4 = 1,048,576 words
// cover it exactly. A size that is not a multiple of four would leave its tail unset. The fixed
// seed gives the same bytes in every run.
QByteArray randomBytes() {
  QByteArray out(kBodyBytes, Qt::Uninitialized);
  QRandomGenerator generator(7);
  generator.fillRange(reinterpret_cast<quint32*>(out.data()), out.size() / 4);
  return out;
}

// Base64 turns each 3 bytes into 4 characters, so a 4 MiB body becomes 5,592,408 characters. They
// are all ASCII, so reading them as Latin-1 loses nothing.
ov::MitmBody bodyOf(const QByteArray& bytes) { return ov::MitmBody{QString::fromLatin1(bytes.toBase64()), false, {}}; }

// Both bodies are made on the first call and then shared by all the benchmarks here; the index
// means the same as in kindName.
const ov::MitmBody& body(int which) {
  static const ov::MitmBody json = bodyOf(jsonBytes());
  static const ov::MitmBody binary = bodyOf(randomBytes());
  return which == 0 ? json : binary;
}

const char* kindName(int which) { return which == 0 ? "json" : "binary"; }

// The headers say JSON in the binary runs too, so the two runs of a writer differ only in the body
// passed beside this exchange.
ov::MitmExchange exchange() {
  ov::MitmExchange e;
  e.id = 42;
  e.method = QStringLiteral("POST");
  e.url = QStringLiteral("https://api.example.com/v1/items?page=2&sort=name");
  e.proto = QStringLiteral("HTTP/1.1");
  e.status = 200;
  e.duration = 240;
  e.ttfb = 80;
  e.requestSize = e.responseSize = kBodyBytes;
  e.requestHeader.insert(QStringLiteral("Host"), {QStringLiteral("api.example.com")});
  e.requestHeader.insert(QStringLiteral("Content-Type"), {QStringLiteral("application/json")});
  e.requestHeader.insert(QStringLiteral("Accept-Encoding"), {QStringLiteral("gzip, br")});
  e.responseHeader.insert(QStringLiteral("Content-Type"), {QStringLiteral("application/json")});
  return e;
}

void BM_ReadMitmBody(benchmark::State& state) {
  const ov::MitmBody& b = body(int(state.range(0)));
  // The declared type follows the body, so the binary run is not announced as JSON.
  const QString type = state.range(0) == 0 ? QStringLiteral("application/json") : QStringLiteral("application/octet-stream");
  state.SetLabel(kindName(int(state.range(0))));
  for (auto _ : state)
    benchmark::DoNotOptimize(ov::bench::awaitTask(ov::compute(&ov::readMitmBody, b, type, QStringLiteral("note"))));
}
// Real time is needed because the work runs on another thread: the CPU time of the benchmark's own
// thread would miss most of it.
BENCHMARK(BM_ReadMitmBody)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MitmHar(benchmark::State& state) {
  const ov::MitmExchange e = exchange();
  const ov::MitmBody& b = body(int(state.range(0)));
  state.SetLabel(kindName(int(state.range(0))));
  for (auto _ : state) {
    // The lambda takes its arguments by value, so the worker uses its own objects and no
    // references into this frame. With nullopt as the request body, only one large body is
    // written.
    benchmark::DoNotOptimize(ov::bench::awaitTask(ov::compute(
        [](ov::MitmExchange x, ov::MitmBody response) {
          return ov::mitmHar(x, std::nullopt, response, QStringLiteral("1.0.0"));
        },
        e, b)));
  }
}
BENCHMARK(BM_MitmHar)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MitmCurl(benchmark::State& state) {
  const ov::MitmExchange e = exchange();
  const ov::MitmBody& b = body(int(state.range(0)));
  state.SetLabel(kindName(int(state.range(0))));
  for (auto _ : state) {
    benchmark::DoNotOptimize(ov::bench::awaitTask(ov::compute(
        [](ov::MitmExchange x, ov::MitmBody request) { return ov::mitmCurl(x, request); }, e, b)));
  }
}
BENCHMARK(BM_MitmCurl)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// The application object comes first and outlives the runs, because awaiting a task needs Qt's
// event loop. Initialize must precede the run, as it reads the benchmark flags, such as the
// filter, from the arguments Qt leaves.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
