// The profiles page with 200 profiles (subscriptions with quota and expiry, and local files):
// opening it (build, layout, paint of the first frame) and one frame of scrolling the grid.

#include "bench/support/gui_bench_main.h"
#include "app/common/clock.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/features/profiles/ui/profiles_view.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
#include "app/providers/profile_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "bench/support/kit_frames.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/painting/text_layout_cache.h"
#include "toolkit/widgets/view_tester.h"


#include <benchmark/benchmark.h>

namespace {

using namespace std::chrono_literals;

QList<ov::Profile> profiles(int count, qint64 now) {
  QList<ov::Profile> out;
  for (int i = 0; i < count; ++i) {
    ov::Profile p = ov::Profile::normal(QStringLiteral("Profile %1").arg(i), QStringLiteral("https://sub%1.example.com/s").arg(i));
    p.id = 1000 + i;
    p.lastUpdateDate = ov::DateTime::fromMicrosecondsSinceEpoch(now - qint64(i) * 60'000'000);
    if (i % 3 == 2) {
      p.type = ov::ProfileType::file;
      p.url.clear();
    } else {
      p.type = ov::ProfileType::url;
      p.subscriptionInfo = ov::SubscriptionInfo{qint64(i) << 20, qint64(i) << 24, qint64(1) << 36, 1800000000 + i};
    }
    out.append(p);
  }
  return out;
}

struct Host {
  explicit Host(int count) {
    ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>());
    auto& container = ov::globalState().container();
    container.notifier(ov::profilesProvider).setValue(profiles(count, clock.nowMicros()));
    container.notifier(ov::currentProfileIdProvider).setValue(qint64(1000));
  }
  ~Host() {
    tester.reset();
    ov::globalState().setContainer(nullptr);
  }
  static tk::WidgetRef page() {
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = tk::Brightness::light}));
    app->home = tk::make<ov::ProfilesView>();
    return tk::make<ov::AppLocalizationsRoot>(app, [] { return QList<ov::Locale>{ov::Locale{"en", {}, {}}}; });
  }
  ov::FakeClock clock;
  ov::ScopedAppClock scoped{clock};
  std::unique_ptr<tk::ViewTester> tester = std::make_unique<tk::ViewTester>(QSizeF(1280, 800));
};

// A fresh view each round, text and fill caches emptied: the page as the destination opens it.
void BM_Open200Profiles(benchmark::State& state) {
  Host host(200);
  benchsupport::timedFirstFrames(state, QSizeF(1280, 800), [] { return Host::page(); });
  state.counters["profiles"] = 200;
}
BENCHMARK(BM_Open200Profiles)->Unit(benchmark::kMillisecond);

// The grid moved by 40 pixels per frame, down to the end and back up.
void BM_ScrollFrame200Profiles(benchmark::State& state) {
  Host host(200);
  host.tester->pumpWidget(Host::page());
  host.tester->pumpAndSettle();
  benchsupport::timedScrollFrames(state, *host.tester);
}
BENCHMARK(BM_ScrollFrame200Profiles)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
