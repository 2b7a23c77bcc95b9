/*
 * Builds two gallery pages: one for menus, pushed pages and dialogs, the other for tooltips and
 * emoji text. Both are hosted in a Navigator of their own, so navigator lookups from inside a page
 * have one close by to find. In the first, pills push routes through the context of the Builder
 * around them, while popup anchors receive an `open` callback to put on their pill. The item list
 * from moreActions serves both the anchored menu and the context menu.
 */
#include "pages.h"

#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/dialogs/alert_dialog.h"
#include "app/tavik_ui/dialogs/alert_route.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/popups/context_menu.h"
#include "app/tavik_ui/popups/popup_menu.h"
#include "app/tavik_ui/press/card.h"
#include "app/tavik_ui/press/press_region.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/tooltips/emoji_text.h"
#include "app/tavik_ui/tooltips/tooltip.h"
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

// Mixes different kinds of item in one menu: plain, with a subtitle, a toggle, a nested choice,
// one without an action, and a destructive one under a titled section. The actions do nothing, so
// picking an item changes no state here.
std::vector<PopupMenuItem> moreActions() {
  // The section defaults to nullopt; of the calls below, the one for Delete passes a section.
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
  // Built without the helper, so it has no onTap of its own; the choices are its children. `value`
  // repeats the label of the checked child, and nothing links the two, so change them together.
  PopupMenuItem sort;
  sort.label = QStringLiteral("Sort by");
  sort.value = QStringLiteral("Name");
  PopupMenuItem byName = item("Name"), byDelay = item("Delay"), byTraffic = item("Traffic");
  byName.checked = true;
  // An explicit false, unlike leaving the field untouched as the plain items do, gives the three
  // choices a checked state each.
  byDelay.checked = false;
  byTraffic.checked = false;
  sort.children = {byName, byDelay, byTraffic};
  PopupMenuItem copy = item("Copy link");
  copy.subtitle = QStringLiteral("Shares the profile's address");
  // Made by hand so that onTap stays empty. The helper would install a lambda that does nothing,
  // and a std::function holding one still tests as set.
  PopupMenuItem unavailable;
  unavailable.label = QStringLiteral("Export (unavailable)");
  PopupMenuItem remove = item("Delete", PopupMenuSection{QStringLiteral("Danger")});
  remove.destructive = true;
  return {item("Rename"), copy, wrap, sort, unavailable, remove};
}

WidgetRef anchors(tk::BuildContext&) {
  // The popup's builder calls moreActions when it runs, so the item list is made then and not
  // together with the anchor.
  auto more = tk::make<PopupAnchor>([](std::function<void()> open) { return pill(QStringLiteral("More actions"), open); },
                                    [](tk::BuildContext&) -> WidgetRef { return tk::make<PopupMenu>(moreActions()); },
                                    PopupPlacement::overAnchorEnd, tk::valueKey("gallery-more-anchor"));
  auto filter = tk::make<PopupAnchor>(
      [](std::function<void()> open) { return pill(QStringLiteral("Filter"), open); },
      [](tk::BuildContext&) -> WidgetRef {
        // The list is local to the builder, so whenever the builder runs again "All" is the
        // checked entry. The empty onTap stores no choice.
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
  // The two anchors are made outside the Builder and captured by value, so a rebuild reuses the
  // same widgets. The handlers below hold a reference to this context, so they may run only while
  // the Builder is mounted.
  return tk::make<tk::Builder>([more, filter](tk::BuildContext& context) -> WidgetRef {
    auto openPage = pill(QStringLiteral("Open a page"), [&context] {
      BaseNavigator::push<int>(context, tk::make<tk::Builder>([](tk::BuildContext& c) -> WidgetRef {
        const ColorScheme scheme = BuildContextExtension::colorScheme(c);
        // Looks the navigator up from the pushed page's own context, not from the page that opened
        // it. maybePop passes no result, so the int in push<int> gets no value from this button.
        auto back = pill(QStringLiteral("Back"), [&c] { tk::Navigator::of(c).maybePop(); });
        auto body = tk::make<tk::Column>(std::vector<WidgetRef>{tk::make<tk::Text>(QStringLiteral("A page pushed through the kit's navigator")), back});
        body->spacing = 16;
        body->mainAxisSize = tk::MainAxisSize::min;
        return tk::ColoredBox(SurfaceLevelExt::colorOf(SurfaceLevel::page, scheme), tk::make<tk::Center>(body));
      }));
    });
    auto dialog = pill(QStringLiteral("Show a modal route"), [&context] {
      // The route is pushed straight onto the navigator, without the helpers used for the page
      // above and the alert below.
      tk::Navigator::of(context).push(std::make_shared<tk::ModalDialogRoute>([](tk::BuildContext& c) -> WidgetRef {
        const ColorScheme scheme = BuildContextExtension::colorScheme(c);
        return tk::make<tk::Center>(tk::make<tk::SizedBox>(
            320.0, 140.0,
            tk::ColoredBox(SurfaceLevelExt::colorOf(SurfaceLevel::card, scheme),
                           tk::make<tk::Center>(tk::make<tk::Text>(QStringLiteral("Escape or a click outside closes it"))))));
      }));
    });
    // The empty Expanded box takes up the free width, which puts the filter at the start and the
    // other anchor at the end. Their placements, overAnchorStart and overAnchorEnd, match those
    // sides.
    auto top = tk::make<tk::Row>(std::vector<WidgetRef>{filter, tk::make<tk::Expanded>(tk::make<tk::SizedBox>(0.0, 0.0)), more});
    auto alert = pill(QStringLiteral("Show an alert"), [&context] {
      // This `dialog` is local to the handler and unrelated to the pill of the same name outside
      // it.
      auto dialog = tk::make<AlertDialog>(QStringLiteral("Delete the profile?"),
                                          tk::make<tk::Text>(QStringLiteral("Its rules and groups go with it. This cannot be undone.")),
                                          false, true);
      // Cancel pops without a result, while Delete pops with true, the type named in
      // showFloatingDialog<bool>. Both find the navigator through the page's context, so they
      // count on the dialog being the top route of that navigator.
      dialog->actions = {tk::make<TextButton>([&context] { tk::Navigator::of(context).pop(); }, tk::make<tk::Text>(QStringLiteral("Cancel"))),
                         tk::make<TextButton>([&context] { tk::Navigator::of(context).pop(tk::RouteResult(true)); },
                                              tk::make<tk::Text>(QStringLiteral("Delete")))};
      showFloatingDialog<bool>(context, dialog);
    });
    // The region takes a finished item list where PopupAnchor takes a builder. The pill's press
    // handler is empty, so an ordinary press has no effect of its own.
    auto row = tk::make<ContextMenuRegion>(moreActions(), pill(QStringLiteral("Right-click or Shift+F10 here"), [] {}));
    auto middle = tk::make<tk::Row>(std::vector<WidgetRef>{openPage, dialog, alert, row});
    middle->spacing = 16;
    middle->mainAxisAlignment = tk::MainAxisAlignment::center;
    // The Expanded takes the height left under the top row, and the pills are centred in that
    // remainder.
    auto page = tk::make<tk::Column>(std::vector<WidgetRef>{top, tk::make<tk::Expanded>(tk::make<tk::Center>(middle))});
    return tk::make<tk::Padding>(tk::EdgeInsets::all(24), page);
  });
}

// Icon buttons with tooltips in the corners (hover or long-press them: the bubble stays inside
// the window), a card whose header label is cut off, a cut label, a hover-armed tooltip.
WidgetRef tooltips() {
  // The buttons share the menu's check mark as their glyph and differ in their tooltip text.
  auto iconButton = [](const char* tip) -> WidgetRef {
    auto b = tk::make<IconButton>([] {}, tk::make<GlyphIcon>(PopupMenu::checkMark()));
    b->tooltip = QString::fromUtf8(tip);
    return b;
  };
  // Captures iconButton by reference, which holds because corners is called only before tooltips
  // returns.
  auto corners = [&](const char* start, const char* end) -> WidgetRef {
    auto row = tk::make<tk::Row>(std::vector<WidgetRef>{iconButton(start), tk::make<tk::Expanded>(tk::make<tk::SizedBox>(0.0, 0.0)),
                                                         iconButton(end)});
    return row;
  };
  auto header = tk::make<InfoHeader>(Info{QStringLiteral("Outbound connections through the selected profile"), std::nullopt},
                                     std::vector<WidgetRef>{iconButton("Refresh")});
  // Fixes the width at 260 and leaves the height to the content, so it is the width that makes the
  // long header text run out of room.
  auto card = tk::make<tk::SizedBox>(260.0, std::nullopt, tk::make<Card>(header));
  auto label = tk::make<tk::SizedBox>(140.0, std::nullopt,
                                      tk::make<TooltipLabel>(QStringLiteral("A label too long for its place"), std::nullopt, 1));
  auto hover = tk::make<HoverTooltip>(QStringLiteral("Armed by the first hover"),
                                      tk::make<tk::Padding>(tk::EdgeInsets{12, 8, 12, 8}, tk::make<tk::Text>(QStringLiteral("Hover me"))));
  // The family and the pattern are given to an EmojiFont placed around the text. Both emoji lie
  // beyond 16 bits, so in the QString each takes a surrogate pair: two code units for one
  // character.
  auto emoji = tk::make<EmojiFont>(tk::defaultEmojiFamily(), std::make_shared<const QRegularExpression>(tk::defaultEmojiPattern()),
                                   tk::make<EmojiText>(QStringLiteral("Profiles \U0001F30D and rules \U0001F6E1")));
  auto middle = tk::make<tk::Column>(std::vector<WidgetRef>{card, label, hover, emoji});
  middle->spacing = 16;
  middle->mainAxisSize = tk::MainAxisSize::min;
  auto page = tk::make<tk::Column>(std::vector<WidgetRef>{corners("Top start", "Top end"), tk::make<tk::Expanded>(tk::make<tk::Center>(middle)),
                                                          corners("Bottom start", "Bottom end")});
  return tk::make<tk::Padding>(tk::EdgeInsets::all(4), page);
}

}  // namespace

std::vector<KitGalleryPage> routePages() {
  return {{QStringLiteral("Routes and popups"), [] {
             // Route and navigator are made inside the lambda, so two calls never share a route
             // object. The page list stays empty, and the navigator is given this one route.
             auto home = std::make_shared<FadePageRoute>([](tk::BuildContext& c) { return anchors(c); });
             return tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr, std::vector<tk::RouteRef>{home});
           }},
          {QStringLiteral("Tooltips"), [] {
             auto home = std::make_shared<FadePageRoute>([](tk::BuildContext&) { return tooltips(); });
             return tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr, std::vector<tk::RouteRef>{home});
           }}};
}

}  // namespace tavik::gallery
