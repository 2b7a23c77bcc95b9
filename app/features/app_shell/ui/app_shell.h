#pragma once

// The program's window content: the application root in the app's theme and locale, the manager
// stack around the routed content with the title bar as its innermost layer, and the home shell
// (the sidebar by width, the scaffold with the current page's bar, the floating dock in the
// mobile layout) around the page body.

#include "app/manager/connectivity_manager.h"
#include "app/models/navigation_item.h"
#include "toolkit/widgets/component.h"

namespace ov {

// The glyphs of the four pages; each page's builder stays empty until the screens exist.
NavigationPages shellNavigationPages();

// The home shell around `body`: the sidebar container, the page scaffold titled with the page
// shown, and in the mobile layout the floating navigation dock over it.
class HomeShell final : public tk::StatefulWidget {
 public:
  explicit HomeShell(tk::WidgetRef body) : body(std::move(body)) {}
  tk::WidgetRef body;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The application root over the theme settings and the system brightness, holding the manager
// stack and the home shell.
class AppShell final : public tk::StatefulWidget {
 public:
  AppShell(tk::WidgetRef body, ConnectivityManager::OnConnectivityChanged onConnectivityChanged)
      : body(std::move(body)), onConnectivityChanged(std::move(onConnectivityChanged)) {}
  tk::WidgetRef body;
  ConnectivityManager::OnConnectivityChanged onConnectivityChanged;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov
