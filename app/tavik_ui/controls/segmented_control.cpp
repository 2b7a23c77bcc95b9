/*
 * Draws a row of text segments over a gliding capsule and reports presses by index. The track's
 * build first asks layoutOf for sizes and whole-number weights, then uses the same weights twice:
 * as flex factors for the segments and, divided by their sum, as the capsule's fractional
 * rectangle, which keeps the two aligned. The capsule and the labels are stateful widgets that
 * compare a new target with the one they hold and animate from what is currently shown.
 */
#include "app/tavik_ui/controls/segmented_control.h"

#include "app/tavik_ui/controls/label_measure.h"
#include "app/tavik_ui/press/press_surface.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/animation/curves.h"
#include "toolkit/animation/tween.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/text.h"

#include <cmath>
#include <numeric>

namespace tavik {

using namespace std::chrono_literals;

namespace {

// The primary capsule behind the selected segment, gliding between fractional rectangles
// (left, width of the track's inner width) over 250 ms.
class _SegmentIndicator final : public tk::StatefulWidget {
 public:
  _SegmentIndicator(double left, double width) : left(left), width(width) {}
  double left, width;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _SegmentIndicatorState final : public tk::State<_SegmentIndicator> {
 public:
  void initState() override {
    _from = _to = {widget().left, widget().width};
    // Starts at 1.0, already finished, so the first build shows the capsule in place; the zero
    // duration is replaced before the first run.
    _t = std::make_shared<tk::AnimationController>(*this, tk::Duration(0), std::nullopt, 1.0);
    _curve = std::make_shared<tk::CurvedAnimation>(_t, tk::Curves::easeOutCubic);
  }
  void didUpdateWidget(const tk::Widget&) override {
    const std::pair<double, double> target{widget().left, widget().width};
    if (target == _to) return;
    // current() mixes _from and _to at the running progress, so it must be sampled before _to
    // changes and before forward(0.0) resets the progress. A change in mid-glide then continues
    // from where the capsule is instead of jumping.
    _from = current();
    _to = target;
    _t->duration = BuildContextExtension::motionDuration(context(), 250ms);
    _t->forward(0.0);
  }
  // Left and width are interpolated separately: from (0, 0.4) to (0.4, 0.6) at k = 0.5 gives (0.2,
  // 0.5).
  std::pair<double, double> current() const {
    const double k = _curve->value();
    return {_from.first + (_to.first - _from.first) * k, _from.second + (_to.second - _from.second) * k};
  }
  tk::WidgetRef build(tk::BuildContext& context) override {
    const QColor primary = BuildContextExtension::colorScheme(context).primary;
    const bool rtl = tk::Directionality::of(context) == tk::TextDirection::rtl;
    return tk::make<tk::AnimatedBuilder>(_curve, [this, primary, rtl](tk::BuildContext&, tk::WidgetRef) -> tk::WidgetRef {
      // Plain variables, not a structured binding: the lambda below captures them.
      const auto now = current();
      const double l = now.first, w = now.second;
      return tk::make<tk::LayoutBuilder>([l, w, primary, rtl](tk::BuildContext&, const tk::BoxConstraints& c) -> tk::WidgetRef {
        const double inner = c.maxWidth;
        auto pill = tk::make<Surface>(nullptr);
        pill->color = primary;
        pill->shape = AppShape::all(1000);
        auto placed = tk::make<tk::Positioned>(pill);
        // The fractions run from the start edge, so right-to-left mirrors them: with l = 0, w =
        // 0.25 and inner = 200 the capsule sits at 150, against 0 in left-to-right.
        placed->left = (rtl ? 1 - l - w : l) * inner;
        placed->width = w * inner;
        placed->top = 0;
        placed->bottom = 0;
        auto stack = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{tk::SizedBox::expand(), placed});
        stack->clipBehavior = tk::Clip::none;
        return stack;
      });
    });
  }

 private:
  std::pair<double, double> _from, _to;
  tk::AnimationControllerRef _t;
  std::shared_ptr<tk::CurvedAnimation> _curve;
};

std::unique_ptr<tk::StateBase> _SegmentIndicator::createState() const { return std::make_unique<_SegmentIndicatorState>(); }

// A segment's label, blending its style into the selected or the plain one over 250 ms.
class _SegmentLabel final : public tk::StatefulWidget {
 public:
  _SegmentLabel(QString text, tk::TextStyle style) : text(std::move(text)), style(std::move(style)) {}
  QString text;
  tk::TextStyle style;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _SegmentLabelState final : public tk::State<_SegmentLabel> {
 public:
  void initState() override {
    _from = _to = widget().style;
    _t = std::make_shared<tk::AnimationController>(*this, tk::Duration(0), std::nullopt, 1.0);
  }
  void didUpdateWidget(const tk::Widget&) override {
    // A style change restarts the blend; new text shows at once, since build reads it from the
    // widget.
    if (widget().style == _to) return;
    _from = shown();
    _to = widget().style;
    _t->duration = BuildContextExtension::motionDuration(context(), 250ms);
    _t->forward(0.0);
  }
  // Blends colour and weight; the other fields take the new style's values at once. Weight is
  // rounded to hundreds: 400 to 600 at k = 0.3 gives 460, drawn as 500. A missing colour counts as
  // transparent and a missing weight as 400, but at k >= 1 _to is returned unchanged, so its unset
  // fields stay unset.
  tk::TextStyle shown() const {
    const double k = _t->value();
    if (k >= 1) return _to;
    tk::TextStyle s = _to;
    s.color = tk::lerpValue(_from.color.value_or(Qt::transparent), _to.color.value_or(Qt::transparent), k);
    const int a = _from.fontWeight.value_or(400), b = _to.fontWeight.value_or(400);
    s.fontWeight = int(std::lround((a + (b - a) * k) / 100.0)) * 100;
    return s;
  }
  tk::WidgetRef build(tk::BuildContext&) override {
    return tk::make<tk::AnimatedBuilder>(_t, [this](tk::BuildContext&, tk::WidgetRef) -> tk::WidgetRef {
      auto text = tk::make<tk::Text>(widget().text, shown());
      text->maxLines = 1;
      text->overflow = tk::TextOverflow::ellipsis;
      text->softWrap = false;
      return tk::make<tk::Center>(text);
    });
  }

 private:
  tk::TextStyle _from, _to;
  tk::AnimationControllerRef _t;
};

std::unique_ptr<tk::StateBase> _SegmentLabel::createState() const { return std::make_unique<_SegmentLabelState>(); }

}  // namespace

// With a size and without fillWidth the widths follow the labels; otherwise equal weights share
// the available width, and l.width stays unset.
SegmentedLayout _SegmentedTrack::layoutOf(tk::BuildContext& context, const std::vector<QString>& labels,
                                          std::optional<int> indicator, std::optional<TonalButtonSize> size, bool fillWidth) {
  SegmentedLayout l;
  l.selected = indicator;
  l.labelStyle = AppTextStyleExt::of(size == TonalButtonSize::compact ? AppTextStyle::footnote : AppTextStyle::subheadline, context);
  l.inset = size ? 2 : 4;
  l.height = size ? TonalButtonSizeExt::extentOf(*size) : 44;
  if (size && !fillWidth) {
    // The labels are measured in the variant that gives the selected segment its weight, with
    // tabular figures as in build, so the segment widths do not depend on which one is selected.
    tk::TextStyle measured = TextStyleExtension::toTabular(AppTextStyleExt::of(
        *size == TonalButtonSize::compact ? AppTextStyle::footnote : AppTextStyle::subheadline, context, true));
    double total = 0;
    for (const QString& label : labels) {
      // Rounded up so that the label fits and the weight is a whole flex factor. Labels 40.2 and
      // 60 wide give 69 and 88; with an inset of 2 the control is 157 + 4 = 161 wide, leaving 157
      // for the segments.
      const int w = int(std::ceil(measureLabel(context, label, measured).width())) + 28;
      l.weights.push_back(w);
      total += w;
    }
    l.width = total + 2 * l.inset;
  } else {
    l.weights.assign(labels.size(), 2);
  }
  return l;
}

tk::WidgetRef _SegmentedTrack::build(tk::BuildContext& context) const {
  const SegmentedLayout l = layoutOf(context, labels, indicator, size, fillWidth);
  const ColorScheme scheme = BuildContextExtension::colorScheme(context);
  const double total = std::accumulate(l.weights.begin(), l.weights.end(), 0.0);

  std::vector<tk::WidgetRef> layers;
  // Without labels total is 0, and the divisions below must not run. Weights 69 and 88 with index
  // 1 selected give left 69/157 and width 88/157.
  if (l.selected && total > 0) {
    const double before = std::accumulate(l.weights.begin(), l.weights.begin() + *l.selected, 0.0);
    layers.push_back(tk::Positioned::fill(tk::make<_SegmentIndicator>(before / total, l.weights[size_t(*l.selected)] / total)));
  }
  std::vector<tk::WidgetRef> segments;
  for (size_t i = 0; i < labels.size(); ++i) {
    // selected needs one entry per label, as SegmentedControl fills it.
    const bool on = selected[i];
    tk::TextStyle style = l.labelStyle;
    if (on) style.fontWeight = AppTextStyleExt::of(size == TonalButtonSize::compact ? AppTextStyle::footnote : AppTextStyle::subheadline, context, true).fontWeight;
    if (size) style = TextStyleExtension::toTabular(style);
    style.color = on ? scheme.onPrimary : scheme.onSurfaceVariant;
    auto segment = tk::make<PressSurface>(tk::make<_SegmentLabel>(labels[i], style));
    // Transparent, because the capsule lies in the layer below the row and has to show through.
    segment->color = QColor(0, 0, 0, 0);
    segment->shape = AppShape::all(1000);
    segment->look = on ? PressLook::none : PressLook::ink;
    segment->ringStandsOff = on;
    segment->selected = on;
    segment->showsHover = true;
    segment->childFills = true;
    segment->onPressed = [on, i, press = onPressed] {
      if (!on && press) press(int(i));
    };
    segments.push_back(tk::make<tk::Expanded>(segment, l.weights[i]));
  }
  auto row = tk::make<tk::Row>(segments);
  row->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  row->textDirection = tk::Directionality::of(context);
  layers.push_back(tk::Positioned::fill(row));
  auto stack = tk::make<tk::Stack>(layers);
  stack->fit = tk::StackFit::expand;
  stack->clipBehavior = tk::Clip::hardEdge;
  auto track = tk::make<Surface>(tk::make<tk::Padding>(tk::EdgeInsets::all(l.inset), stack));
  track->color = SurfaceLevelExt::colorOf(SurfaceContext::raisedSurfaceLevel(context), scheme);
  track->shape = AppShape::all(1000);
  return tk::make<tk::SizedBox>(l.width, l.height, track);
}

}  // namespace tavik
