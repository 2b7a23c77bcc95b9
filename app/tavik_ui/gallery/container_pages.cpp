/*
 * Shows elements that open into a page of their own, inside a phone-sized navigator. The row
 * number picks the transition, and the element's index picks its tint and label. A tap calls the
 * open action that the container hands to its closed builder; the opened page receives a close
 * action and calls it with the same index as the result.
 */
#include "pages.h"

#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/routes/open_container.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/text.h"

#include <limits>

namespace tavik::gallery {

namespace {

using tk::WidgetRef;

// Both users index with i % 4, so the size and that 4 belong together. Of the six elements, the
// last two repeat the first two tints.
const QColor kTints[] = {QColor(70, 120, 200), QColor(220, 120, 60), QColor(60, 160, 90), QColor(150, 90, 190)};

// The page a container opens: a band in the element's tint and a button closing it.
WidgetRef openedPage(int i, const OpenContainer<int>::Close& close) {
  // `close` is captured by value because the button is pressed long after this function has
  // returned, when the reference parameter may be gone.
  return tk::make<tk::Builder>([i, close](tk::BuildContext& context) -> WidgetRef {
    const ColorScheme scheme = BuildContextExtension::colorScheme(context);
    auto column = tk::make<tk::Column>(std::vector<WidgetRef>{
        tk::make<tk::SizedBox>(std::numeric_limits<double>::infinity(), 160.0, tk::ColoredBox(kTints[i % 4])),
        tk::make<tk::Padding>(tk::EdgeInsets{16, 16, 16, 8}, tk::make<tk::Text>(QStringLiteral("Opened item %1").arg(i + 1))),
        tk::make<tk::Padding>(tk::EdgeInsets{16, 0, 16, 8},
                              tk::make<TextButton>([close, i] { close(i); }, tk::make<tk::Text>(QStringLiteral("Close")))),
        tk::make<tk::Padding>(tk::EdgeInsets{16, 0, 16, 8},
                              tk::make<tk::Text>(QStringLiteral("Drag the page toward the end side or down to close it.")))});
    column->crossAxisAlignment = tk::CrossAxisAlignment::start;
    return tk::ColoredBox(SurfaceLevelExt::colorOf(SurfaceLevel::page, scheme), column);
  });
}

// One element: a tinted card with its label; a tap opens its page from it.
WidgetRef element(int i, OpenContainerTransition transition) {
  // Both builders capture only the index, so the closed card and its page agree on tint and
  // number: index 4 is "Item 5" and "Opened item 5".
  auto container = tk::make<OpenContainer<int>>(
      [i](tk::BuildContext&, const OpenContainerAction& open) -> WidgetRef {
        // lighter(150) makes the tint 50 % brighter, which sets the closed card apart from the
        // full tint of the page's band.
        auto tap = tk::make<tk::GestureDetector>(tk::ColoredBox(
            kTints[i % 4].lighter(150),
            tk::make<tk::Padding>(tk::EdgeInsets::all(12), tk::make<tk::Text>(QStringLiteral("Item %1").arg(i + 1)))));
        // Opaque hit testing lets the whole card take the tap, the padding around the label
        // included.
        tap->behavior = tk::HitTestBehavior::opaque;
        tap->onTap = [open] { open(); };
        return tap;
      },
      [i](tk::BuildContext&, const OpenContainer<int>::Close& close) { return openedPage(i, close); });
  container->transition = transition;
  container->closedShape = std::make_shared<tk::RoundedSuperellipseBorder>(tk::BorderRadius::circular(16));
  // The width is fitted to the phone: two cards of 150, the gap of 16 and the page's padding of 22
  // on both sides make 360. A wider card or gap would overflow the row.
  return tk::make<tk::SizedBox>(150.0, 96.0, container);
}

// A phone-sized navigator whose first page (itself a card page, so it recedes) holds a grid of
// elements; the last row opens ordinary card pages.
WidgetRef containers() {
  auto home = std::make_shared<CardPageRoute>([](tk::BuildContext& context) -> WidgetRef {
    const ColorScheme scheme = BuildContextExtension::colorScheme(context);
    std::vector<WidgetRef> rows;
    for (int r = 0; r < 3; ++r) {
      const auto t = r < 2 ? OpenContainerTransition::push : OpenContainerTransition::container;
      // Row r holds the elements 2r and 2r + 1, so the indices run from 0 to 5 without gaps.
      auto row = tk::make<tk::Row>(std::vector<WidgetRef>{element(2 * r, t), element(2 * r + 1, t)});
      row->spacing = 16;
      rows.push_back(row);
    }
    rows.push_back(tk::make<tk::Text>(QStringLiteral("The last row opens card pages.")));
    auto column = tk::make<tk::Column>(std::move(rows));
    column->spacing = 16;
    column->crossAxisAlignment = tk::CrossAxisAlignment::start;
    return tk::ColoredBox(SurfaceLevelExt::colorOf(SurfaceLevel::page, scheme),
                          tk::make<tk::Padding>(tk::EdgeInsets::all(22), column));
  });
  // The clip keeps opening and sliding pages within the phone's frame.
  auto phone = tk::make<tk::SizedBox>(
      360.0, 600.0,
      tk::ClipRect(tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr, std::vector<tk::RouteRef>{home})));
  return tk::make<tk::Padding>(tk::EdgeInsets::all(24), tk::make<tk::Align>(tk::Alignment::topLeft(), phone));
}

}  // namespace

std::vector<KitGalleryPage> containerPages() { return {{QStringLiteral("Open containers"), [] { return containers(); }}}; }

}  // namespace tavik::gallery
