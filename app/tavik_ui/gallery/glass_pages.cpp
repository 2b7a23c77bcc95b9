/*
 * Lays glass and goo panes over a striped backdrop so that bending, frosting and merging can be
 * seen. Each page is a stack with the backdrop at the bottom and panes placed at fixed coordinates
 * above it. The stack sits in a LiquidGlassHost inside a LiquidGlassScope, and one flag given to
 * both chooses between captured glass and the plain frost fallback. Colours and styles are read
 * from the theme inside a Builder, so they are looked up anew with each build.
 */
#include "pages.h"

#include "app/tavik_ui/glass/glass_pane.h"
#include "app/tavik_ui/goo/goo_surface.h"
#include "app/tavik_ui/spring/elastic_press.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/text.h"

namespace tavik::gallery {

namespace {

using tk::WidgetRef;

// Coloured stripes and words for the glass to bend and frost.
WidgetRef backdrop() {
  // Six colours for twelve rows, so row 7 starts again with the first. Twelve rows of 36 come to
  // 432, and the lowest pane placed on these pages ends at 380, so the stripes reach below them
  // all.
  const QColor colors[] = {QColor(0xE5, 0x39, 0x35), QColor(0xFB, 0x8C, 0x00), QColor(0xFD, 0xD8, 0x35),
                           QColor(0x43, 0xA0, 0x47), QColor(0x1E, 0x88, 0xE5), QColor(0x8E, 0x24, 0xAA)};
  std::vector<WidgetRef> stripes;
  for (int i = 0; i < 12; ++i) {
    auto text = tk::make<tk::Text>(QStringLiteral("Glass shows what lies behind it — row %1").arg(i + 1));
    // The infinite width asks for as much as the parent allows, so the stripes run the full width
    // of the stack.
    stripes.push_back(tk::make<tk::SizedBox>(tk::kInfinity, 36.0,
                                             tk::ColoredBox(colors[i % 6], tk::make<tk::Padding>(tk::EdgeInsets{12, 8, 12, 8}, text))));
  }
  return tk::make<tk::Column>(stripes);
}

WidgetRef row(std::vector<WidgetRef> children) {
  auto r = tk::make<tk::Row>(std::move(children));
  r->spacing = 2;
  r->mainAxisSize = tk::MainAxisSize::min;
  return r;
}

WidgetRef column(std::vector<WidgetRef> children) {
  auto c = tk::make<tk::Column>(std::move(children));
  c->spacing = 6;
  c->mainAxisSize = tk::MainAxisSize::min;
  c->crossAxisAlignment = tk::CrossAxisAlignment::start;
  return c;
}

// Fixes all four values, so a pane gets exactly this size whatever its child would prefer, and the
// pages can be compared pane by pane.
WidgetRef at(double left, double top, double width, double height, WidgetRef child) {
  auto p = tk::make<tk::Positioned>(std::move(child));
  p->left = left;
  p->top = top;
  p->width = width;
  p->height = height;
  return p;
}

// Without a radius the glass keeps the corner shape it has by default; only a given value replaces
// it.
WidgetRef pane(LiquidGlassStyle style, const QString& name, std::optional<double> radius = std::nullopt) {
  auto glass = tk::make<LiquidGlass>(std::move(style), tk::make<tk::Center>(tk::make<tk::Text>(name)));
  if (radius) glass->borderRadius = tk::BorderRadius::circular(*radius);
  return glass;
}

// Every preset over the backdrop, captured by a host (or drawn as plain frost without one).
WidgetRef presets(bool hosted) {
  // The same tree serves both pages, so any difference seen between them comes from the flag and
  // not from the layout.
  return tk::make<tk::Builder>([hosted](tk::BuildContext& context) -> WidgetRef {
    const ColorScheme& scheme = BuildContextExtension::colorScheme(context);
    // Built by hand and not through pane because it needs shadows as well as a radius.
    auto menu = tk::make<LiquidGlass>(LiquidGlassStyle::menu(scheme), tk::make<tk::Center>(tk::make<tk::Text>(QStringLiteral("menu"))));
    menu->borderRadius = tk::BorderRadius::circular(18);
    menu->shadows = menuShadows(scheme);
    auto stack = tk::make<tk::Stack>(std::vector<WidgetRef>{
        tk::Positioned::fill(backdrop()),
        at(24, 24, 180, 56, pane(LiquidGlassStyle::regular(scheme), QStringLiteral("regular"))),
        at(224, 24, 180, 56, pane(LiquidGlassStyle::pill(scheme), QStringLiteral("pill"))),
        at(24, 110, 200, 120, menu),
        at(250, 110, 160, 44, pane(LiquidGlassStyle::tinted(scheme, scheme.primary), QStringLiteral("tinted"))),
        at(250, 170, 160, 60, pane(LiquidGlassStyle::banner(scheme), QStringLiteral("banner"), 16)),
        at(24, 260, 120, 120, pane(LiquidGlassStyle::lens(scheme), QStringLiteral("lens"))),
        at(170, 260, 240, 100, pane(LiquidGlassStyle::alert(scheme), QStringLiteral("alert"), 24)),
    });
    // Scope and host take the same flag; the pages rely on the two agreeing, so neither should be
    // changed alone.
    return tk::make<LiquidGlassScope>(hosted, LiquidGlassQuality::ultra, tk::make<LiquidGlassHost>(hosted, stack));
  });
}

// Goo panes in rows, as a plain fill and as one glass shape over the backdrop.
WidgetRef gooSurfaces() {
  return tk::make<tk::Builder>([](tk::BuildContext& context) -> WidgetRef {
    const ColorScheme& scheme = BuildContextExtension::colorScheme(context);
    // An empty glass style gives the plain fill, and a style gives the glass shape. The panes
    // inside are the same either way, so the two bars differ only in how their surface is painted.
    auto bar = [&](std::optional<LiquidGlassStyle> glass, QColor fill) {
      std::vector<WidgetRef> panes;
      // Elastic, as the kit's buttons are: a pressed pane swells and reaches for its neighbours.
      for (const char* name : {"one", "two", "three"}) {
        auto content = tk::make<tk::Listener>(tk::make<tk::Center>(tk::make<tk::Text>(QString::fromLatin1(name))));
        // The listener has no handlers of its own. Opaque behaviour makes the whole 88 by 44 area
        // count as hit, so a press beside the word still reaches the elastic wrapper.
        content->behavior = tk::HitTestBehavior::opaque;
        panes.push_back(tk::make<ElasticPress>(tk::make<GooPane>(tk::make<tk::SizedBox>(88.0, 44.0, content))));
      }
      auto r = row(std::move(panes));
      // A pane on its own line without the elastic wrapper, as a still shape to compare with. The
      // content measures 268 by 94, or 284 by 110 with the padding, and so fits the 320 by 140
      // given to each bar below.
      auto lone = tk::make<GooPane>(tk::make<tk::SizedBox>(44.0, 44.0));
      auto s = tk::make<GooSurface>(std::move(glass), fill, tk::make<tk::Padding>(tk::EdgeInsets{8, 8, 8, 8}, column({r, lone})));
      s->shadows = menuShadows(scheme);
      return s;
    };
    auto stack = tk::make<tk::Stack>(std::vector<WidgetRef>{
        tk::Positioned::fill(backdrop()),
        at(24, 24, 320, 140, bar(std::nullopt, scheme.secondaryContainer)),
        at(24, 200, 320, 140, bar(LiquidGlassStyle::regular(scheme), Qt::transparent)),
    });
    return tk::make<LiquidGlassScope>(true, LiquidGlassQuality::ultra, tk::make<LiquidGlassHost>(true, stack));
  });
}

}  // namespace

std::vector<KitGalleryPage> glassPages() {
  return {
      {QStringLiteral("Glass"), [] { return presets(true); }},
      {QStringLiteral("Glass frost fallback"), [] { return presets(false); }},
      {QStringLiteral("Goo surfaces"), [] { return gooSurfaces(); }},
  };
}

}  // namespace tavik::gallery
