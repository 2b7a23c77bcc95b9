#include "pages.h"

#include "app/tavik_ui/popups/popup_menu.h"
#include "app/tavik_ui/press/press_region.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace tavik::gallery {

namespace {

using tk::WidgetRef;

// A labelled pill that takes presses; the anchor's or the page's action runs on it.
WidgetRef pill(const QString& text, std::function<void()> onPressed, tk::KeyRef key = nullptr) {
  auto region = tk::make<PressRegion>(tk::make<tk::Padding>(tk::EdgeInsets{16, 10, 16, 10}, tk::make<tk::Text>(text)), key);
  region->onPressed = std::move(onPressed);
  region->stateOverlay = StateOverlay{true, true};
  region->shape = std::make_shared<tk::RoundedSuperellipseBorder>(tk::BorderRadius::circular(18));
  region->color = QColor(0, 0, 0, 18);
  return region;
}

std::vector<PopupMenuItem> moreActions() {
  auto item = [](const char* label, std::optional<PopupMenuSection> section = std::nullopt) {
    PopupMenuItem i;
    i.label = QString::fromUtf8(label);
    i.onTap = [] {};
    i.section = std::move(section);
    return i;
  };
  PopupMenuItem wrap = item("Wrap lines");
  wrap.checked = true;
  wrap.toggles = true;
  PopupMenuItem sort;
  sort.label = QStringLiteral("Sort by");
  sort.value = QStringLiteral("Name");
  PopupMenuItem byName = item("Name"), byDelay = item("Delay"), byTraffic = item("Traffic");
  byName.checked = true;
  byDelay.checked = false;
  byTraffic.checked = false;
  sort.children = {byName, byDelay, byTraffic};
  PopupMenuItem copy = item("Copy link");
  copy.subtitle = QStringLiteral("Shares the profile's address");
  PopupMenuItem unavailable;
  unavailable.label = QStringLiteral("Export (unavailable)");
  PopupMenuItem remove = item("Delete", PopupMenuSection{QStringLiteral("Danger")});
  remove.destructive = true;
  return {item("Rename"), copy, wrap, sort, unavailable, remove};
}

WidgetRef anchors(tk::BuildContext&) {
  auto more = tk::make<PopupAnchor>([](std::function<void()> open) { return pill(QStringLiteral("More actions"), open); },
                                    [](tk::BuildContext&) -> WidgetRef { return tk::make<PopupMenu>(moreActions()); },
                                    PopupPlacement::overAnchorEnd, tk::valueKey("gallery-more-anchor"));
  auto filter = tk::make<PopupAnchor>(
      [](std::function<void()> open) { return pill(QStringLiteral("Filter"), open); },
      [](tk::BuildContext&) -> WidgetRef {
        std::vector<PopupMenuItem> items;
        for (const char* name : {"All", "Selected", "Direct", "Rejected"}) {
          PopupMenuItem i;
          i.label = QString::fromUtf8(name);
          i.checked = std::string_view(name) == "All";
          i.toggles = true;
          i.onTap = [] {};
          items.push_back(i);
        }
        return tk::make<PopupMenu>(items);
      },
      PopupPlacement::overAnchorStart);
  return tk::make<tk::Builder>([more, filter](tk::BuildContext& context) -> WidgetRef {
    auto openPage = pill(QStringLiteral("Open a page"), [&context] {
      BaseNavigator::push<int>(context, tk::make<tk::Builder>([](tk::BuildContext& c) -> WidgetRef {
        const ColorScheme scheme = BuildContextExtension::colorScheme(c);
        auto back = pill(QStringLiteral("Back"), [&c] { tk::Navigator::of(c).maybePop(); });
        auto body = tk::make<tk::Column>(std::vector<WidgetRef>{tk::make<tk::Text>(QStringLiteral("A page pushed through the kit's navigator")), back});
        body->spacing = 16;
        body->mainAxisSize = tk::MainAxisSize::min;
        return tk::ColoredBox(SurfaceLevelExt::colorOf(SurfaceLevel::page, scheme), tk::make<tk::Center>(body));
      }));
    });
    auto dialog = pill(QStringLiteral("Show a modal route"), [&context] {
      tk::Navigator::of(context).push(std::make_shared<tk::ModalDialogRoute>([](tk::BuildContext& c) -> WidgetRef {
        const ColorScheme scheme = BuildContextExtension::colorScheme(c);
        return tk::make<tk::Center>(tk::make<tk::SizedBox>(
            320.0, 140.0,
            tk::ColoredBox(SurfaceLevelExt::colorOf(SurfaceLevel::card, scheme),
                           tk::make<tk::Center>(tk::make<tk::Text>(QStringLiteral("Escape or a click outside closes it"))))));
      }));
    });
    auto top = tk::make<tk::Row>(std::vector<WidgetRef>{filter, tk::make<tk::Expanded>(tk::make<tk::SizedBox>(0.0, 0.0)), more});
    auto middle = tk::make<tk::Row>(std::vector<WidgetRef>{openPage, dialog});
    middle->spacing = 16;
    middle->mainAxisAlignment = tk::MainAxisAlignment::center;
    auto page = tk::make<tk::Column>(std::vector<WidgetRef>{top, tk::make<tk::Expanded>(tk::make<tk::Center>(middle))});
    return tk::make<tk::Padding>(tk::EdgeInsets::all(24), page);
  });
}

}  // namespace

std::vector<KitGalleryPage> routePages() {
  return {{QStringLiteral("Routes and popups"), [] {
             auto home = std::make_shared<FadePageRoute>([](tk::BuildContext& c) { return anchors(c); });
             return tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr, std::vector<tk::RouteRef>{home});
           }}};
}

}  // namespace tavik::gallery
