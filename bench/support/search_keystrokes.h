#pragma once

// The search keystrokes of a list page: typing a word and deleting it back, and the first
// keystroke on a page just opened. The host has `open`, `close`, `page()` (its state, or null)
// and `keystroke(query)`, which hands the query on as the search field does and draws its frame.

#include <QString>
#include <QThread>

#include <benchmark/benchmark.h>

namespace ov::bench {

// Typing `word` and deleting it back to its first letter, one keystroke an iteration; the page is
// open and shows the first letter's matches.
template <class Host>
void timeTypingAndDeleting(benchmark::State& state, Host& host, const QString& word) {
  int length = 1, step = 1;
  for (auto _ : state) {
    if (length + step > word.size() || length + step < 1) step = -step;
    length += step;
    host.keystroke(word.left(length));
  }
}

// The first keystroke alone, each iteration on a page opened anew outside the clock: typed at once
// after the opening frame (state.range(0) is 0), while the search texts may still be joining, or
// after a person's pause of that many milliseconds. Wall time is the wait; CPU time is the UI
// thread's.
template <class Host>
void timeFirstKeystroke(benchmark::State& state, Host& host, const QString& query) {
  for (auto _ : state) {
    state.PauseTiming();
    host.close();
    host.open();
    if (!host.page()) {
      state.SkipWithError("the page was not built");
      break;
    }
    if (state.range(0) > 0) QThread::msleep(state.range(0));
    state.ResumeTiming();
    host.keystroke(query);
  }
}

}  // namespace ov::bench
