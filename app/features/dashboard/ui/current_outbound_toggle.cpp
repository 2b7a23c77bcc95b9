/*
 * Draws and drives the start button. One controller moves outline and glyph together, and a second
 * one fades the hover and focus tint. A press only asks the common action to toggle; the morph
 * starts in didUpdateWidget() once the parent passes down a new running value, so the shape
 * follows the real state rather than the press. The painter and the glass pane's clipper take
 * their outline from the same two functions, which keeps shadow, fill and glass on one edge.
 */
#include "app/features/dashboard/ui/current_outbound_toggle.h"

#include <numbers>

#include "app/common/ui/app_glyphs.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/features/dashboard/current_outbound_state.h"
#include "app/features/dashboard/ui/current_outbound_glyphs.h"
#include "app/features/dashboard/ui/dashboard_style.h"
#include "app/providers/actions/common.h"
#include "app/common/ui/state_scope.h"
#include "app/tavik_ui/glass/glass_pane.h"
#include "app/tavik_ui/glass/glass_style.h"
#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/press/card_surface.h"
#include "app/tavik_ui/press/press_region.h"
#include "app/tavik_ui/shapes/material_shapes.h"
#include "app/tavik_ui/shapes/morph.h"
#include "app/tavik_ui/shapes/shape_painter.h"
#include "app/tavik_ui/spring/elastic_press.h"
#include "app/tavik_ui/surface/focus_ring.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "toolkit/animation/curves.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/semantics.h"

namespace ov {

namespace {

// Built once and shared by all toggles, since the pairing of the two outlines depends on neither
// size nor progress.
const tavik::Morph& startMorph() {
  static const tavik::Morph morph(*tavik::MaterialShapes::circle(), *tavik::MaterialShapes::cookie9Sided());
  return morph;
}

}  // namespace

QPainterPath _morphPath(double progress) { return startMorph().toPath(progress); }

// 2π/9 is 40°, one ninth of a circle, so the nine-sided cookie ends up looking the same as if it
// had not turned, and the turn shows only during the morph.
double _morphTurn() { return 2 * std::numbers::pi / 9; }

QTransform _morphTransform(QSizeF box, double progress) {
  QTransform t;
  // The calls apply to a point in reverse order: centre the unit square on the origin, scale,
  // turn, then move to the box centre. In a 100 × 100 box at progress 0, (1, 0.5) becomes (0.5,
  // 0), then (50, 0), then (100, 50). Another order would turn the shape about a corner.
  t.translate(box.width() / 2, box.height() / 2);
  t.rotateRadians(progress * _morphTurn());
  t.scale(box.width(), box.height());
  t.translate(-0.5, -0.5);
  return t;
}

void _MorphPainter::paint(tk::Canvas& canvas, QSizeF size) {
  const QPainterPath unit = _morphPath(progress);
  const QTransform toBox = _morphTransform(size, progress);
  const QPainterPath shape = toBox.map(unit);
  // A disabled toggle has a shadow of alpha 0 and skips the blur altogether.
  if (shadow.alpha() > 0) {
    // Drawn in box space so that the offset (6) and the blur (sigma 7) are logical pixels.
    canvas.save();
    if (!fill) {
      // Glass shows what lies under it: the shadow stays outside the shape.
      QPainterPath outside;
      // A rectangle three boxes wide and high, one box to spare on each side for the blur. With
      // the even-odd rule the shape inside it becomes a hole: for a 100 × 100 box it spans -100 to
      // 200 both ways.
      outside.addRect(QRectF(-size.width(), -size.height(), 3 * size.width(), 3 * size.height()));
      outside.addPath(shape);
      outside.setFillRule(Qt::OddEvenFill);
      canvas.clipPath(outside);
    }
    // Shifted only after the clip is set, so the hole stays under the shape while the shadow moves
    // down.
    canvas.translate(0, 6);
    tk::Paint p = tk::Paint::ofColor(shadow);
    p.maskBlurSigma = 7;
    canvas.drawPath(shape, p);
    canvas.restore();
  }
  if (fill) canvas.drawPath(shape, tk::Paint::ofColor(*fill));
  if (focus) {
    canvas.save();
    // The canvas carries the transform here, so the stroke gets the unit outline; passing the
    // mapped one would apply it twice.
    canvas.concat(toBox);
    tavik::strokeUnitShape(canvas, unit, *focus, size.width());
    canvas.restore();
  }
}

bool _MorphPainter::shouldRepaint(const tk::CustomPainter& old) const {
  const auto* o = dynamic_cast<const _MorphPainter*>(&old);
  // A painter of another type, or a change in any of the four inputs, asks for a repaint.
  return !o || o->progress != progress || o->fill != fill || o->shadow != shadow || !(o->focus == focus);
}

namespace {

class StartToggleState final : public tk::State<_StartToggle> {
 public:
  void initState() override {
    // Starts at the end that matches the current state, so a toggle built while running shows the
    // cookie at once.
    _controller = std::make_shared<tk::AnimationController>(*this, _StartToggle::kMorph, std::nullopt,
                                                            widget().running ? 1.0 : 0.0);
    _progress = std::make_shared<tk::CurvedAnimation>(_controller, tk::Curves::easeOutBack, tk::Curves::easeInCubic);
    _highlight = std::make_shared<tk::AnimationController>(*this, _StartToggle::kHighlight);
  }

  void didUpdateWidget(const tk::Widget& oldWidget) override {
    const auto& old = static_cast<const _StartToggle&>(oldWidget);
    if (old.running != widget().running) {
      // Resolved at each change, so the motion setting in force at that moment counts.
      _controller->duration = tavik::BuildContextExtension::motionDuration(context(), _StartToggle::kMorph);
      if (widget().running) _controller->forward();
      else _controller->reverse();
    }
    // Disabling fades the tint out. The hover and focus flags are kept, so enabling it again under
    // the pointer brings the tint back.
    if (old.enabled != widget().enabled) retarget();
  }

  void dispose() override {
    // The curve hangs on the controller, so it is let go first.
    _progress.reset();
    _controller->stop();
    _highlight->stop();
  }

  tk::WidgetRef build(tk::BuildContext& context) override {
    const auto& w = widget();
    const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
    const AppLocalizations t = AppLocalizations::of(context);
    const QColor fill = w.enabled ? scheme.primary : DashboardColors::of(scheme).inset;
    const QColor iconColor = w.enabled ? scheme.onPrimary : scheme.onSurfaceVariant;
    QColor shadow = scheme.primary;
    shadow.setAlphaF(w.enabled ? 0.3f : 0.0f);
    const QString label = startToggleLabel(t, outboundRunStatusOf(w.running, w.suspended));
    const std::optional<tk::BorderSide> focus =
        _focused && w.enabled ? std::optional(tavik::focusRingSide(scheme, true)) : std::nullopt;
    const double size = w.size;
    const bool suspended = w.suspended;
    const bool glass = tavik::LiquidGlassScope::of(context);
    const bool pressed = _pressed;

    auto painted = tk::make<tk::AnimatedBuilder>(
        tk::Listenable::merge({_controller.get(), _highlight.get()}),
        [this, scheme, fill, iconColor, shadow, focus, size, suspended, glass, pressed](tk::BuildContext&, const tk::WidgetRef&) -> tk::WidgetRef {
          // Read inside the builder, because a tick reruns only this lambda and not build().
          const double p = _progress->value();
          // The icon colour at the highlight's strength, 0.10 at most by retarget(), is laid over
          // the fill.
          QColor over = iconColor;
          over.setAlphaF(float(_highlight->value()));
          const QColor shown = tavik::alphaBlend(over, fill);
          // Suspension replaces play and pause. With the controller at 0 the glyph gets a plain 0,
          // so a stopped toggle shows the exact play end.
          const Glyph glyph = suspended ? networkOffGlyph() : AppGlyphs::playPause(_controller->value() > 0 ? p : 0);
          auto icon = tk::make<tavik::GlyphIcon>(glyph, std::nullopt, 0.34 * size, iconColor);
          tk::WidgetRef content = tk::make<tk::Center>(icon);
          if (glass) {
            // The pane takes the fill's place, cut to the morphing outline; it re-clips only
            // when the progress moves.
            static const char kMorphClip = 0;
            auto pane = tk::make<tavik::LiquidGlass>(tavik::LiquidGlassStyle::tinted(scheme, shown), content);
            pane->clipper = [p](QSizeF box) { return _morphTransform(box, p).map(_morphPath(p)); };
            // Function objects cannot be compared, so the address of the static stands for the
            // kind of outline. It is the same on each rebuild, which leaves the progress to tell
            // whether the clip moved.
            pane->clipperKind = &kMorphClip;
            pane->clipperProgress = p;
            pane->pressed = pressed;
            content = pane;
          }
          return tk::make<tk::CustomPaint>(
              std::make_shared<_MorphPainter>(p, glass ? std::nullopt : std::optional<QColor>(shown), shadow, focus), content,
              QSizeF(size, size));
        });

    auto region = tk::make<tavik::PressRegion>(tk::make<tk::SizedBox>(size, size, painted));
    region->onHover = [this](bool on) { flag(_hovered, on); };
    region->onPressedChange = [this](bool on) { flag(_pressed, on); };
    region->onFocusChange = [this](bool on) { flag(_focused, on); };
    region->excludeSemantics = true;
    // The press handler here and the semantic tap below are both set only while enabled.
    if (w.enabled) region->onPressed = [this] { toggleRunning(); };
    auto elastic = tk::make<tavik::ElasticPress>(region);
    elastic->enabled = w.enabled;

    tk::SemanticsProperties semantics;
    semantics.label = label;
    semantics.isButton = true;
    semantics.isEnabled = w.enabled;
    if (w.enabled) semantics.onTap = [this] { toggleRunning(); };
    auto labelled = tk::make<tk::Semantics>(std::move(semantics), elastic);
    labelled->container = true;
    return tk::make<tavik::Tooltip>(label, labelled);
  }

 private:
  void toggleRunning() { StateScope::containerOf(context()).read(commonActionProvider)->toggleRunning(); }

  void flag(bool& field, bool on) {
    if (field == on) return;
    // The field changes before retarget() reads it. A press also passes through here, but it only
    // affects the glass pane, as the target ignores it.
    setState([&] { field = on; });
    retarget();
  }

  // 0 when disabled, else 0.10 focused, 0.08 hovered, 0 otherwise, over 150 ms.
  void retarget() {
    const double target = !widget().enabled ? 0 : _focused ? 0.10 : _hovered ? 0.08 : 0;
    _highlight->animateTo(target, tavik::BuildContextExtension::motionDuration(context(), _StartToggle::kHighlight));
  }

  std::shared_ptr<tk::AnimationController> _controller, _highlight;
  std::shared_ptr<tk::CurvedAnimation> _progress;
  bool _hovered = false, _pressed = false, _focused = false;
};

}  // namespace

std::unique_ptr<tk::StateBase> _StartToggle::createState() const { return std::make_unique<StartToggleState>(); }

}  // namespace ov
