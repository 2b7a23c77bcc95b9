#pragma once

// The home page, the screen of the app's root route: the pages of the navigation in the paged
// view, the sidebar beside them on wide layouts, and in the narrow (mobile) layout the floating
// dock over them or the navigation bar under them, as `floatingNavigationBar` says. It owns
// the back action: the shown page's own navigator goes back first, then the app's close
// handling.

#include "app/enum/navigation.h"
#include "app/tavik_ui/routes/navigator.h"
#include "toolkit/widgets/component.h"

namespace ov {

// The root route: a card page whose content scopes the route for accessibility.
class HomeRoute final : public tavik::CardPageRoute {
 public:
  explicit HomeRoute(tk::RoutePageBuilder builder, QString name = QStringLiteral("/")) : tavik::CardPageRoute(std::move(builder), std::move(name)) {}
  tk::WidgetRef buildPage(tk::BuildContext& context, tk::AnimationRef<double> animation,
                          tk::AnimationRef<double> secondaryAnimation) override;
};

// Nothing but the page colour while the view has no size.
class HomePage final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The navigation chrome around `child` (the paged view).
class _HomeShell final : public tk::StatefulWidget {
 public:
  explicit _HomeShell(tk::WidgetRef child) : child(std::move(child)) {}
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;
  static void _handleToPage(PageLabel label);
};

// Never lets the home route be popped: a back request pops the shown page's navigator when it
// can, else asks the app to close (hide or exit, by `minimizeOnExit`).
class HomeBackScopeContainer final : public tk::StatelessWidget {
 public:
  explicit HomeBackScopeContainer(tk::WidgetRef child) : child(std::move(child)) {}
  tk::WidgetRef child;
  tk::WidgetRef build(tk::BuildContext& context) const override;
  // The back handler; answers false (the home route stays).
  static bool handleBack(tk::BuildContext& context);
};

// The body of the shell: in the mobile layout the view's bottom, left and right padding are
// the navigation's, not the pages'.
class _BodyPadding final : public tk::StatelessWidget {
 public:
  _BodyPadding(bool mobile, tk::WidgetRef child) : mobile(mobile), child(std::move(child)) {}
  bool mobile;
  tk::WidgetRef child;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// The dock or bar: the view's top, left and right padding are not theirs.
class _NavigationPadding final : public tk::StatelessWidget {
 public:
  explicit _NavigationPadding(tk::WidgetRef child) : child(std::move(child)) {}
  tk::WidgetRef child;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov
