// The state container's propagation: a chain of 1,000 derived values over one source notifier,
// with a listener at the end (the goal: one update through the whole chain well under 1 ms);
// and 10,000 listeners of one value told of one change. Each iteration is a real write through
// the notifier, as callers make it.
#include <benchmark/benchmark.h>

#include <deque>
#include <memory>

#include "app/providers/state/container.h"

namespace {

class Source final : public ov::AutoDisposeNotifierMixin<qint64> {
 public:
  qint64 build(ov::Ref&) override { return 0; }
};

const ov::NotifierProvider<Source> sourceProvider("sourceProvider");

// Link i watches link i - 1; link 0 watches the source.
std::deque<ov::Provider<qint64>>& chain(int length) {
  static std::deque<ov::Provider<qint64>> links;
  while (int(links.size()) < length) {
    const size_t index = links.size();
    links.emplace_back(QStringLiteral("link%1").arg(index), [index](ov::Ref& ref) {
      return index == 0 ? ref.watch(sourceProvider) + 1 : ref.watch(links[index - 1]) + 1;
    });
  }
  return links;
}

void BM_DerivedChainUpdate(benchmark::State& state) {
  const int length = int(state.range(0));
  auto& links = chain(length);
  ov::FakeClock clock;
  ov::ProviderContainer container({}, nullptr, &clock);
  qint64 seen = 0;
  auto subscription = container.listen(links[length - 1], [&](const auto&, qint64 next) { seen = next; });
  auto& source = container.notifier(sourceProvider);
  qint64 value = 0;
  for (auto _ : state) {
    source.setValue(++value);
    benchmark::DoNotOptimize(seen);
  }
  if (seen != value + length) state.SkipWithError("the chain did not reach its end");
}
BENCHMARK(BM_DerivedChainUpdate)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_ManyListenersNotified(benchmark::State& state) {
  const int count = int(state.range(0));
  ov::FakeClock clock;
  ov::ProviderContainer container({}, nullptr, &clock);
  qint64 sum = 0;
  std::vector<ov::ProviderSubscription> subscriptions;
  subscriptions.reserve(count);
  for (int i = 0; i < count; ++i)
    subscriptions.push_back(container.listen(sourceProvider, [&](const auto&, qint64 next) { sum += next; }));
  auto& source = container.notifier(sourceProvider);
  qint64 value = 0;
  for (auto _ : state) {
    source.setValue(++value);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ManyListenersNotified)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
