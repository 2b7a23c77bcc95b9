/*
 * Draws a clover badge with a country code or a globe on it, which turns while its widget says so
 * and retries when pressed at rest. The animation controller holds the angle as a fraction of a
 * turn, and spin is the one place that decides how it moves. It runs when the reduced motion
 * setting or the spinning flag changes, while the other properties take effect through build.
 */
#include "app/features/dashboard/ui/current_outbound_badge.h"

#include <numbers>

#include "app/common/ui/app_localizations_scope.h"
#include "app/features/dashboard/current_outbound_state.h"
#include "app/common/ui/glyphs/dashboard_glyphs.h"
#include "app/features/dashboard/ui/dashboard_style.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/press/card_surface.h"
#include "app/tavik_ui/press/press_region.h"
#include "app/tavik_ui/shapes/material_shapes.h"
#include "app/tavik_ui/shapes/shape_badge.h"
#include "app/tavik_ui/spring/elastic_press.h"
#include "app/tavik_ui/surface/focus_ring.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/semantics.h"
#include "toolkit/widgets/text.h"

namespace ov {

namespace {

class CountryBadgeState final : public tk::State<_CountryBadge> {
 public:
  void initState() override { _turns = std::make_shared<tk::AnimationController>(*this, kBadgeTurn); }

  // _started makes the first call start the motion even when the setting equals the default of
  // _reduce. Later calls, such as those for a theme change, leave a running turn alone.
  void didChangeDependencies() override {
    const bool reduce = tk::MediaQuery::disableAnimationsOf(context());
    if (reduce != _reduce || !_started) {
      _reduce = reduce;
      _started = true;
      spin();
    }
  }

  void didUpdateWidget(const tk::Widget& oldWidget) override {
    if (static_cast<const _CountryBadge&>(oldWidget).spinning != widget().spinning) spin();
  }

  void dispose() override { _turns->stop(); }

  tk::WidgetRef build(tk::BuildContext& context) override {
    const auto& w = widget();
    const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
    const AppLocalizations t = AppLocalizations::of(context);
    const QColor content = w.running ? scheme.onSurface : scheme.onSurfaceVariant;
    // A spinning badge takes no press, so the hover tint, the elastic effect, the press callback
    // and the semantic tap all hang on this one flag.
    const bool enabled = !w.spinning;
    QColor fill = DashboardColors::of(scheme).inset;
    if (enabled && _hovered) {
      // Lays 8% of the content colour over the fill: black over white gives 255 * 0.92, about 235
      // in each channel.
      QColor over = content;
      over.setAlphaF(0.08f);
      fill = tavik::alphaBlend(over, fill);
    }
    tk::WidgetRef inner;
    // A missing code and an empty one both fall back to the globe, which scales with the badge:
    // 0.42 * 40 = 16.8.
    if (w.countryCode && !w.countryCode->isEmpty()) {
      tk::TextStyle style = tavik::AppTextStyleExt::of(tavik::AppTextStyle::footnote, context, true);
      style.color = content;
      style.letterSpacing = 0.52;
      auto code = tk::make<tk::Text>(w.countryCode->toUpper(), style);
      code->maxLines = 1;
      inner = code;
    } else {
      inner = tk::make<tavik::GlyphIcon>(DashboardGlyphs::globe(), std::nullopt, 0.42 * w.size, content);
    }
    const std::optional<tk::BorderSide> focus = _focused ? std::optional(tavik::focusRingSide(scheme)) : std::nullopt;
    const double size = w.size;
    // Only the badge shape is rebuilt on each tick; fill, focus ring and content are captured from
    // the last build. A value of 0.25 becomes a quarter turn, or pi / 2.
    auto turning = tk::make<tk::AnimatedBuilder>(_turns, [this, fill, size, focus, inner](tk::BuildContext&, const tk::WidgetRef&) {
      return tk::WidgetRef(tk::make<tavik::ShapeBadge>(tavik::MaterialShapes::clover4Leaf(), fill, size,
                                                       _turns->value() * 2 * std::numbers::pi, focus, inner));
    });

    auto region = tk::make<tavik::PressRegion>(turning);
    region->onHover = [this](bool on) { flag(_hovered, on); };
    region->onFocusChange = [this](bool on) { flag(_focused, on); };
    // The Semantics node below speaks for the whole badge, with the label, the country code as its
    // value and the tap, so the inner parts stay silent to avoid a second announcement.
    region->excludeSemantics = true;
    if (enabled) region->onPressed = w.onRetry;
    auto elastic = tk::make<tavik::ElasticPress>(region);
    elastic->enabled = enabled;
    tk::SemanticsProperties semantics;
    semantics.label = t.retry();
    if (w.countryCode) semantics.value = w.countryCode->toUpper();
    semantics.isButton = true;
    semantics.isEnabled = enabled;
    if (enabled) semantics.onTap = w.onRetry;
    auto labelled = tk::make<tk::Semantics>(std::move(semantics), elastic);
    labelled->container = true;
    labelled->excludeChildren = true;
    return tk::make<tavik::Tooltip>(t.retry(), labelled);
  }

 private:
  // Reduced motion: upright and still. Spinning: a turn per 1500 ms without end. Else on to the
  // next quarter turn at the same speed.
  void spin() {
    if (_reduce) {
      _turns->stop();
      _turns->setValue(0);
      return;
    }
    if (widget().spinning) {
      if (!_turns->isAnimating()) _turns->repeat();
      return;
    }
    // The angle is read before the stop and the rest position is worked out from it, so the badge
    // runs on instead of jumping. At 0.6 the next quarter is 0.75, and 0.15 of a 1500 ms turn
    // takes 225 ms.
    const double value = _turns->value();
    _turns->stop();
    const double target = badgeRestTarget(value);
    // Already at a rest position, so there is nothing to animate.
    if (target == value) return;
    _turns->animateTo(target, badgeRestDuration(value))
        .then([this, target] {
          // A whole turn looks the same as none, so going from 1 back to 0 is not seen and leaves
          // the value at the start of its range.
          if (mounted() && target >= 1 && !widget().spinning) _turns->setValue(0);
        });
  }

  // Takes one of the state's own flags by reference and rebuilds only when it really changes.
  void flag(bool& field, bool on) {
    if (field != on) setState([&] { field = on; });
  }

  std::shared_ptr<tk::AnimationController> _turns;
  bool _reduce = false, _started = false, _hovered = false, _focused = false;
};

}  // namespace

std::unique_ptr<tk::StateBase> _CountryBadge::createState() const { return std::make_unique<CountryBadgeState>(); }

}  // namespace ov
