// The editor on a 20,000-line profile: opening it (the rope, the layout, the first paint of a
// viewport), one keystroke (the edit, highlighting the visible lines, the paint), and finding
// every occurrence of a common word; and finding the fold regions of the largest profile that
// is analysed outside the native buffer, as the next turn of the loop after an edit does.

#include "app/orvane_api/orvane_lib.h"
#include "bench/support/orvane_bench.h"
#include "app/tavik_ui/code_area/code_area_controller.h"
#include "app/tavik_ui/code_area/code_area_painter.h"
#include "toolkit/painting/canvas.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

using namespace tavik;
using benchsupport::runTask;

// A profile of `lines` lines: proxies, groups and rules as a subscription writes them.
QString profile(int lines) {
  QString out = QStringLiteral("mixed-port: 7890\nallow-lan: false\nmode: rule\nproxies:\n");
  int n = 4;
  for (int i = 0; n < lines / 2; ++i, n += 6)
    out += QStringLiteral("  - name: \"node %1\"\n    type: ss\n    server: s%1.example.com\n    port: 443\n"
                          "    cipher: aes-128-gcm\n    password: \"secret-%1\"\n").arg(i);
  out += QStringLiteral("rules:\n");
  for (int r = 0; ++n < lines; ++r)
    out += QStringLiteral("  - DOMAIN-SUFFIX,site%1.example.com,node %2 # rule %1\n").arg(r).arg(r % 97);
  out += QStringLiteral("  - MATCH,DIRECT");
  return out;
}

const QString& text() {
  static const QString t = profile(20000);
  return t;
}

CodeAreaStyle style() {
  CodeAreaStyle s;
  s.fontFamily = QStringLiteral("DejaVu Sans Mono");
  return s;
}

void paintOnce(const std::shared_ptr<CodeAreaController>& controller, const std::shared_ptr<CodeAreaPainter::RowCache>& cache,
               QImage& image) {
  CodeAreaPainter painter(controller, style(), true, true, cache);
  QPainter qp(&image);
  tk::PainterCanvas canvas(&qp, QRectF(QPointF(), image.size()));
  painter.paint(canvas, image.size());
}

void BM_Open20000Lines(benchmark::State& state) {
  QImage image(720, 900, QImage::Format_ARGB32_Premultiplied);
  const CodeMetrics metrics = measureCodeFont(style());
  const QString& profileText = text();  // made before the clock runs
  for (auto _ : state) {
    auto document = runTask(CodeDocument::load(profileText));
    auto controller = std::make_shared<CodeAreaController>(document, CodeLanguage::yaml, metrics);
    paintOnce(controller, std::make_shared<CodeAreaPainter::RowCache>(), image);
    benchmark::DoNotOptimize(controller->layout().totalRows());
  }
  state.counters["lines"] = double(profileText.count(u'\n') + 1);
}
BENCHMARK(BM_Open20000Lines)->Unit(benchmark::kMillisecond);

// One keystroke a round, a character typed and taken back in turn, each painted.
void typeAndPaint(benchmark::State& state, const std::shared_ptr<CodeAreaController>& controller,
                  const std::shared_ptr<CodeAreaPainter::RowCache>& cache, QImage& image) {
  bool insert = true;
  for (auto _ : state) {
    if (insert) controller->typed(QStringLiteral("x"));
    else controller->editing().backspace();
    insert = !insert;
    paintOnce(controller, cache, image);
  }
}

void BM_KeystrokeIn20000Lines(benchmark::State& state) {
  QImage image(720, 900, QImage::Format_ARGB32_Premultiplied);
  auto controller = std::make_shared<CodeAreaController>(CodeDocument::fromText(text()), CodeLanguage::yaml, measureCodeFont(style()));
  auto cache = std::make_shared<CodeAreaPainter::RowCache>();
  // In the middle of the rules, the viewport around the caret.
  const qsizetype line = 15000;
  controller->editing().setSelection({controller->document().lineStart(line) + 20, controller->document().lineStart(line) + 20});
  controller->revealCaret(image.height());
  paintOnce(controller, cache, image);
  typeAndPaint(state, controller, cache, image);
}
BENCHMARK(BM_KeystrokeIn20000Lines)->Unit(benchmark::kMicrosecond);

// The same above the proxies folded away: the viewport spans ten thousand hidden lines.
void BM_KeystrokeAboveAFold(benchmark::State& state) {
  QImage image(720, 900, QImage::Format_ARGB32_Premultiplied);
  auto controller = std::make_shared<CodeAreaController>(CodeDocument::fromText(text()), CodeLanguage::yaml, measureCodeFont(style()));
  auto cache = std::make_shared<CodeAreaPainter::RowCache>();
  ov::testing::turnLoopUntil([&] { return !controller->folds().ranges().empty(); }, 600000);
  if (!controller->folds().fold(3)) state.SkipWithError("no region opens on \"proxies:\"");
  const qsizetype at = controller->document().lineStart(2) + 4;
  controller->editing().setSelection({at, at});
  paintOnce(controller, cache, image);
  typeAndPaint(state, controller, cache, image);
  state.counters["hidden"] = double(*controller->folds().endOf(3) - 3);
}
BENCHMARK(BM_KeystrokeAboveAFold)->Unit(benchmark::kMicrosecond);

void BM_FindAllCommonWord(benchmark::State& state) {
  auto document = CodeDocument::fromText(text());
  FindController find(document);
  qsizetype count = 0;
  bool flip = false;
  for (auto _ : state) {
    // Toggling the case option makes the controller find again.
    find.setCaseSensitive(flip = !flip);
    find.setQuery(QStringLiteral("node"));
    count = find.matches().size();
    benchmark::DoNotOptimize(count);
  }
  state.counters["matches"] = double(count);
}
BENCHMARK(BM_FindAllCommonWord)->Unit(benchmark::kMillisecond);

void BM_FoldRanges10000Lines(benchmark::State& state) {
  auto document = CodeDocument::fromText(profile(int(CodeFolds::kLocalLines)));
  qsizetype count = 0;
  for (auto _ : state) {
    count = foldRanges(document->lines(0, document->lineCount()), CodeLanguage::yaml, CodeFolds::kTabSize).size();
    benchmark::DoNotOptimize(count);
  }
  state.counters["regions"] = double(count);
}
BENCHMARK(BM_FoldRanges10000Lines)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  runTask(ov::OrvaneLib::instance().init());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
