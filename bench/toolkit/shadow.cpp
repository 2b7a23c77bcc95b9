// Painting a moving box shadow: the gallery's card shadow (220 x 260, blur radius 32, offset
// 12) drawn at a new spot each frame onto a window-sized surface, sliding by whole pixels and
// tilting in perspective. "Warm" reuses the blurred mask kept from earlier frames, as every frame
// after the first does; "Cold" empties the mask cache first, as the first frame does (and as
// every frame did before masks were kept).
#include "bench/support/gui_bench_main.h"
#include "toolkit/painting/blurred_mask.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/painting/decoration.h"

#include <QPainter>
#include <cmath>
#include <benchmark/benchmark.h>

using namespace tk;

namespace {

BoxDecoration card() {
  BoxDecoration d;
  d.color = QColor(255, 255, 255);
  d.borderRadius = BorderRadius::circular(20);
  d.boxShadow = {BoxShadow{QColor(0, 0, 0, 110), QPointF(0, 12), 32, 0}};
  return d;
}

enum class Motion { slide, tilt };

void paintFrame(QImage& surface, const BoxDecoration& d, Motion motion, int frame) {
  QPainter p(&surface);
  PainterCanvas c(&p);
  if (motion == Motion::slide) {
    c.translate(100 + frame % 400, 120);
  } else {
    const double angle = std::sin(frame * 0.05) * 0.55;
    c.translate(400, 250);
    c.concat(QTransform(std::cos(angle), 0, -std::sin(angle) / 700, 0, 1, 0, 0, 0, 1));
    c.translate(-110, -130);
  }
  d.paint(c, QRectF(0, 0, 220, 260));
}

void run(benchmark::State& state, Motion motion, bool warm) {
  QImage surface(1100, 640, QImage::Format_ARGB32_Premultiplied);
  surface.fill(QColor(40, 60, 120));
  const BoxDecoration d = card();
  PainterCanvas::clearCaches();
  int frame = 0;
  qint64 blurs = 0;
  for (auto _ : state) {
    if (!warm) {
      state.PauseTiming();
      blurs += blurredMaskStats().made;
      PainterCanvas::clearCaches();  // resets the counters too
      state.ResumeTiming();
    }
    paintFrame(surface, d, motion, ++frame);
    benchmark::DoNotOptimize(surface.constBits());
  }
  blurs += blurredMaskStats().made;
  state.counters["blurs_per_frame"] = double(blurs) / double(state.iterations());
}

void BM_MovingShadowWarm(benchmark::State& s) { run(s, Motion::slide, true); }
void BM_MovingShadowCold(benchmark::State& s) { run(s, Motion::slide, false); }
void BM_TiltingShadowWarm(benchmark::State& s) { run(s, Motion::tilt, true); }
void BM_TiltingShadowCold(benchmark::State& s) { run(s, Motion::tilt, false); }
BENCHMARK(BM_MovingShadowWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MovingShadowCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TiltingShadowWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TiltingShadowCold)->Unit(benchmark::kMicrosecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN()
