#pragma once
#include "toolkit/foundation/target_platform.h"
#include "toolkit/scrolling/scroll_configuration.h"
#include "toolkit/scrolling/scroll_view.h"

namespace tavik {

// Touch manners (android, iOS, fuchsia) or desktop manners (linux, macOS, windows).
constexpr bool isTouchPlatform(tk::TargetPlatform p) {
  return p == tk::TargetPlatform::android || p == tk::TargetPlatform::iOS || p == tk::TargetPlatform::fuchsia;
}

// The initial offset of a kit scroll controller: a list growing upward (a reversed vertical
// list) starts at its far end, its visual top; the position clamps the value once the content's
// extent is known.
double initialPixelsFromTop(tk::AxisDirection direction, double initialOffset);

// The kit's scroll policy: the kit theme's platform decides; every pointer kind (the mouse
// too) drags; vertical scroll views get the kit's scrollbar on the desktop; no overscroll
// indicator. `padding` insets the scrollbar's track inside the view.
class BaseScrollBehavior : public tk::ScrollBehavior {
 public:
  explicit BaseScrollBehavior(tk::EdgeInsets padding = {}) : padding(padding) {}
  const tk::EdgeInsets padding;
  static tk::TargetPlatform platformOf(tk::BuildContext& context);
  std::set<tk::PointerDeviceKind> dragDevices(tk::BuildContext& context) const override;
  tk::WidgetRef buildScrollbar(tk::BuildContext& context, tk::WidgetRef child,
                               const tk::ScrollableDetails& details) const override;
  // A different padding notifies.
  bool shouldNotify(const tk::ScrollBehavior& old) const override;

 protected:
  virtual bool addsBar(tk::BuildContext& context) const;
};

// Gives every vertical scroll view a scrollbar, on every platform.
class ShowBarScrollBehavior final : public BaseScrollBehavior {
 public:
  using BaseScrollBehavior::BaseScrollBehavior;

 protected:
  bool addsBar(tk::BuildContext&) const override { return true; }
};

// Never gives a scrollbar.
class HiddenBarScrollBehavior final : public BaseScrollBehavior {
 public:
  using BaseScrollBehavior::BaseScrollBehavior;

 protected:
  bool addsBar(tk::BuildContext&) const override { return false; }
};

// The padding of the ambient behaviour when it is the kit's, else zero.
tk::EdgeInsets scrollBehaviorPadding(tk::BuildContext& context);

}  // namespace tavik
