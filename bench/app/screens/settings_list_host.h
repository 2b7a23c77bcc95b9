#pragma once

// A settings page with a list, alone in the kit's application root on the fake clock, over a
// fresh container (with `overrides`, such as a quiet core) that `seed` fills, keeping alive what
// it stores through `held`.

#include "app/common/clock.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "bench/support/screen_caches.h"
#include "toolkit/widgets/view_tester.h"

#include <functional>
#include <vector>

namespace ov::bench {

template <class View>
struct SettingsListHost {
  explicit SettingsListHost(const std::function<void(ProviderContainer&, std::vector<ProviderSubscription>&)>& seed,
                            QList<StateOverride> overrides = {}) {
    globalState().setContainer(std::make_unique<ProviderContainer>(std::move(overrides)));
    seed(globalState().container(), held);
  }
  ~SettingsListHost() {
    closeScreen(tester);
    held.clear();
    globalState().setContainer(nullptr);
  }
  void close() { closeScreen(tester); }
  static tk::WidgetRef app() {
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = tk::Brightness::light}));
    app->navigatorKey = tavik::rootNavigatorKey();
    app->home = tk::make<View>();
    return tk::make<AppLocalizationsRoot>(app, [] { return QList<Locale>{Locale{"en", {}, {}}}; });
  }
  FakeClock clock;
  ScopedAppClock scoped{clock};
  tk::ViewTester tester{QSizeF(1280, 800)};
  std::vector<ProviderSubscription> held;
};

}  // namespace ov::bench
