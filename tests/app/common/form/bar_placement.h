#pragma once

// Where a page's content starts against the bar of the page it is in: the top of an element,
// the top of its nearest scaffold and the bottom of that scaffold's bar, in the view's
// coordinates. A first section title or first text under the glass bar has `top` < `barBottom`.

#include "app/common/ui/scaffold/scaffold.h"
#include "app/tavik_ui/app_bar/app_bar.h"
#include "toolkit/rendering/box.h"
#include "toolkit/widgets/framework.h"

#include <functional>

namespace ov::testing {

struct BarPlacement {
  double top = -1;
  double scaffoldTop = -1;
  double barBottom = -1;  // -1: no scaffold or bar above the element
  // Below the top of the scaffold: the element's top and the bar's bottom.
  double topInPage() const { return top - scaffoldTop; }
  double barBottomInPage() const { return barBottom - scaffoldTop; }
};

inline BarPlacement barPlacementOf(tk::Element* element) {
  if (!element) return {};
  tk::Element* scaffold = nullptr;
  element->visitAncestorElements([&](tk::Element& e) {
    if (dynamic_cast<const Scaffold*>(&e.widget())) scaffold = &e;
    return scaffold == nullptr;
  });
  if (!scaffold) return {};
  tk::Element* bar = nullptr;
  std::function<void(tk::Element&)> visit = [&](tk::Element& e) {
    if (bar) return;
    if (dynamic_cast<const tavik::AppBar*>(&e.widget())) bar = &e;
    else e.visitChildren(visit);
  };
  scaffold->visitChildren(visit);
  if (!bar) return {};
  auto top = [](tk::Element* e) { return static_cast<const tk::RenderBox*>(e->findRenderObject())->localToGlobal(QPointF()).y(); };
  return {top(element), top(scaffold), top(bar) + bar->size().height()};
}

}  // namespace ov::testing
