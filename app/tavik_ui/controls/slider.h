#pragma once
#include "app/tavik_ui/hct/color_scheme.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/focus/actions.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/widgets/component.h"

#include <optional>

namespace tavik {

// Paints a slider's track and thumb; `normalized` is the position in [0, 1] from the start edge.
class SliderShape {
 public:
  virtual ~SliderShape() = default;
  virtual void paint(tk::Canvas& canvas, QSizeF size, std::optional<int> divisions, bool enabled, tk::TextDirection direction,
                     double activation, double normalized) const = 0;
  // Replacement shapes compare by this; the default shape by identity.
  virtual bool equals(const SliderShape& other) const { return this == &other; }
};
using SliderShapeRef = std::shared_ptr<const SliderShape>;

// The kit's look: a thick track split around a thin vertical thumb, with tick dots.
class _GappedSliderShape final : public SliderShape {
 public:
  explicit _GappedSliderShape(ColorScheme scheme) : scheme(std::move(scheme)) {}
  ColorScheme scheme;
  void paint(tk::Canvas& canvas, QSizeF size, std::optional<int> divisions, bool enabled, tk::TextDirection direction,
             double activation, double normalized) const override;
};

// Picks a number in [min, max] by pointer or arrow keys, snapped to `divisions` steps when
// given; reports each change while adjusting and the final value when the adjustment ends.
class Slider final : public tk::StatefulWidget {
 public:
  Slider(double value, std::function<void(double)> onChanged, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), value(value), onChanged(std::move(onChanged)) {}
  double value;
  std::function<void(double)> onChanged;  // none: disabled
  std::function<void(double)> onChangeEnd;
  double min = 0, max = 1;
  std::optional<int> divisions;
  QString label;  // the value bubble's text (shown only with divisions), then also the value readers hear
  QString semanticLabel;  // the name readers give the slider
  SliderShapeRef shape;  // none: the kit's gapped shape
  std::unique_ptr<tk::StateBase> createState() const override;

  // The control's height and the thumb travel's inset on each side, by shape.
  static double heightFor(bool defaultShape) { return defaultShape ? 44 : 28; }
  static double insetFor(bool defaultShape) { return defaultShape ? 2 : 14; }
};

class _AdjustIntent final : public tk::Intent {
 public:
  explicit _AdjustIntent(int direction) : direction(direction) {}
  int direction;
};

class _SliderState final : public tk::State<Slider> {
 public:
  void initState() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  double normalized() const;
  double activation() const { return _activation->value(); }
  // The position under the pointer (not clamped), and the snapped value of a position.
  double _normalizedAt(QPointF local, QSizeF size, double inset, bool rtl) const;
  double _snapped(double t) const;
  void _adjust(int direction);
  // Keyboard and accessibility steps across the range: the divisions, else ten.
  int steps() const { return widget().divisions && *widget().divisions > 0 ? *widget().divisions : 10; }
  // The accessibility value text of a position ("80%").
  static QString percent(double normalized);

 private:
  bool enabled() const { return bool(widget().onChanged); }
  void start(QPointF local);
  void set(double t);
  void end();
  QSizeF size();

  tk::AnimationControllerRef _activation;
  std::optional<double> _pending;
  std::shared_ptr<_GappedSliderShape> _defaultShape;
};

}  // namespace tavik
