/*
 * Draws the panel of primary colour swatches: the system colour first, then the palette, then an
 * add button. The panel measures its width, asks the swatch layout for columns and positions, and
 * places each swatch in a stack by them. A tap or a menu choice goes out through the panel's
 * callbacks; the selection comes back in as the primary colour of a rebuilt widget, and the
 * swatch's state animates the difference. Swatches and the add button share one press target,
 * which also carries their focus ring and semantics.
 */
#include "app/features/theme/ui/color_swatches.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/features/form/ui/form_row.h"
#include "app/features/form/ui/list_editor_add_action.h"
#include "app/features/theme/swatch_layout.h"
#include "app/models/path_glyph.h"
#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/popups/context_menu.h"
#include "app/tavik_ui/press/press_region.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/surface/focus_ring.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/semantics.h"

#include <QHash>

namespace ov {

namespace ThemeColorGlyphs {

using R = GlyphRole;

// Built on the first call and shared afterwards, so callers may keep the reference.
const Glyph& palette() {
  // A painter's palette with its thumb hole low on the right and four dabs of paint.
  static const Glyph glyph = pathGlyph(
      {{R::body, "M12 3a9 9 0 0 0 0 18c1 0 1.7-.8 1.7-1.7 0-.5-.2-.9-.5-1.2-.3-.3-.5-.7-.5-1.2 0-1 .8-1.7 1.7-1.7H17a4 4 0 0 0 4-4c0-4.6-4-8.2-9-8.2z"},
       {R::detail, "M7.5 9.8a1.3 1.3 0 1 1 0 2.6a1.3 1.3 0 1 1 0-2.6zM10 6a1.3 1.3 0 1 1 0 2.6a1.3 1.3 0 1 1 0-2.6z"
                   "M14.5 6a1.3 1.3 0 1 1 0 2.6a1.3 1.3 0 1 1 0-2.6zM17 9.8a1.3 1.3 0 1 1 0 2.6a1.3 1.3 0 1 1 0-2.6z"}});
  return glyph;
}

const Glyph& eyedropper() {
  // The bulb up to the right, the glass tube down to the tip at the bottom left.
  static const Glyph glyph = pathGlyph({{R::body, "M16.3 3.6a2.6 2.6 0 0 1 3.7 3.7l-2.3 2.3 1 1-1.5 1.5-5.3-5.3 1.5-1.5 1 1z"},
                                        {R::line, "M12.6 8.4L5.3 15.7 4 20l4.3-1.3 7.3-7.3"}});
  return glyph;
}

}  // namespace ThemeColorGlyphs

namespace {

// The raised level is relative to the surface around `context`, so the same call can give another
// colour deeper in the tree.
QColor swatchRaisedColor(tk::BuildContext& context) {
  return tavik::SurfaceLevelExt::colorOf(tavik::SurfaceContext::raisedSurfaceLevel(context),
                                         tavik::BuildContextExtension::colorScheme(context));
}

// A 44 target around `child`, tapped as a button labelled `label`.
tk::WidgetRef swatchTarget(tk::WidgetRef child, const QString& label, bool selected, std::function<void()> onTap, bool merge) {
  // The kit's press region: a pointer's tap, and the keyboard's focus and Enter, as on any button.
  auto region = tk::make<tavik::PressRegion>(child);
  // Copied here because the semantics node below takes the same callback by move; the order of the
  // two matters.
  region->onPressed = onTap;
  // The region's own semantics are left out since the node built below describes the button;
  // otherwise it could be announced twice.
  region->excludeSemantics = true;
  tk::SemanticsProperties button;
  button.isButton = true;
  button.label = label;
  button.isSelected = selected;
  button.isFocusable = true;
  button.onTap = std::move(onTap);
  auto ring = tk::make<tavik::FocusRing>(tavik::AppShape::all(_ColorSwatch::kExtent / 2), false, region);
  auto semantics = tk::make<tk::Semantics>(button, tk::make<tk::SizedBox>(_ColorSwatch::kExtent, _ColorSwatch::kExtent, ring));
  // A merged target does not form a semantics node of its own. Swatches ask for this when a
  // context menu region is wrapped around them.
  semantics->container = !merge;
  semantics->excludeChildren = true;
  return semantics;
}

}  // namespace

tk::WidgetRef _ColorSwatches::build(tk::BuildContext& context) const {
  const AppLocalizations t = AppLocalizations::of(context);
  // The layout callback runs after build has returned, so it holds a shared pointer that keeps
  // this widget's values and callbacks alive.
  auto self = std::static_pointer_cast<const _ColorSwatches>(shared_from_this());
  auto grid = tk::make<tk::LayoutBuilder>([self, t](tk::BuildContext&, const tk::BoxConstraints& c) -> tk::WidgetRef {
    // The width is known only during layout, which is why the grid is worked out inside the
    // builder.
    const SwatchGrid layout = swatchGrid(c.maxWidth);
    const std::optional<int> selected = selectedSwatch(
        [&] {
          QList<qint64> palette;
          // Starts at 1 to skip the system swatch. Every later entry has to hold a colour, as it
          // is dereferenced without a check.
          for (qsizetype i = 1; i < self->values.size(); ++i) palette.append(*self->values[i]);
          return palette;
        }(),
        self->primaryColor);
    std::vector<tk::WidgetRef> children;
    children.reserve(size_t(self->values.size()) + 1);
    // The key goes on the Positioned, the stack's direct child, because siblings are matched by
    // their own keys when the stack is rebuilt.
    auto place = [&](tk::WidgetRef child, int index, tk::KeyRef key) {
      const QPointF at = swatchOrigin(layout, index);
      auto p = tk::make<tk::Positioned>(std::move(child), std::move(key));
      p->left = at.x();
      p->top = at.y();
      p->width = kSwatchExtent;
      p->height = kSwatchExtent;
      children.push_back(p);
    };
    QHash<qint64, int> seen;
    for (int i = 0; i < int(self->values.size()); ++i) {
      const std::optional<qint64> value = self->values[i];
      // Keyed by the colour and how many times it came before: a swatch keeps its state when
      // others come or go, and a repeated colour has one per copy.
      const int copy = seen[value.value_or(-1)]++;
      // `selected` counts in the same order as `values`, so it compares directly with i. With a
      // repeated colour only its first copy is marked, and with none no swatch is.
      auto swatch = tk::make<_ColorSwatch>(value, self->systemColor, selected == i,
                                           value ? tavik::ColorExtension::hex(QColor::fromRgba(QRgb(*value))) : t.followSystem());
      auto onSelect = self->onSelect;
      swatch->onTap = [onSelect, value] {
        if (onSelect) onSelect(value);
      };
      // The system swatch gets neither callback, and that is what leaves it without a context
      // menu.
      if (value) {
        auto onEdit = self->onEdit, onDelete = self->onDelete;
        const qint64 color = *value;
        swatch->onEdit = [onEdit, color] {
          if (onEdit) onEdit(color);
        };
        swatch->onDelete = [onDelete, color] {
          if (onDelete) onDelete(color);
        };
      }
      place(swatch, i, tk::valueKey(QStringLiteral("%1#%2").arg(value.value_or(-1)).arg(copy)));
    }
    // Takes the cell after the last swatch, which may begin a new row.
    place(tk::make<_AddColorButton>(self->onAdd), int(self->values.size()), tk::valueKey("add"));
    auto stack = tk::make<tk::Stack>(std::move(children));
    stack->clipBehavior = tk::Clip::none;
    // Positioned children give a stack no size, so the height is computed, with one more cell for
    // the add button.
    return tk::make<tk::SizedBox>(c.maxWidth, swatchPanelHeight(layout, int(self->values.size()) + 1), stack);
  });
  const tavik::SurfaceLevel level = tavik::SurfaceContext::raisedSurfaceLevel(context);
  auto panel = tk::make<tavik::Surface>(tk::make<tk::Padding>(tk::EdgeInsets::all(kPadding), grid));
  panel->color = swatchRaisedColor(context);
  panel->shape = tavik::AppShape::all(kRadius);
  // The scope tells the widgets inside which level they sit on; the eyedropper badge reads it to
  // match the panel's colour.
  return tk::make<tavik::SurfaceScope>(level, panel);
}

QColor _ColorSwatch::shown() const { return color ? QColor::fromRgba(QRgb(*color)) : systemColor; }

std::unique_ptr<tk::StateBase> _ColorSwatch::createState() const { return std::make_unique<_ColorSwatchState>(); }

void _ColorSwatchState::initState() {
  // Starts at its end value, so a swatch that is already selected when it appears does not
  // animate.
  _selection = std::make_shared<tk::AnimationController>(*this, _ColorSwatch::kChange, std::nullopt, widget().selected ? 1.0 : 0.0);
}

void _ColorSwatchState::didUpdateWidget(const tk::Widget& old) {
  const bool was = static_cast<const _ColorSwatch&>(old).selected;
  // Rebuilds with the same selection leave a running animation alone.
  if (was == widget().selected) return;
  if (widget().selected)
    _selection->forward();
  else
    _selection->reverse();
}

void _ColorSwatchState::dispose() { _selection.reset(); }

tk::WidgetRef _ColorSwatchState::build(tk::BuildContext& context) {
  const _ColorSwatch& w = widget();
  const QColor color = w.shown();
  // The check mark is white on a dark swatch and black on a light one, to stay legible on any
  // colour.
  const QColor check = tavik::ThemeData::estimateBrightnessForColor(color) == tk::Brightness::dark ? QColor(Qt::white) : QColor(Qt::black);
  // Only this part is rebuilt on each animation tick; the press target and menu around it are not.
  auto look = tk::make<tk::AnimatedBuilder>(_selection, [this, color, check](tk::BuildContext&, const tk::WidgetRef&) -> tk::WidgetRef {
    const double t = _selection->value();
    std::vector<tk::WidgetRef> layers{tk::SizedBox::expand(tk::make<tk::CustomPaint>(std::make_shared<_SwatchPainter>(color, t)))};
    // At 0 the check mark is left out of the tree altogether.
    if (t > 0) {
      // easeOutBack runs past 1 before settling, so the mark briefly grows beyond its size. The
      // painter gets the plain value for the ring.
      const double scale = tk::Curves::easeOutBack->transform(t);
      layers.push_back(tk::make<tk::Center>(
          tk::Transform::scale(scale, tk::make<tavik::GlyphIcon>(checkGlyph(), std::nullopt, _ColorSwatch::kCheck, check))));
    }
    return tk::make<tk::Stack>(std::move(layers));
  });
  std::vector<tk::WidgetRef> parts{tk::Positioned::fill(look)};
  if (!w.color) {
    auto badge = tk::make<tk::Positioned>(tk::make<_EyedropperBadge>());
    badge->right = 0;
    badge->bottom = 0;
    parts.push_back(badge);
  }
  auto stack = tk::make<tk::Stack>(std::move(parts));
  stack->clipBehavior = tk::Clip::none;
  // Decided before the target is built, since the target's semantics depend on whether a menu will
  // wrap it.
  const bool menu = bool(w.onEdit) || bool(w.onDelete);
  tk::WidgetRef target = swatchTarget(stack, w.label, w.selected, w.onTap, menu);
  if (!menu) return target;
  const AppLocalizations t = AppLocalizations::of(context);
  std::vector<tavik::PopupMenuItem> items{
      {.label = t.edit(), .glyph = pencilGlyph(), .onTap = w.onEdit},
      {.label = t.delete_(), .glyph = trashGlyph(), .onTap = w.onDelete, .destructive = true},
  };
  return tk::make<tavik::ContextMenuRegion>(items, target);
}

void _SwatchPainter::paint(tk::Canvas& canvas, QSizeF size) {
  const QPointF center(size.width() / 2, size.height() / 2);
  canvas.drawCircle(center, _ColorSwatch::kDiameter / 2, tk::Paint::ofColor(color));
  // An unselected swatch is the disc alone.
  if (ring <= 0) return;
  QColor edge = color;
  // The ring fades in by scaling the colour's own alpha: at 0.5 an opaque colour gives a
  // half-transparent ring. The cap keeps it from exceeding that alpha.
  edge.setAlphaF(static_cast<float>(color.alphaF() * std::min(ring, 1.0)));
  tk::Paint stroke = tk::Paint::ofColor(edge);
  stroke.style = tk::PaintingStyle::stroke;
  stroke.strokeWidth = _ColorSwatch::kRing;
  // A stroke is centred on its path, so the radius is reduced by half the stroke width to put the
  // outer edge exactly on the edge of the extent.
  canvas.drawCircle(center, _ColorSwatch::kExtent / 2 - _ColorSwatch::kRing / 2, stroke);
}

bool _SwatchPainter::shouldRepaint(const tk::CustomPainter& old) const {
  const auto* o = dynamic_cast<const _SwatchPainter*>(&old);
  // A painter of another type leaves nothing to compare with, so it counts as changed.
  return !o || o->color != color || o->ring != ring;
}

// Two discs, one inside the other: the outer has the panel's colour and reads as a gap cut out of
// the swatch, the inner carries the glyph.
tk::WidgetRef _EyedropperBadge::build(tk::BuildContext& context) const {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  const QColor around = tavik::SurfaceLevelExt::colorOf(tavik::SurfaceScope::of(context), scheme);
  tk::BoxDecoration outer;
  outer.color = around;
  outer.shape = tk::BoxShape::circle;
  tk::BoxDecoration inner;
  inner.color = swatchRaisedColor(context);
  inner.shape = tk::BoxShape::circle;
  auto glyph = tk::make<tk::Center>(tk::make<tavik::GlyphIcon>(ThemeColorGlyphs::eyedropper(), std::nullopt, 12.0, scheme.onSurface));
  // The padding of 2 is the width of that gap, so the inner disc is 4 smaller across than the
  // badge.
  auto ring = tk::make<tk::DecoratedBox>(outer, tk::make<tk::Padding>(tk::EdgeInsets::all(2), tk::make<tk::DecoratedBox>(inner, glyph)));
  return tk::make<tk::SizedBox>(size, size, ring);
}

tk::WidgetRef _AddColorButton::build(tk::BuildContext& context) const {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  tk::BoxDecoration circle;
  circle.color = swatchRaisedColor(context);
  circle.shape = tk::BoxShape::circle;
  auto plus = tk::make<tk::Center>(tk::make<tavik::GlyphIcon>(addGlyph(), std::nullopt, 20.0, scheme.onSurfaceVariant));
  // The visible disc matches the swatches' discs, while swatchTarget widens the pressable area to
  // the full extent.
  auto disc = tk::make<tk::Center>(tk::make<tk::SizedBox>(_ColorSwatch::kDiameter, _ColorSwatch::kDiameter, tk::make<tk::DecoratedBox>(circle, plus)));
  const QString add = AppLocalizations::of(context).add();
  // The button is not selectable and has no menu, hence the two false arguments. The same word
  // serves as tooltip and as semantics label.
  return tk::make<tavik::Tooltip>(add, swatchTarget(disc, add, false, onTap, false));
}

}  // namespace ov
