#pragma once

// For benchmarks over liborvane_api.so: a task run to its end on the Qt loop, and a main() that
// initialises the library with its runtime folders in a temporary one.

#include "app/orvane_api/orvane_lib.h"
#include "tests/app/common/task_runner.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>
#include <functional>

namespace benchsupport {

// Turns the loop until `task` ends; rethrows its failure.
template <typename T>
T runTask(QCoro::Task<T> task) {
  ov::testing::Outcome<T> outcome;
  auto watcher = ov::testing::watch(std::move(task), &outcome);
  while (!outcome.done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  ov::testing::rethrowIfFailed(outcome);
  if constexpr (!std::is_void_v<T>) return std::move(*outcome.value);
}

// Runs the benchmarks once the library is up; `beforeExit` releases what they keep past their
// runs. 1 when the library does not start.
inline int runOrvaneBenchmarks(int argc, char** argv, const std::function<void()>& beforeExit = {}) {
  QCoreApplication app(argc, argv);
  QTemporaryDir runtime;
  qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  qputenv("OV_HELPER_TEST_ROOT", runtime.path().toLocal8Bit());
  try {
    runTask(ov::OrvaneLib::instance().init());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "liborvane_api.so did not start: %s\n", e.what());
    return 1;
  }
  if (!ov::OrvaneLib::instance().isInitialized()) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (beforeExit) beforeExit();
  return 0;
}

}  // namespace benchsupport
