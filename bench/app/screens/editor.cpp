// The editor page on a 5 MB, 100,000-line profile file as a user meets it: opening the file
// (the native read, the line count in the background, the page's build, layout and first
// paint), and one keystroke to its frame with the find panel open and completion showing. And
// the code area alone on a 20,000-line profile: opening it, one keystroke (the edit,
// highlighting the visible lines, the paint), finding every occurrence of a common word, and
// the fold regions of the largest profile analysed outside the native buffer.

#include "app/common/clock.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/editor/editor_documents.h"
#include "app/common/ui/editor/editor_page.h"
#include "app/common/ui/editor/find_panel.h"
#include "app/orvane_api/orvane_lib.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/code_area/code_area_controller.h"
#include "app/tavik_ui/code_area/code_area_painter.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "bench/support/editor_page_host.h"
#include "bench/support/orvane_bench.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/painting/text_layout_cache.h"
#include "toolkit/widgets/view_tester.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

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

// About 5 MB in 100,000 lines: the proxies of a large subscription, then its rules.
QString largeProfile() {
  QString out = QStringLiteral("mixed-port: 7890\nallow-lan: false\nmode: rule\nproxies:\n");
  int n = 4;
  for (int i = 0; n < 40000; ++i, n += 8)
    out += QStringLiteral("  - name: \"node %1 | relay group %2\"\n    type: ss\n    server: s%1.relay-%2.example.com\n"
                          "    port: 443\n    cipher: aes-128-gcm\n    password: \"secret-%1-0123456789abcdef\"\n"
                          "    udp: true\n    plugin-opts: {mode: websocket, host: cdn-%1.example.com}\n").arg(i).arg(i % 40);
  out += QStringLiteral("rules:\n");
  for (int r = 0; ++n < 100000; ++r)
    out += QStringLiteral("  - DOMAIN-SUFFIX,site%1.long-name.example.com,node %2 # rule %1\n")
               .arg(r).arg(r % 97);
  out += QStringLiteral("  - MATCH,DIRECT");
  return out;
}

// The profile file, written once.
const QString& largeProfilePath() {
  static QTemporaryDir dir;
  static const QString path = [] {
    const QString p = dir.filePath(QStringLiteral("large.yaml"));
    QFile f(p);
    if (f.open(QIODevice::WriteOnly)) f.write(largeProfile().toUtf8());
    return p;
  }();
  return path;
}

// The editor page over the large profile file.
struct EditorHost : benchsupport::EditorPageHost {
  EditorHost() : EditorPageHost(largeProfilePath(), QStringLiteral("large")) {}
};

// A fresh page each round over the file, text and fill caches emptied: wall time, since the
// file is read and its lines counted off the event loop.
void BM_OpenProfileFile100000Lines(benchmark::State& state) {
  largeProfilePath();
  for (auto _ : state) {
    state.PauseTiming();
    tk::TextLayoutCache::instance().clear();
    tk::PainterCanvas::clearCaches();
    auto host = std::make_unique<EditorHost>();
    state.ResumeTiming();
    if (!host->open()) state.SkipWithError("the document never reached the area");
    state.PauseTiming();
    state.counters["lines"] = double(host->state()->controller()->document().lineCount());
    host.reset();
    state.ResumeTiming();
  }
  state.counters["MB"] = double(QFileInfo(largeProfilePath()).size()) / 1e6;
}
BENCHMARK(BM_OpenProfileFile100000Lines)->Unit(benchmark::kMillisecond)->UseRealTime();

// One key a round (a letter, then Backspace), each to its frame, with "node" in the find panel
// (tens of thousands of matches) and completion showing for a rule being typed mid-file.
void BM_KeystrokeWithFindAndCompletion100000Lines(benchmark::State& state) {
  EditorHost host;
  if (!host.open()) return state.SkipWithError("the document never reached the area");
  auto controller = host.state()->controller();
  host.state()->search();
  host.tester->pump(std::chrono::milliseconds(16));
  auto* panel = host.tester->findState<ov::FindPanelState>();
  if (!panel) return state.SkipWithError("no find panel");
  panel->searchText().setText(QStringLiteral("node"));
  host.tester->pump(std::chrono::milliseconds(16));
  const qsizetype matches = controller->find().matches().size();
  // A new rule line in the middle of the rules, its type begun.
  const qsizetype line = 70000;
  const qsizetype at = controller->document().lineStart(line);
  controller->editing().setSelection({at, at});
  controller->typed(QStringLiteral("  - DOMAIN-S\n"));
  controller->editing().setSelection({at + 12, at + 12});
  controller->requestCompletion();
  host.state()->view()->areaFocus().requestFocus();
  host.tester->pumpAndSettle();
  if (!controller->completion()) return state.SkipWithError("no completion shown");
  // The first keys read the lines the completion walks over; the rounds meet them read.
  for (int i = 0; i < 2; ++i) {
    host.key(Qt::Key_U, QStringLiteral("U"));
    host.key(Qt::Key_Backspace);
    host.tester->pump(std::chrono::milliseconds(16));
  }
  bool letter = true;
  for (auto _ : state) {
    if (letter) host.key(Qt::Key_U, QStringLiteral("U"));
    else host.key(Qt::Key_Backspace);
    letter = !letter;
    host.tester->pump(std::chrono::milliseconds(16));
    benchmark::DoNotOptimize(host.tester->render().constBits());
  }
  if (!controller->completion()) state.SkipWithError("completion went away");
  state.counters["matches"] = double(matches);
}
BENCHMARK(BM_KeystrokeWithFindAndCompletion100000Lines)->Unit(benchmark::kMicrosecond);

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
    auto document = runTask(ov::loadEditorDocument(profileText));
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
  auto controller = std::make_shared<CodeAreaController>(ov::editorDocument(text()), CodeLanguage::yaml, measureCodeFont(style()));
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
  auto controller = std::make_shared<CodeAreaController>(ov::editorDocument(text()), CodeLanguage::yaml, measureCodeFont(style()));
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
  auto document = ov::editorDocument(text());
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
  auto document = ov::editorDocument(profile(int(CodeFolds::kLocalLines)));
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
