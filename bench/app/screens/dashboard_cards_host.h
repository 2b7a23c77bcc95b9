#pragma once

// A state container and the kit's app, in English, around dashboard cards under a density scope:
// shared by the dashboard cards' benchmarks.

#include <memory>

#include "app/common/clock.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/features/dashboard/ui/dashboard_density_scope.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

namespace benchsupport {

struct DashboardCardsHost {
  explicit DashboardCardsHost(QSizeF size = {800, 900}) : tester(std::make_unique<tk::ViewTester>(size)) {
    ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>());
  }
  ~DashboardCardsHost() {
    tester.reset();
    ov::globalState().setContainer(nullptr);
  }
  ov::ProviderContainer& container() { return ov::globalState().container(); }
  // `content` in the app, under a scope of `density`.
  static tk::WidgetRef page(tk::WidgetRef content, ov::DashboardDensity density = ov::DashboardDensity::mobile) {
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = tk::Brightness::light}));
    app->home = tk::make<ov::DashboardDensityScope>(density, 1.0, std::move(content));
    return tk::make<ov::AppLocalizationsRoot>(app, [] { return QList<ov::Locale>{ov::Locale{"en", {}, {}}}; });
  }
  ov::FakeClock clock;
  ov::ScopedAppClock scoped{clock};
  std::unique_ptr<tk::ViewTester> tester;
};

}  // namespace benchsupport
