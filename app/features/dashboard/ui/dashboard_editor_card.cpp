/*
 * Holds the two forms a card takes in edit mode. In the list it is inert, carries an optional
 * remove button, sways and starts a drag; while dragged it is a copy that grows and gains shadows
 * as the lift animation runs. Both receive the same keyed card from the editor and pass it as a
 * fixed child to an animated builder, so a frame changes only the transform or shadow around it.
 */
#include "app/features/dashboard/ui/dashboard_editor_card.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/features/dashboard/dashboard_editor_logic.h"
#include "app/features/dashboard/dashboard_density.h"
#include "app/features/dashboard/ui/dashboard_density_scope.h"
#include "app/features/dashboard/ui/dashboard_widget_cards.h"
#include "app/features/dashboard/ui/dashboard_style.h"
#include "app/models/path_glyph.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/animation/curves.h"
#include "toolkit/scrolling/sliver_reorderable_list.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/directionality.h"

namespace ov {

namespace {

constexpr double kLiftedRadius = 34;
constexpr double kLiftedRaise = 0.03;  // of the card's size, when fully lifted

// The lifted shadows on the lifted shape, each at its opacity × t.
class LiftedShadowPainter final : public tk::CustomPainter {
 public:
  LiftedShadowPainter(tk::ShapeBorderRef shape, const std::vector<tk::BoxShadow>* shadows, double t, tk::TextDirection direction)
      : _shape(std::move(shape)), _shadows(shadows), _t(t), _direction(direction) {}
  void paint(tk::Canvas& canvas, QSizeF size) override {
    if (_t <= 0) return;
    const QRectF rect(QPointF(0, 0), size);
    for (const tk::BoxShadow& s : *_shadows) {
      QColor c = s.color;
      c.setAlphaF(c.alphaF() * _t);
      tk::Paint p = tk::Paint::ofColor(c);
      p.maskBlurSigma = s.blurSigma();
      const double grow = s.spreadRadius;
      // The shadow is moved first and then spread: a 300 × 100 card with an offset of (0, 8) and a
      // spread of 4 gives a 308 × 108 rectangle at (−4, 4).
      canvas.drawPath(_shape->getOuterPath(rect.translated(s.offset).adjusted(-grow, -grow, grow, grow), _direction), p);
    }
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const LiftedShadowPainter*>(&old);
    // Comparing pointers is enough here: the frames of one lift share the captured shape and
    // shadow list, so only t differs between them.
    return !o || o->_shape != _shape || o->_shadows != _shadows || o->_t != _t || o->_direction != _direction;
  }

 private:
  tk::ShapeBorderRef _shape;
  // Not owned; the list must outlive the painter.
  const std::vector<tk::BoxShadow>* _shadows;
  double _t;
  tk::TextDirection _direction;
};

// The card unable to receive input; hit-testable as a whole so that a drag on it reaches the
// reorder listener around it.
tk::WidgetRef inertCardOf(const tk::WidgetRef& card) { return tk::make<tk::IgnorePointer>(true, card, true); }

}  // namespace

// The global key lets the card's element, with its state, move between the list and the lifted
// copy instead of being built afresh.
tk::WidgetRef dashboardKeyedCard(DashboardWidget value, const tk::GlobalKeyRef& cardKey) {
  return tk::make<tk::KeyedSubtree>(DashboardWidgetView::card(value), cardKey);
}

tk::WidgetRef dashboardRoundButton(const Glyph& glyph, const QString& tooltip, QColor fill, QColor content,
                                   std::function<void()> onPressed) {
  auto button = tk::make<tavik::IconButton>(std::move(onPressed), tk::make<tavik::GlyphIcon>(glyph, std::nullopt, 16.0, content));
  button->tooltip = tooltip;
  // Fixed and minimum size agree and the tap target shrinks to them, so no invisible margin shifts
  // the button from where its parent places it.
  button->style = tavik::ButtonStyle::from(content, {.backgroundColor = fill,
                                                     .fixedSize = QSizeF(28, 28),
                                                     .iconSize = 16.0,
                                                     .minimumSize = QSizeF(28, 28),
                                                     .padding = tk::EdgeInsetsGeometry(tk::EdgeInsets::all(0)),
                                                     .tapTargetSize = tavik::TapTargetSize::shrinkWrap});
  return button;
}

const Glyph& dashboardMinusGlyph() {
  // Built on the first call and kept for the program's lifetime, which makes returning a reference
  // valid.
  static const Glyph g = pathGlyph({{GlyphRole::line, "M6 12h12"}});
  return g;
}

const Glyph& dashboardPlusGlyph() {
  static const Glyph g = pathGlyph({{GlyphRole::line, "M12 6v12M6 12h12"}});
  return g;
}

tk::WidgetRef DashboardEditableCard::build(tk::BuildContext& context) const {
  // The boundary lies inside the sway transform, so the card's picture can be moved without being
  // painted again on each frame.
  tk::WidgetRef content = tk::make<tk::RepaintBoundary>(inertCardOf(card));
  // The button is stacked beside the inert card and not inside it, so it can still be pressed.
  // Being below the transform, it sways along with the card.
  if (onRemove) {
    const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
    const AppLocalizations l10n = AppLocalizations::of(context);
    // Naming the card tells the remove buttons apart.
    const QString tooltip = l10n.remove() + u' ' + DashboardWidgetView::label(l10n, value);
    auto button = tk::make<tk::Positioned>(
        dashboardRoundButton(dashboardMinusGlyph(), tooltip, scheme.errorContainer, scheme.onErrorContainer, onRemove));
    // The button sits in the top end corner: at the right in left-to-right text, at the left in
    // right-to-left text.
    button->top = 8;
    (tk::Directionality::of(context) == tk::TextDirection::rtl ? button->left : button->right) = 8;
    auto stack = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{content, button});
    stack->clipBehavior = tk::Clip::none;
    content = stack;
  }
  // Without a controller the card is returned unmoved, with no animated builder at all.
  if (sway) {
    const int i = index;
    content = tk::make<tk::AnimatedBuilder>(
        sway,
        [sway = sway, i](tk::BuildContext&, const tk::WidgetRef& child) -> tk::WidgetRef {
          // One controller drives all cards; the index goes in next to its value.
          const DashboardSway s = dashboardSwayOf(sway->value(), i);
          QTransform t;
          t.translate(0, s.dy);
          // QTransform applies the later call to the points first: the card is turned and then
          // shifted, so dy stays vertical whatever the angle.
          t.rotateRadians(s.radians);
          return tk::make<tk::Transform>(t, child);  // about the centre; hit tests follow it
        },
        content);
  }
  // The index must be the card's current place in the list, because it names the item that a drag
  // picks up.
  return tk::make<tk::RepaintBoundary>(tk::make<tk::ReorderDragStartListener>(index, content));
}

tk::WidgetRef DashboardLiftedCard::build(tk::BuildContext& context) const {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  const std::vector<tk::BoxShadow>* shadows = &DashboardShadows::e2(scheme.brightness);
  const tk::ShapeBorderRef shape = tavik::AppShape::all(kLiftedRadius);
  const tk::TextDirection direction = tk::Directionality::of(context);
  // The copy brings its own scope, so its density and text scale do not depend on where the list
  // inserts it.
  auto scoped = tk::make<DashboardDensityScope>(DashboardDensity::mobile, textScale, inertCardOf(card));
  auto lifted = tk::make<tk::AnimatedBuilder>(
      lift,
      [lift = lift, shadows, shape, direction](tk::BuildContext&, const tk::WidgetRef& child) -> tk::WidgetRef {
        // One eased value drives shadow and size together. At t = 0.5 a card 400 wide is drawn at
        // 1.015 × 400 = 406, with its shadows at half opacity.
        const double t = tk::Curves::easeOut->transform(lift->value());
        auto painted = tk::make<tk::CustomPaint>(std::make_shared<LiftedShadowPainter>(shape, shadows, t, direction), child);
        return tk::Transform::scale(1 + kLiftedRaise * t, painted);
      },
      scoped);
  // The same bottom spacing as a list item has, so copy and place are equally tall: a card of 200
  // with a spacing of 12 takes 212 in both. It lies outside the shadow and scale, which apply to
  // the card alone.
  return tk::make<tk::Padding>(tk::EdgeInsets::only(0, 0, 0, spacing), lifted);
}

}  // namespace ov
