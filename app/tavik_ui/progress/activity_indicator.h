#pragma once
#include "toolkit/animation/animation_controller.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/inherited.h"

#include <QColor>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <optional>

namespace tavik {

// The colour with its own opacity multiplied by `factor` (held within 0..1).
inline QColor scaledAlpha(QColor c, double factor) {
  c.setAlphaF(float(std::clamp(c.alphaF() * factor, 0.0, 1.0)));
  return c;
}

// Tells a large activity indicator inside a fading view how present that view is (0 to 1), so
// it shrinks away instead of being cut off. Dependants rebuild only for another animation object.
class ActivityPresence final : public tk::InheritedWidget {
 public:
  ActivityPresence(tk::AnimationRef<double> animation, tk::WidgetRef child)
      : tk::InheritedWidget(std::move(child)), animation(std::move(animation)) {}
  tk::AnimationRef<double> animation;
  bool updateShouldNotify(const tk::InheritedWidget& old) const override {
    return static_cast<const ActivityPresence&>(old).animation != animation;
  }
  static tk::AnimationRef<double> maybeOf(tk::BuildContext& context);
};

// A small spinning arc, or (large) three shapes hopping in turn above three pads. Indicators of
// one form turn in phase with one shared clock.
class ActivityIndicator final : public tk::StatefulWidget {
 public:
  explicit ActivityIndicator(std::optional<double> size = std::nullopt, std::optional<QColor> color = std::nullopt,
                             bool large = false, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), size(size), color(color), large(large) {}
  std::optional<double> size;
  std::optional<QColor> color;
  bool large;
  std::unique_ptr<tk::StateBase> createState() const override;
  // Loop lengths of the two forms.
  static tk::Duration loopOf(bool large);
  // The loop's phase (0 to 1) on the shared clock now.
  static double sharedPhase(tk::Duration loop);
};

// Grows the large form in over 240 ms (ease-out-cubic) from wherever the shared loop is.
class _Rise final : public tk::Animation<double> {
 public:
  _Rise(tk::AnimationControllerRef controller, tk::Duration loop)
      : _controller(std::move(controller)), _loopMs(std::chrono::duration_cast<std::chrono::milliseconds>(loop).count()),
        _start(_controller->value()) {}
  double value() const override;
  tk::AnimationStatus status() const override { return _done ? tk::AnimationStatus::completed : tk::AnimationStatus::forward; }
  tk::ListenerId addListener(std::function<void()> l) override { return _controller->addListener(std::move(l)); }
  void removeListener(tk::ListenerId id) override { _controller->removeListener(id); }
  tk::ListenerId addStatusListener(tk::StatusListener l) override { return _controller->addStatusListener(std::move(l)); }
  void removeStatusListener(tk::ListenerId id) override { _controller->removeStatusListener(id); }

 private:
  tk::AnimationControllerRef _controller;
  long long _loopMs;
  double _start;
  mutable bool _done = false;
};

class _ActivityIndicatorState final : public tk::State<ActivityIndicator> {
 public:
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  const tk::AnimationControllerRef& progress() const { return _progress; }
  const tk::AnimationRef<double>& rise() const { return _rise; }

 private:
  tk::AnimationControllerRef progressController();
  tk::AnimationControllerRef _progress;
  tk::AnimationRef<double> _rise;
};

// The small arc at loop progress b in a box whose shorter side is `edge`.
struct ArcGeometry {
  double strokeWidth = 0;
  double radius = 0;         // nothing is painted when not above 0
  double startTurns = 0;     // clockwise from +x
  double sweepTurns = 0;
  double pulseAlpha = 0;     // the ring's share of the colour's alpha while animations are off
  static ArcGeometry of(double edge, double b);
};

class _ArcPainter final : public tk::CustomPainter {
 public:
  _ArcPainter(tk::AnimationRef<double> progress, QColor color, bool animate)
      : _progress(std::move(progress)), _color(color), _animate(animate) {
    repaint = _progress.get();
  }
  void paint(tk::Canvas& canvas, QSizeF size) override;
  bool shouldRepaint(const tk::CustomPainter& old) const override;

 private:
  tk::AnimationRef<double> _progress;
  QColor _color;
  bool _animate;
};

class _RelayPainter final : public tk::CustomPainter {
 public:
  _RelayPainter(tk::AnimationRef<double> progress, tk::AnimationRef<double> rise, tk::AnimationRef<double> presence,
                QColor color, bool animate);
  void paint(tk::Canvas& canvas, QSizeF size) override;
  bool shouldRepaint(const tk::CustomPainter& old) const override;
  // Hop height (design units) of a shape at phase φ of its loop while animating.
  static double hopHeight(double phase);
  // The three unit outlines: circle, twelve-lobed wavy circle, squircle (built once).
  static const std::array<QPainterPath, 3>& shapes();
  static double radiusOf(int shape, double theta);

 private:
  tk::AnimationRef<double> _progress, _rise, _presence;
  std::shared_ptr<tk::Listenable> _merged;
  QColor _color;
  bool _animate;
};

// Edge of the large form's square: 0.8 of the empty-status illustration (160, or 120 in a view
// lower than 560).
double relayExtentOf(tk::BuildContext& context);

}  // namespace tavik
