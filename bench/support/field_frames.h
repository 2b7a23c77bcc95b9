#pragma once

// What the text field and form benchmarks share: keys through the focus manager as a window
// delivers them, the typing round, and the 5 x 10 grid of fields.

#include "toolkit/focus/focus_node.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

namespace benchsupport {

inline void pressKey(int key, QString text = {}) {
  tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, key, Qt::NoModifier, std::move(text)});
}

// Each round: one frame of a character typed into the focused field; the character is taken
// back outside the timing, so every round types into the same text.
inline void timedTypingFrames(benchmark::State& state, tk::ViewTester& tester) {
  using namespace std::chrono_literals;
  for (auto _ : state) {
    pressKey(0, QStringLiteral("x"));
    tester.pump(16ms);
    benchmark::DoNotOptimize(tester.render().constBits());
    state.PauseTiming();
    pressKey(Qt::Key_Backspace);
    tester.pump(16ms);
    state.ResumeTiming();
  }
}

constexpr int kGridFields = 50;

// `field(i)` for i in 0..49, in 5 columns of 10 cells of 240 x 64, the columns 12 apart.
inline tk::WidgetRef fieldGrid(const std::function<tk::WidgetRef(int)>& field) {
  std::vector<tk::WidgetRef> columns;
  for (int c = 0; c < 5; ++c) {
    std::vector<tk::WidgetRef> rows;
    for (int r = 0; r < 10; ++r) rows.push_back(tk::make<tk::SizedBox>(240.0, 64.0, field(c * 10 + r)));
    auto column = tk::make<tk::Column>(rows);
    column->mainAxisSize = tk::MainAxisSize::min;
    columns.push_back(column);
  }
  auto row = tk::make<tk::Row>(columns);
  row->spacing = 12;
  row->mainAxisSize = tk::MainAxisSize::min;
  return row;
}

}  // namespace benchsupport
