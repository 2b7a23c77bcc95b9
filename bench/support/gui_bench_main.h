#pragma once
// main() for toolkit benchmarks: widgets need a QGuiApplication, offscreen unless the
// caller picked a platform.
#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace benchsupport {

inline int runGuiBenchmarks(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace benchsupport

#define OV_GUI_BENCHMARK_MAIN() \
  int main(int argc, char** argv) { return benchsupport::runGuiBenchmarks(argc, argv); }
