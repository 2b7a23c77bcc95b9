/*
 * Shows the card page transition in two ways: live, in a phone-sized navigator where every page
 * can push a deeper one, and still, in four cells that hold it at fixed progress values. The live
 * pages come from one function that calls itself through the route's builder, and the depth is all
 * that one page hands to the next. The still cells use constant animations, so they need neither a
 * navigator nor a running clock.
 */
#include "pages.h"

#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/routes/page_transition.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

#include <limits>

namespace tavik::gallery {

namespace {

using tk::WidgetRef;

// Indexed with depth % 4, so the number of colours and that 4 must change together. Depth 5 gets
// the second colour.
const QColor kBands[] = {QColor(70, 120, 200), QColor(220, 120, 60), QColor(60, 160, 90), QColor(150, 90, 190)};

// A page with a coloured band, its depth and the buttons to go deeper or back.
WidgetRef cardPage(int depth) {
  // The builder's context lies below the phone's navigator, so Navigator::of in the handlers finds
  // that one and not a navigator around the gallery.
  return tk::make<tk::Builder>([depth](tk::BuildContext& context) -> WidgetRef {
    const ColorScheme scheme = BuildContextExtension::colorScheme(context);
    std::vector<WidgetRef> children{
        tk::make<tk::SizedBox>(std::numeric_limits<double>::infinity(), 56.0, tk::ColoredBox(kBands[depth % 4])),
        tk::make<tk::Padding>(tk::EdgeInsets{16, 16, 16, 8},
                              tk::make<tk::Text>(depth == 0 ? QStringLiteral("The first page")
                                                            : QStringLiteral("Card page %1").arg(depth))),
        tk::make<tk::Padding>(tk::EdgeInsets{16, 0, 16, 8},
                              tk::make<FilledButton>(
                                  [&context, depth] {
                                    // The next page is made inside the route's builder, when the
                                    // route is built. Calling cardPage here directly would recurse
                                    // without end.
                                    tk::Navigator::of(context).push(std::make_shared<CardPageRoute>(
                                        [depth](tk::BuildContext&) { return cardPage(depth + 1); }));
                                  },
                                  tk::make<tk::Text>(QStringLiteral("Open a card page"))))};
    // The page at depth 0 is the navigator's first route and has nothing below it to go back to.
    if (depth > 0)
      children.push_back(tk::make<tk::Padding>(
          tk::EdgeInsets{16, 0, 16, 8},
          tk::make<TextButton>([&context] { tk::Navigator::of(context).maybePop(); },
                               tk::make<tk::Text>(QStringLiteral("Back")))));
    auto column = tk::make<tk::Column>(children);
    column->crossAxisAlignment = tk::CrossAxisAlignment::start;
    return tk::ColoredBox(SurfaceLevelExt::colorOf(SurfaceLevel::page, scheme), column);
  });
}

// One card transition held at a fixed moment.
WidgetRef heldCard(const QString& label, double a, tk::AnimationStatus as, double s, tk::AnimationStatus ss, bool recedes,
                   bool opaque) {
  // White on the dark cell behind it, so the card's edge, corners and offset stand out.
  auto page = tk::ColoredBox(QColor(Qt::white),
                             tk::make<tk::Center>(tk::make<tk::SizedBox>(80.0, 48.0, tk::ColoredBox(kBands[2]))));
  // `a` and `as` are the card's own entry, `s` and `ss` the entry of a page above it. With 1,
  // completed, 0.7 and forward, the card is fully in place while the next one is 70 % in.
  auto card = tk::make<_CardTransition>(
      tk::constantAnimation(a, as), tk::constantAnimation(s, ss), std::make_shared<tk::ValueNotifier<double>>(0),
      std::make_shared<tk::ValueNotifier<double>>(0), tk::BorderRadius::circular(16), QColor(Qt::transparent),
      std::make_shared<tk::ValueNotifier<bool>>(recedes), std::make_shared<tk::ValueNotifier<bool>>(opaque), false,
      tk::make<tk::RepaintBoundary>(page));
  // The clip cuts off whatever a shifted card would paint outside its 200 by 130 cell.
  auto column = tk::make<tk::Column>(
      std::vector<WidgetRef>{tk::make<tk::SizedBox>(200.0, 130.0, tk::ClipRect(tk::ColoredBox(QColor(40, 40, 48), card))),
                             tk::make<tk::Text>(label)});
  column->spacing = 6;
  column->mainAxisSize = tk::MainAxisSize::min;
  return column;
}

WidgetRef cardRoutes() {
  using S = tk::AnimationStatus;
  // The first page is a card too, so the pages pushed over it slide it aside.
  auto home = std::make_shared<CardPageRoute>([](tk::BuildContext&) { return cardPage(0); });
  // The clip keeps pages that slide in or out within the phone's frame.
  auto phone = tk::make<tk::SizedBox>(
      360.0, 600.0,
      tk::ClipRect(tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr, std::vector<tk::RouteRef>{home})));
  auto column = [](std::vector<WidgetRef> cells) {
    auto c = tk::make<tk::Column>(std::move(cells));
    c->spacing = 16;
    c->mainAxisSize = tk::MainAxisSize::min;
    return c;
  };
  // Only the first cell shows a card on its way in; the other three are fully entered and differ
  // in how far they are covered and in the two flags. The last two share the progress 0.5, so the
  // opaque flag alone makes the difference between them.
  auto held = tk::make<tk::Row>(std::vector<WidgetRef>{
      column({heldCard(QStringLiteral("Entering, 60 %"), 0.6, S::forward, 0, S::dismissed, false, false),
              heldCard(QStringLiteral("Covered, receding"), 1, S::completed, 0.7, S::forward, true, false)}),
      column({heldCard(QStringLiteral("Half covered, sliding aside"), 1, S::completed, 0.5, S::forward, false, false),
              heldCard(QStringLiteral("The strip beside an opaque cover"), 1, S::completed, 0.5, S::forward, false, true)})});
  held->spacing = 16;
  held->crossAxisAlignment = tk::CrossAxisAlignment::start;
  auto row = tk::make<tk::Row>(std::vector<WidgetRef>{phone, held});
  row->spacing = 32;
  row->crossAxisAlignment = tk::CrossAxisAlignment::start;
  return tk::make<tk::Padding>(tk::EdgeInsets::all(24), tk::make<tk::Align>(tk::Alignment::topLeft(), row));
}

}  // namespace

std::vector<KitGalleryPage> cardRoutePages() { return {{QStringLiteral("Card routes"), [] { return cardRoutes(); }}}; }

}  // namespace tavik::gallery
