// Captured bodies as the exchange view meets them: a 4 MiB body decoded on the body provider's
// path (Base64 data, reading in a worker, a GBK page through the native transcoder), and the hex
// view of a 4 MiB body: its first frame with the first-frame caches emptied, and a scroll frame.

#include <QGuiApplication>

#include "app/common/clock.h"
#include "app/common/mitm_body.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/features/connection/ui/mitm_body.h"
#include "app/orvane_api/orvane_lib.h"
#include "app/providers/global_state.h"
#include "app/providers/mitm.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "bench/support/kit_frames.h"
#include "bench/support/orvane_bench.h"
#include "bench/support/screen_caches.h"
#include "toolkit/widgets/view_tester.h"

#include <benchmark/benchmark.h>

namespace {

using benchsupport::runTask;

// Feeds synthetic 4 MiB bodies to the decoder and to the hex view. The decode cases repeat a short
// unit into a Base64 body once, outside the timed loop, and run the decoding task to its end in
// each iteration. The hex cases skip decoding: their host fills a binary content directly and
// shows it in a narrow window. main prepares the environment and initializes the native library
// before any case runs.
constexpr qsizetype kBodyBytes = 4 * 1024 * 1024;

// Repeats `unit` up to exactly kBodyBytes, as the core sends it: Base64.
ov::MitmBody captureBodyOf(const QByteArray& unit) {
  QByteArray bytes;
  // Room for one unit more than the body, as the last append may overshoot before the cut; the
  // buffer then never reallocates.
  bytes.reserve(kBodyBytes + unit.size());
  while (bytes.size() < kBodyBytes) bytes += unit;
  bytes.truncate(kBodyBytes);
  return ov::MitmBody{QString::fromLatin1(bytes.toBase64()), false, QString()};
}

void decodeBody(benchmark::State& state, const ov::MitmBody& body, const QString& contentType) {
  for (auto _ : state) {
    const ov::MitmBodyContent content =
        runTask(ov::decodeMitmBody(body, contentType, QStringLiteral("note"), ov::mitmCharsetTranscoder));
    // Text alone is not enough: content that comes back with a charset named counts as a failure
    // too.
    if (content.kind != ov::MitmBodyKind::text || !content.charset.isEmpty()) state.SkipWithError("the body did not read as text");
    benchmark::DoNotOptimize(content.text.constData());
  }
}

void BM_DecodeGbkPage4MiB(benchmark::State& state) {
  // "<p>你好 世界</p>" and a line break, in GBK.
  const QByteArray line = QByteArray("<p>") + QByteArray::fromHex("c4e3bac3") + ' ' + QByteArray::fromHex("cac0bde7") + "</p>\n";
  // The body is 246,723 whole lines of 17 bytes and 13 bytes of another, which end just after the
  // second word, so the cut splits no two-byte GBK character.
  decodeBody(state, captureBodyOf(line), QStringLiteral("text/html; charset=GBK"));
}
// Real time, because the benchmark's default CPU time covers the main thread and would miss the
// worker's share.
BENCHMARK(BM_DecodeGbkPage4MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeJson4MiB(benchmark::State& state) {
  decodeBody(state, captureBodyOf(R"({"id":1234,"name":"item","tags":["a","b"],"ok":true},)"), QStringLiteral("application/json"));
}
BENCHMARK(BM_DecodeJson4MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

struct HexHost {
  HexHost() {
    ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>());
    QByteArray bytes(kBodyBytes, '\0');
    // 31 and 251 share no factor, so each run of 251 bytes holds every value from 0 to 250 once:
    // 0, 31, 62 and so on to 248, then 28.
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 31 % 251);
    content.kind = ov::MitmBodyKind::binary;
    content.bytes = bytes;
  }
  // Does not close the page, so the cases call close() themselves while the container is still
  // there.
  ~HexHost() { ov::globalState().setContainer(nullptr); }
  tk::WidgetRef app() const {
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = tk::Brightness::light}));
    app->navigatorKey = tavik::rootNavigatorKey();
    app->home = tk::make<ov::MitmHexView>(QStringLiteral("Response body"), content);
    return tk::make<ov::AppLocalizationsRoot>(app, [] { return QList<ov::Locale>{ov::Locale{"en", {}, {}}}; });
  }
  void close() { ov::bench::closeScreen(tester); }
  ov::FakeClock clock;
  ov::ScopedAppClock scoped{clock};
  ov::MitmBodyContent content;
  tk::ViewTester tester{QSizeF(420, 800)};
};

void BM_OpenHexView4MiB(benchmark::State& state) {
  HexHost host;
  ov::bench::timeOpening(state, host);
  host.close();
}
BENCHMARK(BM_OpenHexView4MiB)->Unit(benchmark::kMillisecond);

void BM_ScrollHexView4MiB(benchmark::State& state) {
  HexHost host;
  host.tester.pumpWidget(host.app());
  host.tester.pumpAndSettle();
  // The page has settled by now, so its opening is not counted in the scroll frames.
  benchsupport::timedScrollFrames(state, host.tester);
  host.close();
}
BENCHMARK(BM_ScrollHexView4MiB)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must come before the QGuiApplication, which picks its platform plugin when constructed; a
  // platform already set by the caller is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QTemporaryDir runtime;
  // Both variables point to a temporary directory, deleted when main returns, and are set before
  // init() so that it runs with them.
  qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  qputenv("OV_HELPER_TEST_ROOT", runtime.path().toLocal8Bit());
  runTask(ov::OrvaneLib::instance().init());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
