#pragma once
#include "toolkit/navigation/navigator.h"

namespace tavik {

// The navigator to push over a sheet: the nearest one, or, while that holds a sheet's pages,
// the one enclosing it (popups, form sheets and nested sheets use it).
tk::NavigatorState& sheetNavigatorOf(tk::BuildContext& context);
// Whether the nearest navigator holds a sheet's pages (false outside any navigator).
bool isSheetPage(tk::BuildContext& context);
// How far a sheet pushed over the route that carries `context` covers it (0..1): for a page of
// a sheet, that of the route carrying the sheet; always 0 where no route carries it.
tk::AnimationRef<double> sheetCoverOf(tk::BuildContext& context);
// The cover animation kept for `route`, made on first use (it never keeps the route alive).
std::shared_ptr<tk::ProxyAnimation> _coverOf(const tk::Route& route);

// Lets a route that lies over a sheet drive the cover animation of the route directly below it
// with its own animation. The route calls cover() when its previous route changes and
// uncover() when it is disposed.
class SheetCoverBinding final {
 public:
  void cover(tk::TransitionRoute& self, tk::Route* previous);
  void uncover(tk::TransitionRoute& self);

 private:
  std::shared_ptr<tk::ProxyAnimation> _kept;
};

}  // namespace tavik
