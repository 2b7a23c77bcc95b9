// An icon set preview of 10,000 icons: opening it (build, layout, paint of the first frame)
// with the first-frame caches emptied, and one frame of scrolling its grid. Icon addresses are
// on loopback at a closed port, read through a remote icon store in a fresh folder: each tile
// meets an icon that is not cached, as a first open does.

#include "bench/support/gui_bench_main.h"
#include "app/common/clock.h"
#include "app/common/remote_icon_files.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/features/icon_sets/ui/icon_sets_view.h"
#include "app/providers/global_state.h"
#include "app/providers/stored_lists.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "bench/support/kit_frames.h"
#include "bench/support/screen_caches.h"
#include "toolkit/widgets/view_tester.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const QSizeF kSize(1280, 800);
constexpr int kIcons = 10'000;
constexpr qint64 kSetId = 7;

ov::IconSet largeSet() {
  ov::IconSet set;
  set.id = kSetId;
  set.name = QStringLiteral("Large");
  set.url = QStringLiteral("http://127.0.0.1:9/set.json");
  set.icons.reserve(kIcons);
  for (int i = 0; i < kIcons; ++i)
    set.icons.append(ov::IconSetIcon{QStringLiteral("icon_%1_flag.png").arg(i), QStringLiteral("http://127.0.0.1:9/%1.png").arg(i)});
  return set;
}

// Without storage the icon sets hold what is written.
struct Host {
  Host() {
    ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>());
    auto& container = ov::globalState().container();
    held.push_back(container.listen(ov::iconSetsProvider, [](const auto&, const auto&) {}));
    container.notifier(ov::iconSetsProvider).setValue(QList<ov::IconSet>{largeSet()});
    previousIcons = ov::replaceRemoteIconFiles(std::make_shared<ov::RemoteIconFiles>(folder.path()));
  }
  ~Host() {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    ov::replaceRemoteIconFiles(previousIcons);
    held.clear();
    ov::globalState().setContainer(nullptr);
  }
  static tk::WidgetRef app() {
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = tk::Brightness::light}));
    app->navigatorKey = tavik::rootNavigatorKey();
    app->home = tk::make<ov::_IconSetPreviewView>(kSetId);
    return tk::make<ov::AppLocalizationsRoot>(app, [] { return QList<ov::Locale>{ov::Locale{"en", {}, {}}}; });
  }
  void close() { ov::bench::closeScreen(tester); }
  ov::FakeClock clock;
  ov::ScopedAppClock scoped{clock};
  QTemporaryDir folder;
  std::shared_ptr<ov::RemoteIconFiles> previousIcons;
  std::vector<ov::ProviderSubscription> held;
  tk::ViewTester tester{kSize};
};

void BM_OpenIconSetPreview10k(benchmark::State& state) {
  Host host;
  ov::bench::timeOpening(state, host);
  // After the timed loop: the last opening is still shown.
  if (!host.tester.findState<ov::_IconSetPreviewViewState>()) state.SkipWithError("the page was not built");
  state.counters["icons"] = kIcons;
}
BENCHMARK(BM_OpenIconSetPreview10k)->Unit(benchmark::kMillisecond);

// The grid moved by 40 pixels per frame, down and back up.
void BM_ScrollFrameIconSetPreview10k(benchmark::State& state) {
  Host host;
  host.tester.pumpWidget(Host::app());
  host.tester.pumpAndSettle();
  benchsupport::timedScrollFrames(state, host.tester);
}
BENCHMARK(BM_ScrollFrameIconSetPreview10k)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
