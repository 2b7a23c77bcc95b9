#pragma once

// The proxies screen: the tabbed view of the groups or the one scrolling list of them in the
// app scaffold, with a search over proxies, a delay test of the group on screen, a jump to the
// selected proxy and an options menu of how proxies are shown. `inSheet` is the dashboard's
// sheet form: no options menu and no jump.

#include "app/features/proxies/proxies_page.h"
#include "app/models/theme_props.h"
#include "app/common/ui/state_scope.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/popups/popup_menu.h"
#include "toolkit/foundation/key.h"
#include "toolkit/widgets/component.h"

#include <functional>

namespace ov {

class ProxiesView final : public tk::StatefulWidget {
 public:
  explicit ProxiesView(bool inSheet = false, tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)), inSheet(inSheet) {}
  bool inSheet;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The options menu, in its order: style, sort, layout, size, icon style (list type only), hide
// timed-out proxies. `update` gets a copy with one field changed.
std::vector<tavik::PopupMenuItem> proxiesMenuItems(const ProxiesStyleProps& props,
                                                   const std::function<void(const ProxiesStyleProps&)>& update);

class ProxiesViewState final : public tk::State<ProxiesView> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override;
  bool isTab() const { return _isTab; }

 private:
  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
  // The tab view keeps its state wherever the scaffold places it.
  tk::GlobalKeyRef _tabViewKey = tk::makeGlobalKey();
  std::shared_ptr<ProxiesTabJump> _jump = std::make_shared<ProxiesTabJump>();
  tk::WidgetRef _tabView;  // made once and reused, so the tabs keep their state
  bool _isTab = false;
};

}  // namespace ov
