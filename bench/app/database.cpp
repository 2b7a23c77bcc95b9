// The database on the paths callers use: a profile's 50,000 rules and 10,000 custom proxies
// written in one batch and read back through a reader connection, and one profile row update,
// each awaited from the Qt loop (so the figures hold the hop to the writer thread and back). CPU
// times are the whole process's, the writer thread included.
#include <benchmark/benchmark.h>

#include "app/common/data_protection.h"
#include "app/database/custom_proxies_dao.h"
#include "app/database/database.h"
#include "app/database/profiles_dao.h"
#include "app/database/rules_dao.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <memory>

namespace {

template <typename T>
T await(QCoro::Task<T> task) {
  bool done = false;
  std::optional<ov::detail::StoredValue<T>> value;
  auto watcher = [](QCoro::Task<T> t, bool* d, std::optional<ov::detail::StoredValue<T>>* v) -> QCoro::Task<void> {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(t);
      v->emplace();
    } else {
      // Held in a variable: GCC 12 mis-compiles a co_await inside the argument list.
      T result = co_await std::move(t);
      v->emplace(std::move(result));
    }
    *d = true;
  }(std::move(task), &done, &value);
  // Sleeps until an event comes, as the UI loop does while it waits.
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  if constexpr (!std::is_void_v<T>) return std::move(*value);
}

struct Fixture {
  QTemporaryDir dir;
  std::unique_ptr<ov::Database> db;
  Fixture() {
    db = std::make_unique<ov::Database>([p = dir.filePath("database.sqlite")] { return p; });
    ov::Profile p = ov::Profile::custom(QStringLiteral("bench"));
    p.id = 1;
    await(db->run([p](ov::SqliteConnection& c) { ov::ProfilesDao::put(c, p); }));
  }
};

QList<ov::Rule> makeRules(int n) {
  QList<ov::Rule> rules;
  rules.reserve(n);
  for (int i = 0; i < n; ++i) {
    ov::Rule r = ov::Rule::parse(
        i % 3 ? QStringLiteral("DOMAIN-SUFFIX,host%1.example.org,Group %2").arg(i).arg(i % 300)
              : QStringLiteral("IP-CIDR,10.%1.%2.0/24,DIRECT,no-resolve").arg(i % 250).arg(i / 250 % 250),
        i + 1);
    rules.append(r);
  }
  return rules;
}

QList<ov::CustomProxy> makeProxies(int n) {
  QList<ov::CustomProxy> proxies;
  proxies.reserve(n);
  for (int i = 0; i < n; ++i)
    proxies.append(ov::CustomProxy::fromDefinition(
        ov::Json{{"name", "proxy " + std::to_string(i)}, {"type", "ss"}, {"server", "192.0.2.1"}, {"port", 8000 + i % 1000},
                 {"cipher", "aes-128-gcm"}, {"password", "secret"}, {"udp", true}},
        i + 1));
  return proxies;
}

void BM_Write50kRules(benchmark::State& state) {
  const auto rules = makeRules(50000);
  for (auto _ : state) {
    state.PauseTiming();
    Fixture f;
    state.ResumeTiming();
    await(f.db->transaction([rules](ov::SqliteConnection& c) { ov::RulesDao::setProfileRulesWithBatch(c, 1, rules); }));
    state.PauseTiming();
    f.db.reset();
    state.ResumeTiming();
  }
}

// A stored list of 50,000 rules written again as the rule list copy does after an edit: arg 0
// one rule's target changed, arg 1 a rule added first (every later rule's key moves). The
// profile has switched off 20 global rules, as a user's profile may.
void BM_Rewrite50kRules(benchmark::State& state) {
  const auto rules = makeRules(50000);
  QList<ov::Rule> next = rules;
  if (state.range(0) == 0) {
    next[25000].ruleTarget = QStringLiteral("Edited");
  } else {
    next.prepend(ov::Rule::parse(QStringLiteral("DOMAIN,added.example,DIRECT"), 60001));
  }
  for (auto _ : state) {
    state.PauseTiming();
    Fixture f;
    await(f.db->transaction([rules](ov::SqliteConnection& c) {
      ov::RulesDao::setProfileRulesWithBatch(c, 1, rules);
      for (qint64 id = 70001; id <= 70020; ++id) {
        ov::RulesDao::putRule(c, ov::Rule::parse(QStringLiteral("DOMAIN,global.example,DIRECT"), id));
        ov::RulesDao::putDisabled(c, 1, id);
      }
    }));
    state.ResumeTiming();
    await(f.db->transaction([next](ov::SqliteConnection& c) { ov::RulesDao::setProfileRulesWithBatch(c, 1, next); }));
    state.PauseTiming();
    f.db.reset();
    state.ResumeTiming();
  }
}

void BM_Read50kRules(benchmark::State& state) {
  Fixture f;
  const auto rules = makeRules(50000);
  await(f.db->transaction([rules](ov::SqliteConnection& c) { ov::RulesDao::setProfileRulesWithBatch(c, 1, rules); }));
  for (auto _ : state) {
    const auto back = await(f.db->readApart([](ov::SqliteConnection& c) { return ov::RulesDao::queryProfileRules(c, 1); }));
    if (back.size() != 50000) state.SkipWithError("rules lost");
  }
}

// The same read on a connection of the calling thread: the floor of the decoding alone.
void BM_Read50kRulesNoHop(benchmark::State& state) {
  Fixture f;
  const auto rules = makeRules(50000);
  await(f.db->transaction([rules](ov::SqliteConnection& c) { ov::RulesDao::setProfileRulesWithBatch(c, 1, rules); }));
  ov::SqliteConnection c(f.dir.filePath("database.sqlite"), ov::SqliteConnection::Mode::readOnly);
  for (auto _ : state) {
    const auto back = ov::RulesDao::queryProfileRules(c, 1);
    if (back.size() != 50000) state.SkipWithError("rules lost");
  }
}

void BM_Write10kProxies(benchmark::State& state) {
  const auto proxies = makeProxies(10000);
  for (auto _ : state) {
    state.PauseTiming();
    Fixture f;
    state.ResumeTiming();
    await(f.db->transaction([proxies](ov::SqliteConnection& c) { ov::CustomProxiesDao::setAllWithBatch(c, proxies); }));
    state.PauseTiming();
    f.db.reset();
    state.ResumeTiming();
  }
}

void BM_Read10kProxies(benchmark::State& state) {
  Fixture f;
  const auto proxies = makeProxies(10000);
  await(f.db->transaction([proxies](ov::SqliteConnection& c) { ov::CustomProxiesDao::setAllWithBatch(c, proxies); }));
  for (auto _ : state) {
    const auto back = await(f.db->readApart([](ov::SqliteConnection& c) { return ov::CustomProxiesDao::query(c); }));
    if (back.size() != 10000) state.SkipWithError("proxies lost");
  }
}

// The loop's wait for one profile row update, from sending it to resuming with its result.
void BM_ProfileRowUpdate(benchmark::State& state) {
  Fixture f;
  ov::Profile p = ov::Profile::custom(QStringLiteral("bench"));
  p.id = 1;
  qint64 n = 0;
  for (auto _ : state) {
    p.selectedMap.insert(QStringLiteral("Group"), QString::number(++n));
    await(f.db->run([p](ov::SqliteConnection& c) { ov::ProfilesDao::put(c, p); }));
  }
}

BENCHMARK(BM_Write50kRules)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Rewrite50kRules)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Read50kRules)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Read50kRulesNoHop)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Write10kProxies)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Read10kProxies)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ProfileRowUpdate)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ov::ScopedDataProtection protection(std::make_shared<ov::FakeDataProtection>());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
