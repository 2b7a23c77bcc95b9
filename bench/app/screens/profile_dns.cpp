// A field-by-field profile's DNS page with all 31 keys added and a 1,000-entry "Nameserver
// Policy": opening the page (build, layout, paint of the first frame) as the profile's overview
// row opens it, and one frame of scrolling it.

#include "app/features/dns/ui/dns_view.h"
#include "app/providers/profile_state.h"
#include "bench/app/screens/settings_list_host.h"
#include "bench/support/gui_bench_main.h"
#include "bench/support/kit_frames.h"

#include <benchmark/benchmark.h>

namespace {

constexpr qint64 kProfileId = 42;
constexpr int kPolicyEntries = 1000;

// The page as the profile's overview row opens it.
class ProfileDnsPage final : public tk::StatelessWidget {
 public:
  tk::WidgetRef build(tk::BuildContext&) const override { return ov::DnsView::profile(kProfileId); }
};

void seedProfile(ov::ProviderContainer& container, std::vector<ov::ProviderSubscription>&) {
  ov::Profile profile = ov::Profile::custom(QStringLiteral("Mine"));
  profile.id = kProfileId;
  for (ov::DnsOverrideKey key : ov::enumValues<ov::DnsOverrideKey>()) profile.overrides.dnsOverrideKeys.insert(key);
  for (int i = 0; i < kPolicyEntries; ++i)
    profile.overrides.dns.nameserverPolicy.insert(QStringLiteral("+.site%1.example").arg(i),
                                                   QStringLiteral("https://dns%1.example.net/dns-query").arg(i % 16));
  container.notifier(ov::profilesProvider).setValue(QList<ov::Profile>{profile});
}

struct ProfileDnsHost : ov::bench::SettingsListHost<ProfileDnsPage> {
  ProfileDnsHost() : SettingsListHost(seedProfile) {}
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
