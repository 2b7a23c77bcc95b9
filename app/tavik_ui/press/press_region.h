#pragma once
#include "app/tavik_ui/hct/color_scheme.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/painting/shape_border.h"
#include "toolkit/rendering/mouse_tracker_annotation.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/widget_state.h"

#include <optional>

namespace tavik {

// The kit's built-in state overlay: focus always, press and hover when asked.
struct StateOverlay {
  bool hovers = false;
  bool presses = false;
  // First match wins: press, focus, hover; none otherwise.
  std::optional<QColor> resolveFor(const tk::WidgetStates& states, tk::Brightness brightness) const;
  bool operator==(const StateOverlay&) const = default;
};

// A light pressable area: taps, activation keys, hover and focus over a shape, painting a state
// overlay behind its child that fades to its new colour over 50 ms.
class PressRegion final : public tk::StatefulWidget {
 public:
  explicit PressRegion(tk::WidgetRef child, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), child(std::move(child)) {}
  std::function<void()> onPressed;  // enabled exactly when set
  std::function<void(bool)> onHover, onPressedChange, onFocusChange;
  tk::ShapeBorderRef shape;  // none: a square-cornered rectangle
  std::optional<QColor> color;
  // The overlay by state set: the built-in one, or any state-dependent colour.
  std::optional<StateOverlay> stateOverlay;
  std::optional<tk::WidgetStateProperty<std::optional<QColor>>> overlay;
  std::optional<QColor> hoverColor;  // used alone when hovered is the only state
  bool canFocus = true;
  bool excludeSemantics = false;
  std::optional<tk::MouseCursor> cursor;
  tk::WidgetRef child;

  static constexpr tk::Duration kOverlayDuration = std::chrono::milliseconds(50);
  std::unique_ptr<tk::StateBase> createState() const override;
};

class PressRegionState final : public tk::State<PressRegion> {
 public:
  void initState() override;
  void dispose() override;
  void didUpdateWidget(const tk::Widget& oldWidget) override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  const tk::WidgetStates& states() const { return _states; }
  // The colour the overlay is heading for; the painted one is `overlayShown`.
  std::optional<QColor> overlayTarget(tk::Brightness brightness) const;
  QColor overlayShown() const;
  int builds = 0;

 private:
  bool hasOverlay() const { return widget().stateOverlay || widget().overlay; }
  void setStateFlag(tk::WidgetState state, bool on);
  void setPressed(bool on);
  // Runs onPressed (not named activate: that is the state's own moment of being moved in the tree).
  void runPressed();
  void retarget(const QColor& target);

  tk::WidgetStates _states;
  tk::Actions::Map _actions;
  std::shared_ptr<tk::AnimationController> _fade;
  QColor _from = Qt::transparent, _to = Qt::transparent;
  bool _hasTarget = false;
};

}  // namespace tavik
