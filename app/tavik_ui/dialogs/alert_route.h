#pragma once
#include "toolkit/navigation/navigator.h"
#include "toolkit/widgets/component.h"

#include <functional>
#include <optional>

namespace tavik {

// The alert curve: a critically damped spring of 275 ms sampled over 404 ms, ending at 1.
tk::CurveRef _alertSpring();

// The motion of alert-like popup routes: over 404 ms each way the scrim fades in along the
// alert curve while the content fades in and shrinks from 1.2 to 1 about the scale origin;
// closing fades both out along the flipped curve with the content kept at the size it had.
class AlertMotionRoute : public tk::PopupRoute {
 public:
  AlertMotionRoute(tk::RoutePageBuilder builder, QColor scrim, bool dismissible, QString label);
  QColor scrim;
  static constexpr tk::Duration kDuration = std::chrono::milliseconds(404);

  // The route's animation through the alert curve (made on first use).
  tk::AnimationRef<double> spring();
  // The point the page scales about, as an alignment of a page of `size`; none: the centre.
  std::function<tk::Alignment(QSizeF size)> scaleOrigin;
  tk::WidgetRef buildTransitions(tk::BuildContext& context, tk::AnimationRef<double> animation,
                                 tk::AnimationRef<double> secondaryAnimation, tk::WidgetRef child) override;

 private:
  tk::AnimationRef<double> _spring;
};

// The route behind showFloatingDialog.
class _AlertRoute final : public AlertMotionRoute {
 public:
  using AlertMotionRoute::AlertMotionRoute;
};

// Scales its child from 1.2 to 1 as the animation runs forward; once the animation turns back
// the scale stays where it was.
class _AlertTransition final : public tk::StatefulWidget {
 public:
  _AlertTransition(tk::AnimationRef<double> animation, tk::WidgetRef child)
      : animation(std::move(animation)), child(std::move(child)) {}
  tk::AnimationRef<double> animation;
  tk::WidgetRef child;
  // The scale's origin for the laid-out size; none: the centre.
  std::function<tk::Alignment(QSizeF)> origin;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _AlertTransitionState final : public tk::State<_AlertTransition> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& oldWidget) override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  double scale() const;

 private:
  void listen();
  void statusChanged(tk::AnimationStatus s);
  std::optional<double> _frozen;
  tk::ListenerId _status = 0;
  tk::AnimationRef<double> _listening;
};

// Shows `child` (an alert) centred over a scrim in a popup route of the nearest navigator,
// one surface level up; completes with the value it is popped with (none when closed by the
// barrier, Escape or a plain pop). A dismissible alert closes on a tap outside it.
tk::Future<tk::RouteResult> _showFloatingDialog(tk::BuildContext& context, tk::WidgetRef child, bool dismissible);

template <class T>
tk::Future<std::optional<T>> showFloatingDialog(tk::BuildContext& context, tk::WidgetRef child, bool dismissible = true) {
  tk::Completer<std::optional<T>> done;
  _showFloatingDialog(context, std::move(child), dismissible).then([done](const tk::RouteResult& r) mutable {
    const T* v = std::any_cast<T>(&r);
    done.complete(v ? std::optional<T>(*v) : std::nullopt);
  });
  return done.future();
}

}  // namespace tavik
