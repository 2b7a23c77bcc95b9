#pragma once
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/hct/color_scheme.h"
#include "toolkit/animation/animation.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/gestures/drag.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/component.h"

#include <QRectF>

namespace tavik {

// The kit's on/off toggle: a stadium track and a round thumb that stretches while it travels,
// swells while pressed and overshoots a little as it settles. Shows `value`; a tap, a drag of the
// thumb or the activation keys ask `onChanged` for the flipped value (none: disabled).
class Switch final : public tk::StatefulWidget {
 public:
  Switch(bool value, std::function<void(bool)> onChanged, QString label = {}, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), value(value), onChanged(std::move(onChanged)), label(std::move(label)) {}
  bool value;
  std::function<void(bool)> onChanged;
  QString label;  // accessibility label
  std::unique_ptr<tk::StateBase> createState() const override;

  static constexpr double kTrackWidth = 52, kTrackHeight = 32, kTravel = kTrackWidth - kTrackHeight;
  // The thumb at travel t (0..1), position p (may overshoot) and press k, in a track.
  static QRectF _thumbIn(const QRectF& track, double t, double p, double k, bool rtl);
};

// What one frame of a switch paints.
struct SwitchLook {
  QRectF track, thumb;
  QColor trackColor, thumbColor;
  double shadow = 0;  // the shadow's opacity (0: none)
  QColor shadowColor;
  bool focusRing = false;
  QColor ringColor;
  bool operator==(const SwitchLook&) const = default;
};

class _SwitchState final : public tk::State<Switch> {
 public:
  void initState() override;
  void didChangeDependencies() override;
  void didUpdateWidget(const tk::Widget& oldWidget) override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  double travel() const { return _toggle->value(); }
  double press() const { return _press->value(); }
  double position() const { return _position->value(); }
  bool dragging() const { return _dragging; }
  bool showsFocus() const { return _showFocus; }
  // The look of the current frame in an outer box of `size`.
  SwitchLook lookFor(QSizeF size, const ColorScheme& scheme, bool rtl) const;

 private:
  bool enabled() const { return bool(widget().onChanged); }
  void ensureControllers();
  void setDurations();
  void overshootingCurves();
  void handlePress();
  void handleRelease();
  void handleCancel();
  void handleDragStart();
  void handleDrag(const tk::DragUpdateDetails& details);
  void flip();
  void liftAcross();
  void settle();
  bool rtl();

  tk::AnimationControllerRef _toggle, _pressController;
  std::shared_ptr<tk::CurvedAnimation> _position, _press;
  std::shared_ptr<tk::Listenable> _motion;
  tk::Timer _liftTimer;
  bool _dragging = false, _showFocus = false;
  ViewGuard _guard{this};
};

}  // namespace tavik
