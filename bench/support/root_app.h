#pragma once

// The app's root as a screen benchmark puts it up (the default theme, the root navigator,
// English), and taking a screen down with the provider values its host held.

#include <vector>

#include "app/common/ui/app_localizations_scope.h"
#include "app/providers/global_state.h"
#include "app/providers/state/container.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

namespace benchsupport {

inline tk::WidgetRef englishRootApp(tk::WidgetRef home) {
  auto a = tk::make<tavik::TavikApp>(tavik::ThemeData::create({}));
  a->navigatorKey = tavik::rootNavigatorKey();
  a->home = std::move(home);
  return tk::make<ov::AppLocalizationsRoot>(a, [] { return QList<ov::Locale>{ov::Locale{"en", {}, {}}}; });
}

// Nothing shown, the held values let go, then the app's container gone.
inline void takeDown(tk::ViewTester& tester, std::vector<ov::ProviderSubscription>& held) {
  tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  for (ov::ProviderSubscription& s : held) s.close();
  ov::globalState().setContainer(nullptr);
}

}  // namespace benchsupport
