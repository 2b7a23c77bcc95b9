/*
 * Composes the cards' pictures from a few shared builders: circles, one-line texts, nodes, chips
 * and a badge with a row of chips under it. The hero widgets pick colours, glyphs and texts from
 * the context and their own fields and hand them to these builders; they keep no state, so a
 * change shows when the widget is built anew. The dial's ticks and the broken link are drawn by
 * two custom painters, which compare their fields with the previous painter's to decide on a
 * repaint.
 */
#include "app/features/dashboard/ui/live_status_heroes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/app_runs.h"
#include "app/common/ui/rows/list_item.h"
#include "app/common/ui/scaffold/scaffold_actions.h"
#include "app/features/dashboard/live_status.h"
#include "app/features/dashboard/ui/dashboard_icon_button.h"
#include "app/features/dashboard/ui/live_status_glyphs.h"
#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/progress/activity_indicator.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

namespace {

using tavik::AppTextStyle;
namespace ramp = tavik::AppTextStyleExt;
using tavik::ColorSchemeExtension::onSuccess;
using tavik::ColorSchemeExtension::onSuccessContainer;
using tavik::ColorSchemeExtension::onWarning;
using tavik::ColorSchemeExtension::success;
using tavik::ColorSchemeExtension::warning;

// 20 px wider than the circle, so a label has 10 px more on either side before it is cut.
constexpr double kHeroNodeWidth = 64;
constexpr double kHeroNodeCircle = 44;
constexpr double kHeroLabelRoom = 22;  // the label and the space above it, under a node's circle

// Works on its own copy of the style. `tabular` can only switch tabular figures on; false leaves
// the style's own setting.
tk::TextStyle heroStyled(tk::TextStyle s, QColor color, bool tabular = false) {
  s.color = color;
  if (tabular) s.tabularFigures = true;
  return s;
}

// The size is fixed, and the Center lets the child keep its own size instead of being stretched to
// the circle.
tk::WidgetRef heroCircle(double size, QColor fill, tk::WidgetRef child) {
  tk::BoxDecoration d;
  d.color = fill;
  d.shape = tk::BoxShape::circle;
  return tk::make<tk::SizedBox>(size, size, tk::make<tk::DecoratedBox>(d, tk::make<tk::Center>(std::move(child))));
}

// Takes no more height than its children need, so that a Center around it can centre the whole
// group.
tk::WidgetRef heroColumn(std::vector<tk::WidgetRef> children) {
  auto c = tk::make<tk::Column>(std::move(children));
  c->mainAxisSize = tk::MainAxisSize::min;
  return c;
}

// Returns the Row itself rather than a WidgetRef, because _CoreHero still sets its cross axis
// alignment.
std::shared_ptr<tk::Row> heroRow(std::vector<tk::WidgetRef> children, double spacing) {
  auto r = tk::make<tk::Row>(std::move(children));
  r->mainAxisSize = tk::MainAxisSize::min;
  r->spacing = spacing;
  return r;
}

// Long text ends in an ellipsis instead of wrapping, which keeps the heights of nodes and chips
// steady. The concrete type lets heroNode set the alignment afterwards.
std::shared_ptr<tk::Text> heroLine(const QString& text, tk::TextStyle style) {
  auto t = tk::make<tk::Text>(text, std::move(style));
  t->maxLines = 1;
  t->overflow = tk::TextOverflow::ellipsis;
  return t;
}

struct HeroNodeLook {
  QColor background, glyph, label;
  bool emphasized = false;
};

// The width is fixed and the height follows the content: the circle of 44, a gap of 6 and the
// label. The gap and the label together are what kHeroLabelRoom stands for, so change them
// together.
tk::WidgetRef heroNode(tk::BuildContext& context, const Glyph& glyph, const QString& label, const HeroNodeLook& look) {
  auto text = heroLine(label, heroStyled(ramp::of(AppTextStyle::caption1, context, look.emphasized), look.label));
  text->textAlign = tk::TextAlign::center;
  return tk::make<tk::SizedBox>(kHeroNodeWidth, std::nullopt,
                                heroColumn({heroCircle(kHeroNodeCircle, look.background, tk::make<tavik::GlyphIcon>(glyph, 1.0, 22.0, look.glyph)),
                                        tk::make<tk::SizedBox>(std::nullopt, 6.0), text}));
}

// A stadium on the card's surface colour.
tk::WidgetRef heroChip(tk::BuildContext& context, const QString& text, QColor color, bool emphasized) {
  // The fill comes from the surrounding SurfaceScope, so the chip follows the surface level it is
  // placed on.
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  tk::BoxDecoration d;
  d.color = tavik::SurfaceLevelExt::colorOf(tavik::SurfaceScope::of(context), scheme);
  // Far more than half the chip's height, so the ends stay round at any text size.
  d.borderRadius = tk::BorderRadius::circular(1000);
  return tk::make<tk::DecoratedBox>(
      d, tk::make<tk::Padding>(tk::EdgeInsets::symmetric(10, 3), heroLine(text, heroStyled(ramp::of(AppTextStyle::footnote, context, emphasized), color, true))));
}

// Wraps every chip in a Flexible: chips that are too wide together shrink to the row's width and
// their texts end in an ellipsis, rather than running over the edge.
tk::WidgetRef badgeHero(tk::BuildContext&, QColor badge, const Glyph& glyph, QColor glyphColor, std::vector<tk::WidgetRef> chips) {
  std::vector<tk::WidgetRef> flexible;
  for (tk::WidgetRef& chip : chips) flexible.push_back(tk::make<tk::Flexible>(std::move(chip)));
  return tk::make<tk::Center>(tk::make<tk::Padding>(
      tk::EdgeInsets::symmetric(16, 0),
      heroColumn({heroCircle(60, badge, tk::make<tavik::GlyphIcon>(glyph, 1.0, 28.0, glyphColor)), tk::make<tk::SizedBox>(std::nullopt, 14.0),
              heroRow(std::move(flexible), 8)})));
}

}  // namespace

std::optional<QString> consentMoreChip(const QStringList& modules) {
  // Two names give none, three give "+1", five give "+3". The 2 subtracted below must match the
  // number of names _ConsentHero shows.
  if (modules.size() < 3) return std::nullopt;
  return QStringLiteral("+") + QString::number(modules.size() - 2);
}

tk::WidgetRef _CoreHero::build(tk::BuildContext& context) const {
  const tavik::ColorScheme s = tavik::BuildContextExtension::colorScheme(context);
  const AppLocalizations& t = AppLocalizations::of(context);
  const QColor surface = tavik::SurfaceLevelExt::colorOf(tavik::SurfaceScope::of(context), s);
  tk::WidgetRef link;
  // The neutral look of the app node; the connecting and disconnected cases replace its label
  // colour alone.
  HeroNodeLook app{surface, s.onSurfaceVariant, s.onSurfaceVariant};
  HeroNodeLook core;
  // Every case has to set both `link` and `core`, which are still empty here and are used after
  // the switch. The links are all 32 wide, so the nodes keep their places when the status changes.
  switch (status) {
    case CoreStatus::connecting:
      link = tk::make<tk::SizedBox>(32.0, 16.0, tk::make<tk::Center>(tk::make<tavik::ActivityIndicator>(16.0)));
      app.label = s.onPrimaryContainer;
      core = {surface, s.primary, s.onPrimaryContainer, false};
      break;
    case CoreStatus::connected: {
      tk::BoxDecoration bar;
      bar.color = success(s);
      link = tk::make<tk::SizedBox>(32.0, 2.0, tk::make<tk::DecoratedBox>(bar));
      core = {success(s), onSuccess(s), success(s), true};
      break;
    }
    case CoreStatus::disconnected:
      link = tk::make<tk::CustomPaint>(std::make_shared<_DashPainter>(s.error), nullptr, QSizeF(32, 2));
      app.label = s.onErrorContainer;
      core = {s.error, s.onError, s.error, true};
      break;
  }
  // The link runs between the circles, above the labels' room.
  auto lifted = tk::make<tk::Padding>(tk::EdgeInsets::only(0, 0, 0, kHeroLabelRoom), link);
  auto r = heroRow({heroNode(context, liveDevicesGlyph(), t.app(), app), lifted, heroNode(context, liveCoreChipGlyph(), t.core(), core)}, 0);
  // Centring together with the bottom padding puts the link level with the circles. With a label
  // 16 high a node is 66 high and its middle at 33; the 2 px link with its 22 of padding is 24
  // high, starts at 21 and so has its middle at 22, that of the 44 px circle.
  r->crossAxisAlignment = tk::CrossAxisAlignment::center;
  return tk::make<tk::Center>(r);
}

tk::WidgetRef _DownloadHero::build(tk::BuildContext& context) const {
  const tavik::ColorScheme s = tavik::BuildContextExtension::colorScheme(context);
  auto dial = std::make_shared<_TicksPainter>(downloadFraction(download), s.primary, s.primary);
  // The unlit ticks are the lit colour at 22 % opacity.
  dial->dim.setAlphaF(0.22);
  // Tabular figures keep the text from shifting sideways as the digits change.
  auto middle = heroColumn({heroLine(downloadFigure(download), heroStyled(ramp::of(AppTextStyle::title1, context, true), s.onPrimaryContainer, true)),
                        heroLine(download.tag, heroStyled(ramp::of(AppTextStyle::caption1, context), s.onPrimaryContainer))});
  return tk::make<tk::Center>(tk::make<tk::CustomPaint>(dial, tk::make<tk::Center>(middle), QSizeF(132, 132)));
}

tk::WidgetRef _ReadyHero::build(tk::BuildContext& context) const {
  const tavik::ColorScheme s = tavik::BuildContextExtension::colorScheme(context);
  const AppLocalizations& t = AppLocalizations::of(context);
  QString version = tag;
  // Drops a single leading lower-case "v": "v1.4.0" is shown as "1.4.0", and a tag without it
  // stays as it is.
  if (version.startsWith(QLatin1Char('v'))) version.remove(0, 1);
  auto badge = badgeHero(context, success(s), liveCheckGlyph(), onSuccess(s),
                         {heroChip(context, appRuns().packageInfo().version, s.onSurfaceVariant, false),
                          tk::make<tavik::GlyphIcon>(forwardChevronGlyph(), std::nullopt, 16.0, onSuccessContainer(s)),
                          heroChip(context, version, success(s), true)});
  auto close = tk::make<DashboardIconButton>(crossGlyph(), t.cancel(), onDiscard);
  auto corner = tk::make<tk::Positioned>(close);
  corner->top = 8;
  corner->right = 8;
  // The cross comes after the badge so that it lies on top of it; the expanding fit gives the
  // stack the whole area, which the corner offsets are measured from.
  auto stack = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{tk::Positioned::fill(badge), corner});
  stack->fit = tk::StackFit::expand;
  return stack;
}

tk::WidgetRef _ConsentHero::build(tk::BuildContext& context) const {
  const tavik::ColorScheme s = tavik::BuildContextExtension::colorScheme(context);
  std::vector<tk::WidgetRef> chips;
  // mid() returns what there is when the list holds fewer than two names, so an empty list gives a
  // badge without chips.
  for (const QString& name : modules.mid(0, 2)) chips.push_back(heroChip(context, name, s.onSurfaceVariant, false));
  if (auto more = consentMoreChip(modules)) chips.push_back(heroChip(context, *more, s.onSurfaceVariant, false));
  return badgeHero(context, warning(s), livePuzzleGlyph(), onWarning(s), std::move(chips));
}

void _TicksPainter::paint(tk::Canvas& canvas, QSizeF size) {
  const QPointF c(size.width() / 2, size.height() / 2);
  // In the 132 px dial the ticks start at radius 62 and run inwards, to 49 for the long ones and
  // 54 for the others. The inset of 4 leaves room for the round caps, which reach 1.2 beyond the
  // ends.
  const double outer = std::min(size.width(), size.height()) / 2 - 4;
  // A value of 0.42 gives 25.2, so ticks 0 to 24 are lit; values outside 0 to 1 count as the
  // nearer end.
  const int lit = int(std::lround(std::clamp(value, 0.0, 1.0) * 60));
  for (int i = 0; i < 60; ++i) {
    const double length = i % 5 == 0 ? 13 : 8;
    const double a = 2 * std::numbers::pi * i / 60;  // clockwise from twelve o'clock
    // y grows downwards, hence the minus: tick 0 points to (0, -1), straight up, and tick 15 to
    // (1, 0), three o'clock.
    const QPointF dir(std::sin(a), -std::cos(a));
    tk::Paint p = tk::Paint::ofColor(i < lit ? color : dim);
    p.style = tk::PaintingStyle::stroke;
    p.strokeWidth = 2.4;
    p.strokeCap = Qt::RoundCap;
    canvas.drawLine(c + dir * outer, c + dir * (outer - length), p);
  }
}

bool _TicksPainter::shouldRepaint(const tk::CustomPainter& old) const {
  // A previous painter of another type has nothing to compare with and always causes a repaint.
  const auto* o = dynamic_cast<const _TicksPainter*>(&old);
  return !o || o->value != value || o->color != color || o->dim != dim;
}

void _DashPainter::paint(tk::Canvas& canvas, QSizeF size) {
  tk::Paint p = tk::Paint::ofColor(color);
  p.style = tk::PaintingStyle::stroke;
  p.strokeWidth = size.height();
  p.strokeCap = Qt::RoundCap;
  const double y = size.height() / 2;
  // At a width of 32 the dashes start at 2, 10, 18 and 26. The round caps add half the line's
  // height at both ends, so at a height of 2 a dash looks 4 long with gaps of 4.
  for (double x = 2; x < size.width(); x += 8) canvas.drawLine(QPointF(x, y), QPointF(x + 2, y), p);
}

bool _DashPainter::shouldRepaint(const tk::CustomPainter& old) const {
  const auto* o = dynamic_cast<const _DashPainter*>(&old);
  return !o || o->color != color;
}

}  // namespace ov
