// A field-by-field profile's DNS page with all 31 keys added and a 1,000-entry "Nameserver
// Policy": opening the page (build, layout, paint of the first frame) as the profile's overview
// row opens it, and one frame of scrolling it.

#include "app/common/clock.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/features/dns/ui/dns_view.h"
#include "app/providers/global_state.h"
#include "app/providers/profile_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "bench/support/gui_bench_main.h"
#include "bench/support/kit_frames.h"
#include "bench/support/screen_caches.h"
#include "toolkit/widgets/view_tester.h"

#include <benchmark/benchmark.h>

namespace {

constexpr qint64 kProfileId = 42;
constexpr int kPolicyEntries = 1000;

struct ProfileDnsHost {
  ProfileDnsHost() {
    ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>());
    ov::Profile profile = ov::Profile::custom(QStringLiteral("Mine"));
    profile.id = kProfileId;
    for (ov::DnsOverrideKey key : ov::enumValues<ov::DnsOverrideKey>()) profile.overrides.dnsOverrideKeys.insert(key);
    for (int i = 0; i < kPolicyEntries; ++i)
      profile.overrides.dns.nameserverPolicy.insert(QStringLiteral("+.site%1.example").arg(i),
                                                     QStringLiteral("https://dns%1.example.net/dns-query").arg(i % 16));
    ov::globalState().container().notifier(ov::profilesProvider).setValue(QList<ov::Profile>{profile});
  }
  ~ProfileDnsHost() {
    ov::bench::closeScreen(tester);
    ov::globalState().setContainer(nullptr);
  }
  void close() { ov::bench::closeScreen(tester); }
  static tk::WidgetRef app() {
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = tk::Brightness::light}));
    app->navigatorKey = tavik::rootNavigatorKey();
    app->home = ov::DnsView::profile(kProfileId);
    return tk::make<ov::AppLocalizationsRoot>(app, [] { return QList<ov::Locale>{ov::Locale{"en", {}, {}}}; });
  }
  ov::FakeClock clock;
  ov::ScopedAppClock scoped{clock};
  tk::ViewTester tester{QSizeF(1280, 800)};
};

// The page from nothing each round, first-frame caches emptied.
void BM_OpenProfileDnsPage31Keys(benchmark::State& state) {
  ProfileDnsHost host;
  ov::bench::timeOpening(state, host);
  state.counters["keys"] = 31;
  state.counters["policy"] = kPolicyEntries;
}
BENCHMARK(BM_OpenProfileDnsPage31Keys)->Unit(benchmark::kMillisecond);

// The entries moved by 40 pixels per frame, down to the end and back up.
void BM_ScrollFrameProfileDnsPage(benchmark::State& state) {
  ProfileDnsHost host;
  host.tester.pumpWidget(ProfileDnsHost::app());
  host.tester.pumpAndSettle();
  benchsupport::timedScrollFrames(state, host.tester);
}
BENCHMARK(BM_ScrollFrameProfileDnsPage)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
