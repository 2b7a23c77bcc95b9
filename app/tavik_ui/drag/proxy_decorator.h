#pragma once
#include "toolkit/animation/animation.h"
#include "toolkit/widgets/inherited.h"

#include <optional>

namespace tavik {

// Tells the lifted copy of a dragged list entry that it is the copy, and how far the lift has
// gone (0 to 1, eased), so rows can change their look while dragged.
class ProxyDecoratorProvider final : public tk::InheritedWidget {
 public:
  ProxyDecoratorProvider(bool dragged, double progress, tk::WidgetRef child)
      : tk::InheritedWidget(std::move(child)), dragged(dragged), progress(progress) {}
  bool dragged;
  double progress;
  bool updateShouldNotify(const tk::InheritedWidget& old) const override {
    return static_cast<const ProxyDecoratorProvider&>(old).progress != progress;
  }
  // The nearest scope, or none outside any dragged copy.
  static const ProxyDecoratorProvider* of(tk::BuildContext& context);
};

// The decoration a reorderable list gives the copy of a dragged entry: on every value of the
// list's lift animation the copy is scaled by 1 + 0.02·t about its centre (t the ease-in-out
// lift), given the kit's default text style (the copy has left its list), and wrapped in a
// ProxyDecoratorProvider of progress t.
tk::WidgetRef commonProxyDecorator(tk::WidgetRef child, tk::AnimationRef<double> animation);

// The eased lift and the scale of the copy at lift animation value v.
double proxyLiftOf(double v);
double proxyScaleOf(double v);

}  // namespace tavik
