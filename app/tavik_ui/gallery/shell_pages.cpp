/*
 * Builds the gallery pages for the app's shell: scaffolds with floating bars, a sidebar next to a
 * bottom bar, and a dock in phone-sized frames. The scaffold and phone frames publish a view scope
 * of their own, so widgets that ask for the view size get the frame's and not the window's. Bars
 * and docks publish insets that the lists beneath read through their own context, which is why
 * much of the content sits in Builders. Selections live in state objects and return to the widgets
 * through setState and a rebuild.
 */
#include "pages.h"

#include "app/tavik_ui/app_bar/app_bar.h"
#include "app/tavik_ui/app_root/view_scope.h"
#include "app/tavik_ui/bar_items/bar_item_presence.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/dock/navigation_dock.h"
#include "app/tavik_ui/glass/glass_scope.h"
#include "app/tavik_ui/list_text/list_text_scope.h"
#include "app/tavik_ui/icons/animated_glyph.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/navigation/navigation_bar.h"
#include "app/tavik_ui/navigation/sidebar.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/scaffold/inset_scopes.h"
#include "app/tavik_ui/scaffold/scaffold.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/navigation/overlay.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/text.h"

#include <array>

namespace tavik::gallery {

namespace {

using tk::WidgetRef;

// A floating bar with a title, a leading button and one action.
std::shared_ptr<ScaffoldBar> bandBar(const QString& title, bool loading = false) {
  // The title is captured by value because the scaffold calls this builder later, after bandBar
  // has returned.
  auto bar = tk::make<ScaffoldBar>([title](tk::BuildContext&) -> WidgetRef {
    auto appBar = tk::make<AppBar>();
    appBar->leading = tk::make<IconButton>([] {}, tk::make<tk::SizedBox>(24.0, 24.0, tk::ColoredBox(QColor(0, 0, 0, 60))));
    appBar->title = tk::make<tk::Text>(title);
    appBar->actions = {tk::make<IconButton>([] {}, tk::make<tk::SizedBox>(24.0, 24.0, tk::ColoredBox(QColor(0, 0, 0, 60)))),
                       tk::make<ActionEdgeGap>()};
    return appBar;
  });
  // The notifier is created with true and nothing here changes it, so a loading bar stays in that
  // state. Without the flag the field is left untouched.
  if (loading) bar->loading = std::make_shared<tk::ValueNotifier<bool>>(true);
  return bar;
}

// Rows padded by the floating bar above and the bottom inset below, as a page's list is.
WidgetRef insetRows(int count) {
  // The insets depend on where the list is placed, so they are read in a Builder that runs inside
  // the scaffold. Read while the page is being assembled, they would miss the scaffold's bar.
  return tk::make<tk::Builder>([count](tk::BuildContext& c) -> WidgetRef {
    const ColorScheme scheme = BuildContextExtension::colorScheme(c);
    const ListInsets insets = ListInsets::of(c);
    std::vector<WidgetRef> rows;
    for (int i = 0; i < count; ++i) {
      rows.push_back(tk::make<tk::Padding>(
          tk::EdgeInsets{0, 4, 0, 4},
          tk::ColoredBox(SurfaceLevelExt::colorOf(SurfaceLevel::card, scheme),
                         tk::make<tk::Padding>(tk::EdgeInsets{insets.inner, 14, insets.inner, 14},
                                               tk::make<tk::Text>(QStringLiteral("Row %1").arg(i + 1), BuildContextExtension::listTitleStyle(c))))));
    }
    auto column = tk::make<tk::Column>(std::move(rows));
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    // With no floating bar above, the lookup is empty and counts as 0, which leaves a top padding
    // of 8. A bar of 56 would give 64.
    const double top = FloatingBarScope::of(c).value_or(0);
    return tk::make<tk::SingleChildScrollView>(
        tk::make<tk::Padding>(insets.page(top + 8, BuildContextExtension::bottomInset(c) + 8), column));
  });
}

WidgetRef foot() {
  return tk::make<tk::Builder>([](tk::BuildContext& c) -> WidgetRef {
    const ColorScheme scheme = BuildContextExtension::colorScheme(c);
    // The height is fixed and the width left open: 48 plus 8 above and 8 below makes a foot 64
    // tall.
    return tk::make<tk::Padding>(tk::EdgeInsets{20, 8, 20, 8},
                                 tk::make<tk::SizedBox>(std::nullopt, 48.0,
                                                        tk::ColoredBox(scheme.secondaryContainer,
                                                                       tk::make<tk::Center>(tk::make<tk::Text>(QStringLiteral("Docked foot"))))));
  });
}

// A framed view of `width` holding a scaffold, published with its own view scope.
WidgetRef framed(double width, WidgetRef scaffold) {
  // The scope must be given the same size as the box, or the content would lay itself out for a
  // view it does not have. The flag is true up to and including a width of 600, so for both frames
  // used here, 380 and 420. The clip keeps the content from painting outside its frame.
  return tk::make<tk::SizedBox>(width, 520.0,
                                tk::make<ViewScope>(QSizeF(width, 520), width <= 600, QSizeF(), tk::ClipRect(scaffold)));
}

WidgetRef scaffolds() {
  // Fourteen rows take 14 × 36 = 504 in padding alone, so with their text they exceed the frame's
  // 520 and there is something to scroll under the bar.
  auto plain = tk::make<TavikScaffold>(insetRows(14));
  plain->bar = bandBar(QStringLiteral("Bar over the body"));
  auto withHeader = tk::make<TavikScaffold>(insetRows(14));
  withHeader->bar = bandBar(QStringLiteral("With a header"), true);
  withHeader->headerBuilder = [](tk::BuildContext& c) -> WidgetRef {
    return tk::ColoredBox(BuildContextExtension::colorScheme(c).primaryContainer,
                          tk::make<tk::Padding>(tk::EdgeInsets{20, 12, 20, 12}, tk::make<tk::Text>(QStringLiteral("Header: the body starts below"))));
  };
  // Only this scaffold has a header and a foot, so the two frames show the same rows with and
  // without them.
  withHeader->foot = foot();
  auto row = tk::make<tk::Row>(std::vector<WidgetRef>{framed(380, plain), tk::make<tk::SizedBox>(24.0, std::nullopt), framed(420, withHeader)});
  row->crossAxisAlignment = tk::CrossAxisAlignment::start;
  return tk::make<tk::Padding>(tk::EdgeInsets::all(24), row);
}

// The sidebar beside a bottom bar, both following one selection.
class NavigationDemo final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

// One index drives both widgets and both report through the same `select`, so a choice made in
// either shows up in the other after the rebuild.
class NavigationDemoState final : public tk::State<NavigationDemo> {
 public:
  tk::WidgetRef build(tk::BuildContext&) override {
    const std::vector<QString> labels{QStringLiteral("Dashboard"), QStringLiteral("Proxies"), QStringLiteral("Profiles"),
                                      QStringLiteral("Requests"), QStringLiteral("Settings")};
    std::vector<SidebarDestination> side;
    std::vector<NavigationDestination> bottom;
    for (int i = 0; i < int(labels.size()); ++i) {
      // Spreads the five destinations evenly over 0 to 1: 0, 0.25, 0.5, 0.75 and 1. The divisor is
      // one less than the number of labels, so adapt it when a label is added. Written as a
      // double, it avoids integer division, which would give 0 for the first four.
      side.push_back({Glyphs::sidebar(i / 4.0), labels[size_t(i)]});
      // The bottom bar's glyph is told whether it is selected, while the sidebar gets plain glyphs
      // and the index.
      bottom.push_back({tk::make<AnimatedGlyph>(Glyphs::sidebar(i / 4.0), i == _selected), labels[size_t(i)]});
    }
    auto select = [this](int i) { setState([&] { _selected = i; }); };
    auto sidebar = tk::make<NavigationSidebar>(side, _selected, _extended, select);
    sidebar->onToggle = [this] { setState([&] { _extended = !_extended; }); };
    auto bar = tk::make<tk::SizedBox>(400.0, std::nullopt, tk::make<NavigationBar>(bottom, _selected, select));
    auto row = tk::make<tk::Row>(std::vector<WidgetRef>{tk::make<tk::SizedBox>(std::nullopt, 460.0, sidebar), tk::make<tk::SizedBox>(32.0, std::nullopt),
                                                        tk::make<tk::Align>(tk::Alignment::bottomCenter(), bar)});
    row->crossAxisAlignment = tk::CrossAxisAlignment::end;
    return tk::make<tk::Padding>(tk::EdgeInsets::all(24), tk::make<tk::Align>(tk::Alignment::topLeft(), row));
  }

 private:
  // Index into the labels, starting on "Proxies"; it has to stay between 0 and 4.
  int _selected = 1;
  bool _extended = true;
};

std::unique_ptr<tk::StateBase> NavigationDemo::createState() const { return std::make_unique<NavigationDemoState>(); }

// A card page with a floating bar whose title and one action are bar items; its body pushes
// the next page. Each page's action sits in the same slot with the next glyph, so a push hands
// the slot over and swaps the glyph.
WidgetRef cardPage(int depth, bool home) {
  auto page = tk::make<TavikScaffold>(tk::make<tk::Center>(tk::make<tk::Builder>([depth](tk::BuildContext& c) -> WidgetRef {
    // The next page is built when the button is pressed, so the recursion advances one page per
    // push. The context comes from inside the current page and leads to the navigator holding it.
    return tk::make<FilledButton>([&c, depth] { BaseNavigator::push<bool>(c, cardPage(depth + 1, false)); },
                                  tk::make<tk::Text>(QStringLiteral("Open page %1").arg(depth + 1)));
  })));
  page->bar = tk::make<ScaffoldBar>([depth](tk::BuildContext&) -> WidgetRef {
    IconButtonData action;
    // Cycles through five values: depth 1 gives 0.25, depth 4 gives 1, depth 5 gives 0, and depth
    // 6 is back at 0.25. Two successive pages therefore never carry the same glyph.
    action.glyph = Glyphs::sidebar((depth % 5) / 4.0);
    action.onPressed = ActionRef([] {});
    auto bar = tk::make<AppBar>();
    // Title and action are wrapped under different presence kinds, and the dock below under a
    // third. Successive pages use the same kinds, so what leaves and what arrives can be paired.
    bar->title = tk::make<BarItemPresence>(_PresenceKind::title, tk::make<tk::Text>(QStringLiteral("Page %1").arg(depth)));
    bar->actions = {tk::make<BarItemPresence>(_PresenceKind::item, tk::make<AppBarActionButton>(action)), tk::make<ActionEdgeGap>()};
    return bar;
  });
  // Pushed pages end here, with neither a dock nor the bottom inset that goes with it.
  if (!home) return page;
  // The home page carries the dock, which stays put and fades as pages cover it.
  auto dock = tk::make<BarItemPresence>(
      _PresenceKind::held, tk::make<NavigationDock>(std::vector<NavigationDockDestination>{{Glyphs::sidebar(0), QStringLiteral("Home")},
                                                                                           {Glyphs::sidebar(0.5), QStringLiteral("Lists")},
                                                                                           {Glyphs::sidebar(1), QStringLiteral("Tools")}},
                                                    0, [](int) {}));
  return tk::make<tk::Builder>([page, dock](tk::BuildContext& c) -> WidgetRef {
    // The inset scope encloses the page and not the dock, so the page learns how much the dock
    // covers. The dock comes second in the stack and lies over the page.
    auto stack = tk::make<tk::Stack>(std::vector<WidgetRef>{tk::Positioned::fill(tk::make<BottomInsetScope>(NavigationDock::insetOf(c), page)),
                                                            tk::make<tk::Align>(tk::Alignment::bottomCenter(), dock)});
    stack->fit = tk::StackFit::expand;
    return stack;
  });
}

// A phone-sized app: a root overlay around a navigator of card pages.
WidgetRef barItemsPhone() {
  // One size is used for both the box and the view scope, which keeps the reported view equal to
  // the visible one.
  const QSizeF size(390, 290);
  auto routed = std::make_shared<tk::OverlayEntry>(
      [](tk::BuildContext&) -> WidgetRef {
        // The home page passes true and so carries the dock; the pages pushed from it pass false.
        auto home = std::make_shared<CardPageRoute>([](tk::BuildContext&) { return cardPage(1, true); });
        return tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr, std::vector<tk::RouteRef>{home});
      },
      true);
  auto phone = tk::make<tk::SizedBox>(size.width(), size.height(),
                                      tk::make<ViewScope>(size, true, QSizeF(), tk::ClipRect(tk::make<tk::Overlay>(std::vector<tk::OverlayEntryRef>{routed}))));
  return phone;
}

// Phone-wide pages with the navigation dock floating over their lists: four destinations on the
// solid surface, five in glass over coloured rows, three in right-to-left text, and card pages
// whose bar items stay put over the held dock while the next page is pushed.
class DockDemo final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

class DockDemoState final : public tk::State<DockDemo> {
 public:
  tk::WidgetRef build(tk::BuildContext&) override {
    const std::vector<QString> labels{QStringLiteral("Dashboard"), QStringLiteral("Proxies"), QStringLiteral("Profiles"),
                                      QStringLiteral("Requests"), QStringLiteral("Settings")};
    // Builds one phone. `slot` picks its entry in _selected and must be below 3; `count` takes the
    // first labels and must not exceed 5, the number there are.
    const auto phone = [this, labels](int slot, int count, bool glass, tk::TextDirection direction) -> WidgetRef {
      std::vector<NavigationDockDestination> destinations;
      for (int i = 0; i < count; ++i) destinations.push_back({Glyphs::sidebar(i / 4.0), labels[size_t(i)]});
      // The handler writes to its own slot, so a choice in one phone leaves the other selections
      // as they are, although the setState rebuilds the whole demo.
      auto dock = tk::make<NavigationDock>(destinations, _selected[size_t(slot)], [this, slot](int i) { setState([&] { _selected[size_t(slot)] = i; }); });
      auto page = tk::make<tk::Builder>([dock](tk::BuildContext& c) -> WidgetRef {
        // As on the card pages, the dock's inset is published around the scaffold, where the list
        // adds it to its bottom padding and the last row can scroll clear of the dock.
        auto stack = tk::make<tk::Stack>(std::vector<WidgetRef>{
            tk::Positioned::fill(tk::make<BottomInsetScope>(NavigationDock::insetOf(c), tk::make<TavikScaffold>(insetRows(16)))),
            tk::make<tk::Align>(tk::Alignment::bottomCenter(), dock)});
        stack->fit = tk::StackFit::expand;
        return stack;
      });
      const QSizeF size(390, 290);
      // The text direction is set outside the glass scope, so it applies to the list and the dock
      // alike. Glass is chosen by mode alone: the page underneath is the same in both cases.
      return tk::make<tk::SizedBox>(size.width(), size.height(),
                                    tk::make<ViewScope>(size, true, QSizeF(),
                                                        tk::ClipRect(tk::make<tk::Directionality>(
                                                            direction, LiquidGlassScope::forMode(glass ? LiquidGlassMode::standard : LiquidGlassMode::none, page)))));
    };
    const auto gap = [] { return tk::make<tk::SizedBox>(24.0, 24.0); };
    auto top = tk::make<tk::Row>(std::vector<WidgetRef>{phone(0, 4, false, tk::TextDirection::ltr), gap(), phone(1, 5, true, tk::TextDirection::ltr)});
    // The fourth phone is the stored widget and not a call to the lambda, so it takes no part in
    // _selected.
    auto bottom = tk::make<tk::Row>(std::vector<WidgetRef>{phone(2, 3, false, tk::TextDirection::rtl), gap(), _barItems});
    auto column = tk::make<tk::Column>(std::vector<WidgetRef>{top, gap(), bottom});
    column->crossAxisAlignment = tk::CrossAxisAlignment::start;
    return tk::make<tk::Padding>(tk::EdgeInsets::all(24), tk::make<tk::Align>(tk::Alignment::topLeft(), column));
  }

 private:
  // Starting choices by slot, each below that phone's destination count: 1 of 4, 0 of 5 and 2 of
  // 3. The last is the highest index allowed with three destinations.
  std::array<int, 3> _selected{1, 0, 2};
  // Made once: its navigator keeps the pages pushed while the others rebuild.
  WidgetRef _barItems = barItemsPhone();
};

std::unique_ptr<tk::StateBase> DockDemo::createState() const { return std::make_unique<DockDemoState>(); }

}  // namespace

std::vector<KitGalleryPage> shellPages() {
  // scaffolds holds no state and is passed as a plain function, while the two demos keep a
  // selection and are stateful widgets made on call.
  return {{QStringLiteral("Scaffold and insets"), scaffolds},
          {QStringLiteral("Navigation"), [] { return tk::make<NavigationDemo>(); }},
          {QStringLiteral("Navigation dock"), [] { return tk::make<DockDemo>(); }}};
}

}  // namespace tavik::gallery
