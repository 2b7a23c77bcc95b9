/*
 * Builds an alert's widget tree and holds two render objects for it: one paints glass behind the
 * alert's surface, the other lays the actions out as a row or a stack. AlertDialog::build gathers
 * title, body and action bar in a column, and frame() wraps that in the surface, the optional
 * glass and the press effect. The glass and the press effect both find the surface by searching
 * the laid-out render tree, so neither is told the padding or centring. Colours are chosen during
 * build, and the action fill picked there goes down to both the form fields and the actions.
 */
#include "app/tavik_ui/dialogs/alert_dialog.h"

#include "app/tavik_ui/fields/input_decoration.h"
#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/spring/elastic_press.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/semantics.h"
#include "toolkit/widgets/text.h"

#include <algorithm>

namespace tavik {

namespace {

// Scales the alpha the colour already has instead of replacing it: alpha 0.5 with a = 0.4 ends at
// 0.2.
QColor withAlpha(QColor c, double a) {
  c.setAlphaF(float(c.alphaF() * a));
  return c;
}

// The frame: clear of the keyboard and the window edges, centred, at least 280 wide, on the
// alert's rounded surface, which takes every press so none reaches the barrier; with glass the
// surface is clear and the glass lies right under it.
tk::WidgetRef frame(tk::BuildContext& context, QColor fill, bool glass, tk::WidgetRef child) {
  const tk::EdgeInsets insets = tk::MediaQuery::viewInsetsOf(context);
  // The margins add to the insets: a keyboard 300 high gives a bottom padding of 324, and the
  // alert is centred in what remains.
  const tk::EdgeInsets padding{insets.left + 40, insets.top + 24, insets.right + 40, insets.bottom + 24};
  auto surface = tk::make<Surface>(child);
  surface->color = fill;
  surface->shape = AppShape::all(AlertDialog::kRadius);
  surface->absorbsHits = true;
  tk::WidgetRef surfaced = surface;
  if (glass) {
    const ColorScheme scheme = BuildContextExtension::colorScheme(context);
    const bool dark = scheme.brightness == tk::Brightness::dark;
    const LiquidGlassRim rim = dark ? LiquidGlassRim{0.75, 0.1, 0.03, 0.22} : LiquidGlassRim{0.35, 0.22, 0.12, 0.16};
    // The glass must be an ancestor of the surface: it searches its own subtree for the rectangle
    // to paint and paints before its child.
    surfaced = tk::make<_AlertGlass>(LiquidGlassStyle::alert(scheme), rim, menuShadows(scheme), surface);
  }
  auto min = tk::make<tk::ConstrainedBox>(tk::BoxConstraints(AlertDialog::kMinWidth, tk::kInfinity, 0, tk::kInfinity), surfaced);
  // The press follows the alert's surface, not the padded frame around it.
  auto press = tk::make<ElasticPress>(tk::make<tk::Padding>(padding, tk::make<tk::Center>(min)));
  press->swellExtent = 4;
  press->pullLimit = 3;
  // Runs against the laid-out box, so the rectangle follows the alert when its size or the insets
  // change.
  press->bounds = [](const tk::RenderBox& box) { return _surfaceRectIn(box); };
  return press;
}

}  // namespace

tk::WidgetRef AlertDialog::build(tk::BuildContext& context) const {
  const ColorScheme scheme = BuildContextExtension::colorScheme(context);
  const bool dark = scheme.brightness == tk::Brightness::dark;
  // On glass the actions take the glass fill and the surface is clear; else it is one level up.
  const bool glass = LiquidGlassScope::of(context);
  // Without glass this stays empty, and each action then falls back to the raised surface colour
  // of its own context.
  const std::optional<QColor> actionFill = glass ? std::optional(glassFillOf(scheme)) : std::nullopt;
  const QColor frameFill =
      glass ? QColor(Qt::transparent) : SurfaceLevelExt::colorOf(dark ? SurfaceLevel::block : SurfaceLevel::card, scheme);

  std::vector<tk::WidgetRef> column;
  auto titleText = tk::make<tk::Text>(title);
  if (isForm) titleText->textAlign = tk::TextAlign::center;
  auto titleStyle = tk::make<tk::DefaultTextStyle>(AppTextStyleExt::of(isForm ? AppTextStyle::body : AppTextStyle::headline, context),
                                                   titleText);
  // The title is the dialog's heading, a node of its own: the content's texts do not run into it.
  tk::SemanticsProperties heading;
  heading.isHeader = true;
  auto titleNode = tk::make<tk::Semantics>(heading, titleStyle);
  titleNode->container = true;
  column.push_back(tk::make<tk::Padding>(tk::EdgeInsets{30, 21, 30, 0}, titleNode));

  const double h = isForm ? 16 : 30, t = isForm ? 16 : 6;
  const tk::EdgeInsets padding = contentPadding.value_or(tk::EdgeInsets{h, t, h, 20});
  // Body and side padding add up to 348 by default: 288 + 2 * 30 for a plain alert, 316 + 2 * 16
  // for a form. With a caller's padding the body is 300 and the total follows from that padding.
  const double bodyWidth = contentPadding ? 300 : 348 - 2 * h;
  tk::TextStyle bodyStyle = AppTextStyleExt::of(AppTextStyle::subheadline, context);
  bodyStyle.color = withAlpha(scheme.onSurfaceVariant, dark ? 1.0 : 0.85);
  tk::WidgetRef body = content;
  if (isForm) {
    // The fields of a form alert: filled, fully rounded, on the actions' fill.
    auto filled = tk::make<FilledInputTheme>(content);
    filled->borderRadius = tk::BorderRadius::circular(kFormFieldRadius);
    filled->contentPadding = tk::EdgeInsets::symmetric(10, 12);
    filled->fillColor = actionFill;
    body = filled;
  }
  auto scroll = tk::make<tk::SingleChildScrollView>(body);
  // As tall as the content, scrolling only past the room the window leaves.
  scroll->shrinkWrap = true;
  auto box = tk::make<tk::SizedBox>(bodyWidth, std::nullopt, scroll);
  // Only the body is flexible, so when height runs short it shrinks and scrolls while the title
  // and the actions keep theirs.
  column.push_back(tk::make<tk::Flexible>(tk::make<tk::Padding>(padding, tk::make<tk::DefaultTextStyle>(bodyStyle, box))));

  if (!actions.empty()) {
    auto bar = tk::make<tk::Align>(tk::AlignmentDirectional::centerEnd(), tk::make<AlertActions>(actions, actionFill, destructive));
    column.push_back(tk::make<tk::Padding>(tk::EdgeInsets{16, 0, 16, 16}, bar));
  }
  auto col = tk::make<tk::Column>(std::move(column));
  col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  col->mainAxisSize = tk::MainAxisSize::min;
  // Readers are told a dialog opened, named by its title.
  tk::SemanticsProperties dialog;
  dialog.isDialog = true;
  dialog.label = title;
  // IntrinsicWidth takes the width from the column's widest child, and the column's stretch then
  // brings the title and the action bar to that same width.
  auto node = tk::make<tk::Semantics>(dialog, frame(context, frameFill, glass, tk::make<tk::IntrinsicWidth>(col)));
  node->container = true;
  return node;
}

// Tests a node before its children, so the alert's surface wins over any similar shape nested in
// its content. The colour only has to be set, not opaque, which lets a clear surface on glass
// match too.
const tk::RenderBox* _surfaceIn(const tk::RenderObject& o) {
  if (auto* box = dynamic_cast<const tk::RenderDecoratedBox*>(&o);
      box && box->decoration().color && box->decoration().shape == tk::BoxShape::superellipse)
    return box;
  const tk::RenderBox* found = nullptr;
  o.visitChildren([&](tk::RenderObject& child) {
    // The visit itself does not stop at a match; this check makes the remaining siblings cheap and
    // keeps the first result.
    if (!found) found = _surfaceIn(child);
  });
  return found;
}

QRectF _surfaceRectIn(const tk::RenderBox& box) {
  const tk::RenderBox* surface = _surfaceIn(box);
  if (!surface) return QRectF(QPointF(), box.size());
  // The transform takes in every offset between the two boxes, such as padding and centring. Both
  // must be laid out by now, since sizes are read.
  return surface->getTransformTo(&box).mapRect(QRectF(QPointF(), surface->size()));
}

void _RenderAlertGlass::setStyle(const LiquidGlassStyle& s) {
  // updateRenderObject calls all three setters on each widget update, so an equal value returns
  // early and costs no repaint.
  if (s == _style) return;
  _style = s;
  markNeedsPaint();
}

void _RenderAlertGlass::setRim(const LiquidGlassRim& r) {
  if (r == _rim) return;
  _rim = r;
  markNeedsPaint();
}

void _RenderAlertGlass::setShadows(const std::vector<tk::BoxShadow>& s) {
  if (s == _shadows) return;
  _shadows = s;
  markNeedsPaint();
}

void _RenderAlertGlass::paint(tk::PaintingContext& context, QPointF offset) {
  // _surfaceIn is asked first because _surfaceRectIn falls back to the whole box when there is no
  // surface, which would spread glass over all of it. The offset moves the local rectangle into
  // the context's coordinates.
  const QRectF at = _surfaceIn(*this) ? _surfaceRectIn(*this).translated(offset) : QRectF();
  if (at.isEmpty()) {
    _pane.clear();
  } else {
    GlassPaneOptions o;
    o.shadows = _shadows;
    o.hold = at.adjusted(-7, -7, 7, 7);
    o.steadyFrost = true;
    o.rim = _rim;
    _pane.paint(context, at, LiquidGlassCorners::circular(AlertDialog::kRadius), _style, o);
    _rim.paintLine(context.canvas(), at, AlertDialog::kRadius);
  }
  // Painted last so that the surface and its content lie over the pane and the rim's line; it runs
  // even when there is no glass to draw.
  tk::RenderProxyBox::paint(context, offset);
}

std::unique_ptr<tk::RenderObject> _AlertGlass::createRenderObject(tk::BuildContext& context) const {
  return tk::createConfigured<_RenderAlertGlass>(*this, context);
}

void _AlertGlass::updateRenderObject(tk::BuildContext&, tk::RenderObject& ro) const {
  auto& r = static_cast<_RenderAlertGlass&>(ro);
  r.setStyle(style);
  r.setRim(rim);
  r.setShadows(shadows);
}

tk::WidgetRef AlertActions::build(tk::BuildContext&) const {
  std::vector<tk::WidgetRef> children;
  // The guard keeps 0 - 1 from wrapping around in size_t. At most one action gets a flag, never
  // both: of three with destructive set, the first two are plain and the third is destructive.
  const size_t last = actions.empty() ? 0 : actions.size() - 1;
  for (size_t i = 0; i < actions.size(); ++i)
    children.push_back(tk::make<_AlertAction>(i == last && !destructive, i == last && destructive, fill, actions[i]));
  return tk::make<_AlertActions>(std::move(children));
}

// Leaves the caller's button untouched and restyles it through an inherited ButtonTheme, built on
// the one already in force here.
tk::WidgetRef _AlertAction::build(tk::BuildContext& context) const {
  const ColorScheme scheme = BuildContextExtension::colorScheme(context);
  const bool dark = scheme.brightness == tk::Brightness::dark;
  const QColor base = fill.value_or(SurfaceLevelExt::colorOf(SurfaceContext::raisedSurfaceLevel(context), scheme));
  const QColor text = primary ? scheme.onPrimary : destructive ? ColorSchemeExtension::destructive(scheme) : scheme.onSurface;
  // Only the primary action has a fill of its own; the destructive one differs from a plain one by
  // its text colour alone.
  const QColor own = primary ? scheme.primary : base;
  // How much of the fill's alpha remains while pressed: 0.4 in light mode, 0.5 for a dark primary.
  // The 1.0 leaves other dark actions unchanged.
  const double factor = dark ? (primary ? 0.5 : 1.0) : 0.4;
  const QColor disabledText = withAlpha(scheme.onSurface, 0.38);

  ButtonStyle style;
  // The resolvers capture by value, since they can be called after build has returned and its
  // locals are gone.
  style.foregroundColor = ButtonStateColor::resolveWith([=](const tk::WidgetStates& s) -> std::optional<QColor> {
    return s.contains(tk::WidgetState::disabled) ? disabledText : text;
  });
  style.backgroundColor = ButtonStateColor::resolveWith([=](const tk::WidgetStates& s) -> std::optional<QColor> {
    // Disabled is tested first, so a disabled primary action loses its primary fill and looks like
    // the plain ones.
    if (s.contains(tk::WidgetState::disabled)) return base;
    if (s.contains(tk::WidgetState::pressed)) return withAlpha(own, factor);
    return own;
  });
  style.overlayColor = ButtonStateColor::resolveWith([=](const tk::WidgetStates& s) -> std::optional<QColor> {
    // The order decides when states combine: a focused button keeps its tint while pressed, and a
    // press hides the hover tint because the background already shows it.
    if (s.contains(tk::WidgetState::focused)) return withAlpha(text, 0.1);
    if (s.contains(tk::WidgetState::pressed)) return QColor(0, 0, 0, 0);
    if (s.contains(tk::WidgetState::hovered)) return withAlpha(text, 0.08);
    return std::nullopt;
  });
  tk::TextStyle label = AppTextStyleExt::of(AppTextStyle::body, context, primary);
  if (!primary) label.fontWeight = 500;
  style.textStyle = label;
  style.padding = tk::EdgeInsetsGeometry(tk::EdgeInsets{16, 0, 16, 0});
  style.minimumSize = QSizeF(0, 48);
  style.visualDensity = VisualDensity{};
  style.tapTargetSize = TapTargetSize::shrinkWrap;
  style.pressLook = PressLook::none;
  style.ringStandsOff = primary;
  return tk::make<ButtonTheme>(ButtonTheme::of(context).copyWith(std::nullopt, std::nullopt, style), child);
}

// ---- actions layout

void _RenderAlertActions::setTextDirection(tk::TextDirection d) {
  if (d == _direction) return;
  // The direction only decides which side each action of a row takes; a stack ignores it, but
  // layout runs again either way.
  _direction = d;
  markNeedsLayout();
}

bool _RenderAlertActions::_sideBySide(double width) {
  if (_children.size() != 2) return false;
  // An alert 348 wide leaves 316 here after the bar's padding, so each half is 154: labels needing
  // 120 and 154 share a row, 120 and 155 are stacked. The widths compared are the unwrapped ones.
  const double half = (width - kGap) / 2;
  return std::all_of(_children.begin(), _children.end(),
                     [&](tk::RenderBox* c) { return c->getMaxIntrinsicWidth(tk::kInfinity) <= half; });
}

// Serves both real and dry layout so that the two follow the same rules. With `place` false it
// only asks the children for sizes and leaves their layout and offsets alone.
QSizeF _RenderAlertActions::layOut(const tk::BoxConstraints& c, bool place) {
  double W = c.maxWidth;
  // With unbounded width the widest child sets W. That child cannot fit into (W - 8) / 2, so this
  // case always ends in a stack.
  if (!std::isfinite(W)) {
    W = 0;
    for (tk::RenderBox* child : _children) W = std::max(W, child->getMaxIntrinsicWidth(tk::kInfinity));
  }
  const bool side = _sideBySide(W);
  const double w = side ? (W - kGap) / 2 : W;
  const tk::BoxConstraints childConstraints(w, w, 0, tk::kInfinity);
  std::vector<QSizeF> sizes;
  for (tk::RenderBox* child : _children) {
    if (place) {
      child->layoutBox(childConstraints, true);
      sizes.push_back(child->size());
    } else {
      sizes.push_back(child->getDryLayout(childConstraints));
    }
  }
  double H = 0;
  if (!sizes.empty()) {
    if (side) H = std::max(sizes[0].height(), sizes[1].height());
    else {
      for (const QSizeF& s : sizes) H += s.height();
      // Three stacked actions of 48 come to 144 + 2 * 8 = 160. The empty check above keeps size()
      // - 1 from wrapping.
      H += kGap * double(sizes.size() - 1);
    }
  }
  if (place) {
    // The last ones first, the first action last: stacked, it is the bottom one.
    std::vector<size_t> order;
    // Four actions run 1, 2, 3, 0 from top to bottom, so the last one sits right above the first.
    for (size_t i = 1; i < _children.size(); ++i) order.push_back(i);
    if (!_children.empty()) order.push_back(0);
    double y = 0;
    for (size_t i : order) {
      auto* pd = _children[i]->parentDataAs<tk::BoxParentData>();
      if (side) {
        // Left to right puts action 0 on the left and action 1 on the right; right to left swaps
        // them. A shorter action is centred: 48 beside 64 starts 8 down.
        const bool onLeft = (i == 0) == (_direction == tk::TextDirection::ltr);
        pd->offset = QPointF(onLeft ? 0 : W - sizes[i].width(), (H - sizes[i].height()) / 2);
      } else {
        pd->offset = QPointF(0, y);
        y += sizes[i].height() + kGap;
      }
    }
  }
  return c.constrain(QSizeF(W, H));
}

void _RenderAlertActions::performLayout() { setSize(layOut(boxConstraints(), true)); }

QSizeF _RenderAlertActions::computeDryLayout(const tk::BoxConstraints& c) { return layOut(c, false); }

// Makes the same row or stack choice as layOut for a finite width: a row is as high as its tallest
// action, a stack sums them plus the gaps.
double _RenderAlertActions::intrinsicHeight(double w, bool max) {
  const bool side = _sideBySide(w);
  const double cw = side ? (w - kGap) / 2 : w;
  double H = 0;
  for (tk::RenderBox* c : _children) {
    const double h = max ? c->getMaxIntrinsicHeight(cw) : c->getMinIntrinsicHeight(cw);
    H = side ? std::max(H, h) : H + h;
  }
  if (!side && !_children.empty()) H += kGap * double(_children.size() - 1);
  return H;
}

double _RenderAlertActions::computeMinIntrinsicHeight(double w) { return intrinsicHeight(w, false); }
double _RenderAlertActions::computeMaxIntrinsicHeight(double w) { return intrinsicHeight(w, true); }

double _RenderAlertActions::computeMinIntrinsicWidth(double h) {
  double W = 0;
  for (tk::RenderBox* c : _children) W = std::max(W, c->getMinIntrinsicWidth(h));
  return W;
}

// Reports the widest action, not the sum: 100 and 120 give 120. A row therefore appears only when
// something else, such as the body, makes the alert wide enough.
double _RenderAlertActions::computeMaxIntrinsicWidth(double h) {
  double W = 0;
  for (tk::RenderBox* c : _children) W = std::max(W, c->getMaxIntrinsicWidth(h));
  return W;
}

std::unique_ptr<tk::RenderObject> _AlertActions::createRenderObject(tk::BuildContext& context) const {
  return tk::createConfigured<_RenderAlertActions>(*this, context);
}

void _AlertActions::updateRenderObject(tk::BuildContext& context, tk::RenderObject& r) const {
  // Reads left to right when no Directionality surrounds the actions.
  static_cast<_RenderAlertActions&>(r).setTextDirection(tk::Directionality::maybeOf(context).value_or(tk::TextDirection::ltr));
}

}  // namespace tavik
