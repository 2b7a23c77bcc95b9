/*
 * Finds the navigator to push over a sheet and tracks how far each route is covered by the one
 * above it. Every route asked about gets one proxy animation in a shared table; SheetCoverBinding
 * points that proxy at the covering route's animation, and sheetCoverOf() hands the same proxy to
 * the content below.
 */
#include "app/tavik_ui/sheets/sheet_navigator.h"

#include "app/tavik_ui/routes/navigator.h"

#include <map>

namespace tavik {

namespace {

// Route to its cover; entries of routes that are gone are swept on the next lookup.
std::map<const tk::Route*, std::pair<std::weak_ptr<const tk::Route>, std::shared_ptr<tk::ProxyAnimation>>>& covers() {
  static std::map<const tk::Route*, std::pair<std::weak_ptr<const tk::Route>, std::shared_ptr<tk::ProxyAnimation>>> table;
  return table;
}

}  // namespace

std::shared_ptr<tk::ProxyAnimation> _coverOf(const tk::Route& route) {
  auto& table = covers();
  // The sweep must come before the lookup: a new route can get the address of one that is gone,
  // and would otherwise inherit its cover.
  std::erase_if(table, [](const auto& e) { return e.second.first.expired(); });
  auto it = table.find(&route);
  if (it == table.end())
    it = table.emplace(&route, std::make_pair(route.weak_from_this(), std::make_shared<tk::ProxyAnimation>(tk::kAlwaysDismissed())))
             .first;
  return it->second.second;
}

tk::NavigatorState& sheetNavigatorOf(tk::BuildContext& context) {
  tk::NavigatorState* nav = &tk::Navigator::of(context);
  while (SheetPagesNavigator::holds(*nav)) {
    // The search goes on from the navigator's parent element, so each round moves outwards.
    tk::Element* parent = nav->context().parent();
    tk::NavigatorState* outer = parent ? tk::Navigator::maybeOf(*parent) : nullptr;
    if (!outer) break;
    nav = outer;
  }
  return *nav;
}

bool isSheetPage(tk::BuildContext& context) {
  tk::NavigatorState* nav = tk::Navigator::maybeOf(context);
  return nav && SheetPagesNavigator::holds(*nav);
}

tk::AnimationRef<double> sheetCoverOf(tk::BuildContext& context) {
  const std::vector<tk::ModalRoute*> carrying = routesCarrying(context);
  if (carrying.empty()) return tk::kAlwaysDismissed();
  return _coverOf(*carrying.back());
}

void SheetCoverBinding::uncover(tk::TransitionRoute& self) {
  // Resets the proxy only while this route still drives it; another route may have taken it over
  // since.
  if (_kept && _kept->parent() == self.animation()) _kept->setParent(tk::kAlwaysDismissed());
  _kept.reset();
}

void SheetCoverBinding::cover(tk::TransitionRoute& self, tk::Route* previous) {
  // Lets go of the former route below first, so that its cover does not stay tied to this
  // animation.
  uncover(self);
  if (!previous) return;
  _kept = _coverOf(*previous);
  _kept->setParent(self.animation());
}

}  // namespace tavik
