// Frames of the kit's text fields (goals: typing one character into a field holding 10,000
// characters under 1 ms for layout and paint; a frame of a form of 50 fields under 4 ms). Every
// case is whole frames as the view makes them (build, layout, paint and compositing into pixels)
// on a 1280x720 view, the keys arriving through the focus manager as a window delivers them.
// - typing: one character typed in the middle of 10,000 characters (mixed Latin, CJK, Arabic and
//   emoji), on one scrolling line and wrapped over many lines; the character is taken back
//   outside the timing so each round types into the same text;
// - form first frame: a new form of 50 decorated fields (5 columns of 10) built, laid out and
//   painted, text caches emptied first;
// - form focus frame: Tab moves focus to the next field, one frame into both borders' blend;
// - form typing frame: one character typed into one of the 50 fields.
#include "bench/support/field_frames.h"
#include "bench/support/gui_bench_main.h"
#include "bench/support/kit_frames.h"

#include "app/tavik_ui/fields/text_field.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/text/clipboard.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <benchmark/benchmark.h>

namespace {

using namespace std::chrono_literals;
using benchsupport::fieldGrid;
using benchsupport::pressKey;
using benchsupport::timedTypingFrames;

QString longText(int length) {
  const QString pieces[] = {QStringLiteral("proxy rule "), QString::fromUtf8("日本語の規則 "), QString::fromUtf8("قاعدة الوكيل "),
                            QString::fromUtf8("\U0001F310 "), QStringLiteral("DOMAIN-SUFFIX,example.com ")};
  QString s;
  for (int i = 0; s.size() < length; ++i) s += pieces[i % 5];
  s.truncate(length);
  return s;
}

tk::WidgetRef themed(tk::WidgetRef child) {
  return tk::make<tavik::Theme>(tavik::ThemeData::create(), tk::make<tk::Align>(tk::Alignment::topLeft(), std::move(child)));
}

void typeIntoLongField(benchmark::State& state) {
  const bool wrapped = state.range(0) == 1;
  tk::TextEditingController controller(longText(10000));
  tk::MemoryClipboard clipboard;
  tk::FocusNode node{QStringLiteral("field")};
  {
    tk::ViewTester tester(QSizeF(1280, 720));
    auto field = tk::make<tavik::TextField>(&controller);
    field->decoration = tavik::InputDecoration{.hintText = QStringLiteral("Rules")};
    field->focusNode = &node;
    field->clipboard = &clipboard;
    if (wrapped) field->maxLines = std::nullopt;
    tester.pumpWidget(themed(tk::make<tk::SizedBox>(1200.0, std::nullopt, field)));
    node.requestFocus();
    controller.setSelection(tk::TextSelection::collapsed(5000));
    tester.pump(16ms);
    timedTypingFrames(state, tester);
    tester.pumpWidget(tk::SizedBox::shrink());
  }
  tk::FocusManager::instance().rootScope().requestFocus();
}
BENCHMARK(typeIntoLongField)->Arg(0)->Arg(1)->ArgName("wrapped")->Unit(benchmark::kMicrosecond);

constexpr int kFields = benchsupport::kGridFields;

// 50 decorated fields in 5 columns of 10, every fifth with a counter, every seventh in error.
struct Form {
  Form() {
    for (int i = 0; i < kFields; ++i) controllers.push_back(std::make_unique<tk::TextEditingController>(QStringLiteral("Value %1").arg(i)));
  }
  tk::WidgetRef build() {
    auto grid = fieldGrid([this](int i) -> tk::WidgetRef {
      auto f = tk::make<tavik::TextField>(controllers[size_t(i)].get());
      tavik::InputDecoration d{.hintText = QStringLiteral("Field %1").arg(i)};
      if (i % 7 == 3) d.errorText = QString();
      f->decoration = d;
      if (i % 5 == 0) f->maxLength = 32;
      f->focusNode = &nodes[size_t(i)];
      return f;
    });
    return themed(tk::make<tk::Padding>(tk::EdgeInsets::all(16), grid));
  }
  std::vector<std::unique_ptr<tk::TextEditingController>> controllers;
  std::array<tk::FocusNode, kFields> nodes;
};

void formFirstFrame(benchmark::State& state) {
  Form form;
  benchsupport::timedFirstFrames(state, QSizeF(1280, 720), [&form] { return form.build(); });
}
BENCHMARK(formFirstFrame)->Unit(benchmark::kMillisecond);

void formFocusFrame(benchmark::State& state) {
  Form form;
  {
    tk::ViewTester tester(QSizeF(1280, 720));
    tester.pumpWidget(form.build());
    form.nodes[0].requestFocus();
    tester.pumpAndSettle();
    for (auto _ : state) {
      pressKey(Qt::Key_Tab);
      tester.pump(16ms);
      benchmark::DoNotOptimize(tester.render().constBits());
      state.PauseTiming();
      tester.pumpAndSettle();
      state.ResumeTiming();
    }
    tester.pumpWidget(tk::SizedBox::shrink());
  }
  tk::FocusManager::instance().rootScope().requestFocus();
}
BENCHMARK(formFocusFrame)->Unit(benchmark::kMillisecond);

void formTypingFrame(benchmark::State& state) {
  Form form;
  {
    tk::ViewTester tester(QSizeF(1280, 720));
    tester.pumpWidget(form.build());
    form.nodes[20].requestFocus();
    tester.pumpAndSettle();
    timedTypingFrames(state, tester);
    tester.pumpWidget(tk::SizedBox::shrink());
  }
  tk::FocusManager::instance().rootScope().requestFocus();
}
BENCHMARK(formTypingFrame)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
