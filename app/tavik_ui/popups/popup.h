#pragma once
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/popups/popup_layout.h"
#include "app/tavik_ui/popups/popup_morph.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/gestures/recognizer.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/widgets/component.h"

#include <QImage>

namespace tavik {

// The press that opened a popup, handed on to the popup while the pointer stays down: the
// popup fills these in and clears them when it goes.
struct CarriedPress {
  std::function<void(QPointF global)> slide, release;
  std::function<void()> cancel;
};

// What a popup route hands the popup view inside it.
class PopupScope final : public tk::InheritedWidget {
 public:
  PopupScope(std::shared_ptr<tk::ValueNotifier<bool>> platter, std::shared_ptr<CarriedPress> press,
             std::shared_ptr<PopupSurface> surface, std::function<void(std::function<void()>)> runPicked, tk::WidgetRef child)
      : tk::InheritedWidget(std::move(child)), platter(std::move(platter)), press(std::move(press)),
        surface(std::move(surface)), runPicked(std::move(runPicked)) {}
  std::shared_ptr<tk::ValueNotifier<bool>> platter;
  std::shared_ptr<CarriedPress> press;
  std::shared_ptr<PopupSurface> surface;
  // Runs an action picked in the popup, after the popup has gone when it folds back into its anchor.
  std::function<void(std::function<void()>)> runPicked;
  bool updateShouldNotify(const tk::InheritedWidget& old) const override;
  // The scope of the popup around `context` (subscribes), or null outside a popup route.
  static const PopupScope* maybeOf(tk::BuildContext& context);
};

// Told by a popup that it opened a submenu.
class PopupUnfoldNotification final : public tk::Notification {};

// A popup placed against an anchor rectangle (a pressed control, a clicked point), over a dismiss
// layer that closes it. Opens in 450 ms; closes in 200 ms, or 500 ms when it folds back into an
// anchor that gave a snapshot.
class AnchoredPopupRoute : public tk::PopupRoute {
 public:
  using AnchorRect = std::function<std::optional<QRectF>()>;
  AnchoredPopupRoute(AnchorRect anchorRect, QString barrierLabel, tk::RoutePageBuilder builder, PopupPlacement placement);
  ~AnchoredPopupRoute() override;

  AnchorRect anchorRect;
  PopupPlacement placement;
  std::optional<QRectF> avoid;
  bool bareSource = false;
  bool elevated = false;
  // A non-modal popup takes no focus, and a press outside it closes it and reaches what is below.
  bool modal = true;
  QColor sourceColor = Qt::transparent;
  // The anchor's snapshot; its presence (even empty) selects the anchored behaviour.
  std::shared_ptr<tk::ValueNotifier<QImage>> sourceImage;

  static constexpr tk::Duration kOpening = std::chrono::milliseconds(450);
  static constexpr tk::Duration kClosing = std::chrono::milliseconds(200);
  static constexpr tk::Duration kClosingAnchored = std::chrono::milliseconds(500);

  const std::shared_ptr<tk::ValueNotifier<bool>>& platter() const { return _platter; }
  const std::shared_ptr<tk::ValueNotifier<bool>>& unfolded() const { return _unfolded; }
  const std::shared_ptr<CarriedPress>& carriedPress() const { return _press; }
  const std::shared_ptr<PopupPin>& pin() const { return _pin; }
  const std::shared_ptr<PopupSurface>& surface() const { return _surface; }
  // Runs `action` now, or once the exit transition is over for an anchored popup.
  void runPicked(std::function<void()> action);
  // Completes when the exit transition is over (the route is then disposed).
  tk::Future<tk::Unit> exited() const { return _exited.future(); }

  void install() override;
  bool didPop(const tk::RouteResult& result) override;
  void dispose() override;
  std::vector<tk::OverlayEntryRef> createOverlayEntries() override;
  tk::WidgetRef buildPage(tk::BuildContext& context, tk::AnimationRef<double> animation,
                          tk::AnimationRef<double> secondaryAnimation) override;
  tk::WidgetRef buildTransitions(tk::BuildContext& context, tk::AnimationRef<double> animation,
                                 tk::AnimationRef<double> secondaryAnimation, tk::WidgetRef child) override;

 private:
  void updatePlatter();
  void dismiss();
  std::shared_ptr<tk::ValueNotifier<bool>> _platter = std::make_shared<tk::ValueNotifier<bool>>(true);
  std::shared_ptr<tk::ValueNotifier<bool>> _unfolded = std::make_shared<tk::ValueNotifier<bool>>(false);
  std::shared_ptr<CarriedPress> _press = std::make_shared<CarriedPress>();
  std::shared_ptr<PopupPin> _pin = std::make_shared<PopupPin>();
  std::shared_ptr<PopupSurface> _surface = std::make_shared<PopupSurface>();
  tk::Completer<tk::Unit> _exited;
  tk::ListenerId _tick = 0, _status = 0, _unfold = 0;
};

// Takes the primary press that opens an anchor's popup, at once or, inside a scrollable, after
// a delay in which a drag can still win.
class PopupPressRecognizer final : public tk::OneSequenceGestureRecognizer {
 public:
  tk::Duration pressDelay{0};
  std::function<bool()> canOpen;
  std::function<void(const tk::PointerEvent&)> onPress, onMove, onUp;
  std::function<void()> onCancel;
  bool isPointerAllowed(const tk::PointerEvent& down) const override;
  void rejectGesture(int pointer) override;
  void dispose() override;

 protected:
  void addAllowedPointer(const tk::PointerEvent& down) override;
  void handleEvent(const tk::PointerEvent& event) override;
  void didStopTrackingLastPointer(int) override {}

 private:
  void press();
  void reset();
  std::optional<tk::PointerEvent> _down;
  tk::Timer _timer;
  bool _pressed = false;
};

// The slop a pressed pointer may move before it counts as a drag: 1 for a mouse, the touch slop
// otherwise.
double popupHitSlop(tk::PointerDeviceKind kind, const std::optional<tk::DeviceGestureSettings>& settings);

// A trigger that opens a popup out of itself on a primary press. The press carries on into the
// popup: slide onto a row and release to pick it; a plain click leaves the popup open.
class PopupAnchor final : public tk::StatefulWidget {
 public:
  using TriggerBuilder = std::function<tk::WidgetRef(std::function<void()> open)>;
  PopupAnchor(TriggerBuilder builder, tk::RoutePageBuilder popupBuilder, PopupPlacement placement, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), builder(std::move(builder)), popupBuilder(std::move(popupBuilder)),
        placement(placement) {}
  TriggerBuilder builder;
  tk::RoutePageBuilder popupBuilder;
  PopupPlacement placement;
  // The trigger has no surface of its own (a bare title).
  bool bareSource = false;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class PopupAnchorState final : public tk::State<PopupAnchor> {
 public:
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  AnchoredPopupRoute* route() const { return _route.get(); }
  void open();
  // While true the trigger is drawn at opacity 0: the popup's morph shows its snapshot.
  bool hidden() const { return _hidden->value(); }

 private:
  bool canOpen();
  std::optional<QRectF> measure() const;
  QColor sourceColor();
  void capture();
  void pressed(const tk::PointerEvent& down);
  void moved(const tk::PointerEvent& e);
  void lifted(const tk::PointerEvent& e);
  void cancelled();

  std::shared_ptr<AnchoredPopupRoute> _route;
  std::shared_ptr<tk::ValueNotifier<bool>> _hidden = std::make_shared<tk::ValueNotifier<bool>>(false);
  tk::GlobalKeyRef _sourceKey = tk::makeGlobalKey();
  tk::NavigatorState* _navigator = nullptr;
  mutable tk::RenderBox* _navigatorBox = nullptr;
  std::optional<int> _pointer;
  tk::PointerDeviceKind _kind = tk::PointerDeviceKind::mouse;
  QPointF _pressAt;
  bool _dragging = false;
  ViewGuard _guard{this};
};

}  // namespace tavik
