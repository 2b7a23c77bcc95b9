// The QR encoder at its largest symbol: version 40 at level M, every mask built and scored.
#include "app/common/qr_matrix.h"

#include <benchmark/benchmark.h>

namespace {

void Version40(benchmark::State& state) {
  const QString text(2331, QLatin1Char('a'));
  for (auto _ : state) {
    auto m = ov::QrMatrix::encode(text);
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(Version40)->Unit(benchmark::kMillisecond);

// A share link of a typical length (version 10 to 12).
void ShareLink(benchmark::State& state) {
  const QString text = QStringLiteral("vless://") + QString(220, QLatin1Char('x'));
  for (auto _ : state) {
    auto m = ov::QrMatrix::encode(text);
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(ShareLink)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
