#pragma once
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/press/card_surface.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/painting/inline_span.h"
#include "toolkit/gestures/tap.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/inherited.h"
#include "toolkit/widgets/widget_state.h"

#include <optional>

namespace tavik {

// The kit's pressable, focusable surface: turns pointer, tap, key activation, hover and
// keyboard focus into a press amount, a look transition and sparkles, painted by a
// RenderCardSurface, and reports pressed, hovered, focused and disabled to a states controller.
class PressSurface final : public tk::StatefulWidget {
 public:
  explicit PressSurface(tk::WidgetRef child, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), child(std::move(child)) {}
  QColor color = Qt::transparent;
  tk::ShapeBorderRef shape;
  PressLook look = PressLook::ink;
  tk::BorderSide side = tk::RoundedSuperellipseBorder::none();
  std::optional<QColor> focusColor;
  bool ringStandsOff = false;
  std::optional<QColor> foregroundColor;
  std::optional<QColor> inkColor;
  std::optional<double> iconSize;
  std::optional<tk::TextStyle> textStyle;
  tk::EdgeInsets padding;
  tk::BoxConstraints minimum;
  QSizeF tapTarget;
  std::function<void()> onPressed;
  // Takes no presses even with onPressed, but keeps the enabled colours (a card being sorted).
  bool inert = false;
  bool selected = false;
  tk::WidgetStatesController* statesController = nullptr;
  bool tracksHover = false;
  bool showsHover = true;
  std::function<tk::KeyEventResult(tk::FocusNode&, const tk::KeyEvent&)> onKeyEvent;
  bool childFills = true;
  bool clipsChild = false;
  tk::WidgetRef child;

  bool enabled() const { return onPressed && !inert; }
  std::unique_ptr<tk::StateBase> createState() const override;

  // How long a press waits inside a scroll view that can scroll, in case the pointer scrolls.
  static constexpr tk::Duration kPressDelay = std::chrono::milliseconds(150);
};

// Whether `context` lies inside an enabled press surface: a control there (a row's switch) is
// part of the surface, which is the one keyboard stop and the node that tells the control's state.
bool insidePressSurface(tk::BuildContext& context);

// The fill, content colour and border a surface shows; the look transition blends two.
struct PressSurfaceLook {
  QColor fill;
  std::optional<QColor> foreground;
  tk::BorderSide side;
  bool operator==(const PressSurfaceLook&) const = default;
};

// The tap recognizer of a press surface: also told when the arena rejects its primary pointer,
// so a press shown at pointer-down ends even when no tap down was reported.
class PressTapRecognizer final : public tk::TapGestureRecognizer {
 public:
  std::function<void()> onRejected;
  void rejectGesture(int pointer) override;
};

class PressSurfaceState final : public tk::State<PressSurface> {
 public:
  PressSurfaceState();
  ~PressSurfaceState() override;
  void initState() override;
  void didChangeDependencies() override;
  void didUpdateWidget(const tk::Widget& oldWidget) override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  bool enabled() const { return widget().enabled(); }
  // The press amount 0..1 (0 before the first press).
  double pressValue() const { return _press ? _press->value() : 0.0; }
  bool pressPending() const { return _pressTimer.isActive(); }
  PressSparkles& sparkles() { return _sparkles; }
  const PressSurfaceLook& currentLook() const { return _current; }
  const PressSurfaceLook& previousLook() const { return _previous ? *_previous : _current; }
  double lookProgress() const { return _lookCurve ? _lookCurve->value() : 1.0; }

  void releasePress();
  void cancelPress();
  // Runs onPressed (not named activate: that is the state's own moment of being moved in the tree).
  void runPressed();

 private:
  PressTapRecognizer& tap();
  void handlePointerDown(const tk::PointerEvent& event);
  void handlePointerEnd(const tk::PointerEvent& event);
  void handleTapDown(const tk::TapDetails& details);
  void handleTap();
  void handleFocusChange(bool focused);
  void handleHover(bool hovered);
  void showPress();
  void fadeInInk();
  void invoke();
  void moveLook(const PressSurfaceLook& look);
  bool inScrollView();
  bool sparkling();
  void stopWatchingKeys();
  void dropSparklesWhenHidden();
  void ensurePressController(double value);
  void setStatesPressed(bool on);
  tk::Duration motion(tk::Duration d);
  tk::BorderSide sideOf(const ColorScheme& scheme);
  tk::WidgetRef themedContent();

  std::unique_ptr<PressTapRecognizer> _tap;
  tk::Actions::Map _actions;
  PressSparkles _sparkles;
  bool _inkDown = false, _inkShown = false;
  std::shared_ptr<tk::AnimationController> _press;
  std::shared_ptr<tk::AnimationController> _lookController;
  std::shared_ptr<tk::CurvedAnimation> _lookCurve;
  PressSurfaceLook _current;
  std::optional<PressSurfaceLook> _previous;
  bool _hasLook = false;
  std::optional<int> _pointer;
  tk::Timer _pressTimer;
  bool _focused = false, _watchingKeys = false;
  tk::ListenerHandle _keysListener;
  tk::ValueListenable<bool>* _tickerMode = nullptr;
  tk::ListenerHandle _tickerModeListener;
  ViewGuard _guard{this};
};

}  // namespace tavik
