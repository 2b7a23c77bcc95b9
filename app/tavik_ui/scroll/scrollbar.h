#pragma once
#include "app/tavik_ui/hct/color_scheme.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/foundation/target_platform.h"
#include "toolkit/scrolling/raw_scrollbar.h"
#include "toolkit/scrolling/scroll_configuration.h"
#include "toolkit/scrolling/scroll_view.h"

#include <functional>
#include <optional>

namespace tavik {

// A scroll position a sheet holds its content with: while `scrubbing` is set the sheet does not
// move with drags of its content (the scrollbar's thumb is being dragged).
class ScrubbableScrollPosition {
 public:
  virtual ~ScrubbableScrollPosition() = default;
  bool scrubbing = false;
};

// What a sheet's content controller tells a scrollbar: whether the sheet rests at, or heads
// for, its highest stop.
class SheetContentController {
 public:
  virtual ~SheetContentController() = default;
  virtual tk::ValueListenable<bool>& sheetOpen() = 0;
};

// The part of a floating top bar that lies below the system's top padding, never negative.
double barClearance(tk::BuildContext& context);

// The kit's scrollbar for vertical scroll views: a pill 6 wide at rest and 10 while hovered or
// dragged, darker then too; it fades out after a pause, steps below a floating top bar, hides
// while the sheet holding the list is not fully open, and can be dragged (on touch platforms a
// drag away from the bar sideways scrubs finely).
class Scrollbar final : public tk::StatelessWidget {
 public:
  Scrollbar(tk::ScrollControllerRef controller, tk::WidgetRef child, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), controller(std::move(controller)), child(std::move(child)) {}
  tk::ScrollControllerRef controller;
  tk::WidgetRef child;
  bool thumbVisibility = false;
  tk::EdgeInsets padding;
  // The scrub rate while the thumb is dragged; no value when the drag ends.
  std::function<void(std::optional<double>)> onScrub;
  // Placed explicitly: the scroll view below gets no second bar for the same controller.
  bool ownBar = false;
  tk::WidgetRef build(tk::BuildContext& context) const override;

  static constexpr double kRestThickness = 6, kEmphasizedThickness = 10, kMinThumbLength = 48, kCrossAxisMargin = 2;
  static constexpr tk::Duration kFadeDuration = std::chrono::milliseconds(250);
  static constexpr tk::Duration kTimeToFade = std::chrono::milliseconds(1200);
  static constexpr tk::Duration kEmphasisDuration = std::chrono::milliseconds(120);
  // The fine-scrub rate on touch platforms by sideways distance: full speed within 48 pixels,
  // then half, quarter and eighth for every further 48.
  static double scrubRateFor(tk::TargetPlatform platform, double sidewaysDistance);
};

// The platform's bar with the scrub callback; what Scrollbar builds.
class _AppScrollbar final : public tk::RawScrollbar {
 public:
  _AppScrollbar(tk::WidgetRef child, tk::ScrollControllerRef controller);
  tk::ScrollControllerRef controllerRef;
  std::function<void(std::optional<double>)> onScrub;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _AppScrollbarState final : public tk::RawScrollbarState {
 public:
  void initState() override;
  void didChangeDependencies() override;
  void didUpdateWidget(const tk::Widget& old) override;
  void dispose() override;

  void updateScrollbarPainter() override;
  void handleHover(const tk::PointerEvent& event) override;
  void handleHoverExit(const tk::PointerEvent& event) override;
  void handleThumbPressStart(QPointF local) override;
  void handleThumbPressUpdate(QPointF local) override;
  void handleThumbPressEnd(QPointF local, tk::Velocity velocity) override;

  double emphasis() const;
  double presence() const { return _presence ? _presence->value() : 1.0; }
  bool sheetHides() const { return _sheetHidesNow; }
  double scrubRate() const { return _rate; }
  bool hovering() const { return _hovering; }

 private:
  const _AppScrollbar& app() const { return static_cast<const _AppScrollbar&>(widget()); }
  void _watchSheet();
  bool _sheetHides() const;
  void _syncSheet();
  void _syncEmphasis();
  void _beginScrub();
  void _endScrub();
  tk::AnimationControllerRef _emphasis, _presence;
  std::shared_ptr<tk::CurvedAnimation> _emphasisCurve;
  tk::ValueListenable<bool>* _sheet = nullptr;
  tk::ListenerId _sheetListener = 0;
  bool _sheetHidesNow = false;
  ColorScheme _colorScheme;
  tk::TargetPlatform _platform = tk::TargetPlatform::windows;
  bool _hovering = false, _dragging = false;
  std::optional<QPointF> _anchor, _lastRaw, _lastAdjusted;
  double _rate = 1;
  ScrubbableScrollPosition* _scrubbed = nullptr;
};

// Wraps a behaviour so that the scroll view driven by `controller` gets no bar from it (its
// bar is placed explicitly); other scroll views below still get the parent's.
class _OwnBarScrollBehavior final : public tk::ScrollBehavior {
 public:
  _OwnBarScrollBehavior(tk::ScrollBehaviorRef parent, tk::ScrollController* controller)
      : parent(std::move(parent)), controller(controller) {}
  const tk::ScrollBehaviorRef parent;
  tk::ScrollController* const controller;
  std::set<tk::PointerDeviceKind> dragDevices(tk::BuildContext& context) const override;
  tk::WidgetRef buildScrollbar(tk::BuildContext& context, tk::WidgetRef child,
                               const tk::ScrollableDetails& details) const override;
  tk::WidgetRef buildOverscrollIndicator(tk::BuildContext& context, tk::WidgetRef child,
                                         const tk::ScrollableDetails& details) const override;
  bool shouldNotify(const tk::ScrollBehavior& old) const override;
};

}  // namespace tavik
