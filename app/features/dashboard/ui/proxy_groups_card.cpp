/*
 * Builds the dashboard's two proxy group cards and opens the proxies sheet from them. Both card
 * states take a snapshot of the visible groups and the connection flag through watchProxyGroups
 * and pass it down to plain builder functions. Density picks the form: ProxyGroupsCard lays out a
 * grid of tiles in the wide densities and uses groupsSummaryCard on mobile, the same builder that
 * ProxyGroupsSummaryCard uses at every density. Delays and selected proxy names are watched lower
 * down by small stateful widgets. Taps on tiles, on the mobile card and on the header button all
 * lead to showProxiesSheet.
 */
#include "app/features/dashboard/ui/proxy_groups_card.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/openers.h"
#include "app/common/ui/state_scope.h"
#include "app/common/ui/target_icon.h"
#include "app/features/dashboard/connections_table_layout.h"
#include "app/features/dashboard/dashboard_card_geometry.h"
#include "app/features/dashboard/proxy_groups_card_layout.h"
#include "app/features/dashboard/ui/dashboard_block.h"
#include "app/features/dashboard/ui/dashboard_capped_row.h"
#include "app/features/dashboard/ui/dashboard_card.h"
#include "app/features/dashboard/ui/dashboard_card_header.h"
#include "app/features/dashboard/ui/dashboard_chip.h"
#include "app/features/dashboard/ui/dashboard_density_scope.h"
#include "app/features/dashboard/ui/dashboard_fade_out.h"
#include "app/features/dashboard/ui/dashboard_icon_button.h"
#include "app/features/dashboard/ui/dashboard_style.h"
#include "app/features/dashboard/ui/dashboard_text.h"
#include "app/models/path_glyph.h"
#include "app/providers/actions/proxies.h"
#include "app/providers/app_state.h"
#include "app/providers/proxy_view_state.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/shapes/material_shapes.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/shapes/shape_badge.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "app/tavik_ui/tooltips/emoji_text.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/scrolling/sliver_grid.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/rich_text.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tavik::AppTextStyle;
using tk::WidgetRef;

tk::Future<std::optional<bool>> showProxiesSheet(tk::BuildContext& context, std::optional<QString> groupName) {
  ProviderContainer& container = StateScope::containerOf(context);
  // Runs before the sheet is shown, so the page is built with this group already current. Without
  // a name the current group stays as it was.
  if (groupName) container.read(proxiesActionProvider)->updateCurrentGroupName(*groupName);
  auto& query = container.notifier(queryProvider(QueryTag::proxies));
  // Must be read before the query is emptied; in the reverse order the remembered text would be
  // empty and closing the sheet would erase the user's search.
  const QString remembered = container.read(queryProvider(QueryTag::proxies));
  query.setValue(QString());
  // The callback holds a copy of the completer while the function returns its future, so both have
  // to refer to the same result.
  tk::Completer<std::optional<bool>> done;
  showNestedSheet<bool>(context, [](tk::BuildContext&) -> WidgetRef { return screenOpeners().proxiesPage(true); })
      .then([&container, remembered, done](const std::optional<bool>& result) mutable {
        // The notifier is looked up again by its tag when the sheet closes. The container is held
        // by reference, so it has to outlive the sheet.
        container.notifier(queryProvider(QueryTag::proxies)).setValue(remembered);
        // Completes after the query is back, so code waiting on the future already finds the old
        // search text. The sheet's result is passed on unchanged, including an empty one.
        done.complete(result);
      });
  return done.future();
}

namespace {

// Three stacked layers: the groups.
const Glyph& proxyGroupsGlyph() {
  // Built on the first call and kept for the life of the program, so callers may hold the
  // reference. The closed rhombus is the top layer; the two open strokes, 4 units apart, are the
  // edges of the layers under it.
  static const Glyph g = pathGlyph({{GlyphRole::body, "M12 3l9 5-9 5-9-5z"}, {GlyphRole::line, "M3 12l9 5 9-5M3 16l9 5 9-5"}});
  return g;
}

// The group's icon (its monogram when it has none) on the inset colour, clipped to a rounded
// superellipse of `radius`, with a ring 3 wide outside the outline when `ring` is given.
WidgetRef proxyGroupIcon(tk::BuildContext& context, const Group& group, double size, double radius, std::optional<QColor> ring) {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  tk::BoxDecoration box;
  box.color = DashboardColors::of(scheme).inset;
  box.shape = tk::BoxShape::superellipse;
  box.borderRadius = tavik::AppRadius::all(radius);
  // The ring is painted beyond the size by size box and leaves the icon's own area whole. A parent
  // that clips to that box would cut it off, which is why groupsIconStack turns clipping off.
  if (ring) box.border = tk::BorderSide{*ring, 3, 1};
  tavik::IconThemeData icon;
  // The icon theme and the box around the icon use the same 0.7, so keep them equal. For a size of
  // 40 the icon gets 28, with 6 left free on each side.
  icon.size = 0.7 * size;
  icon.color = scheme.onSurfaceVariant;
  auto content = tk::make<tk::Center>(tk::make<tk::SizedBox>(
      0.7 * size, 0.7 * size, tk::make<tavik::IconTheme>(icon, tk::make<CommonTargetIcon>(group.icon, tk::make<GroupMonogram>(group.name)))));
  // The decoration only paints behind its child, so the content needs its own clip with the same
  // radius to stay inside the corners. The clip sits inside the decorated box and therefore does
  // not cut the ring.
  return tk::make<tk::SizedBox>(size, size, tk::make<tk::DecoratedBox>(box, tk::ClipRSuperellipse(tavik::AppRadius::all(radius), content)));
}

// The warning chip with the number of groups whose latest delay test timed out or failed.
class GroupsTimeoutChip final : public tk::StatefulWidget {
 public:
  explicit GroupsTimeoutChip(QList<Group> groups) : groups(std::move(groups)) {}
  QList<Group> groups;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Watches one delay per group here and not in the card, so a finished delay test rebuilds the chip
// alone and leaves the grid as it is.
class GroupsTimeoutChipState final : public tk::State<GroupsTimeoutChip> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    QList<std::optional<qint64>> delays;
    delays.reserve(widget().groups.size());
    // The key joins the group's name and its test URL, so a group whose URL changes is looked up
    // under a new key. Groups without a delay are appended too; timedOutGroupCount decides what
    // they count for.
    for (const Group& g : widget().groups) delays.append(_watches.watch(context, delayProvider(DelayKey{g.name, g.testUrl})));
    const int n = timedOutGroupCount(delays);
    // The header adds this widget whenever it is built, so with nothing to report it has to shrink
    // to no size.
    if (n == 0) return tk::SizedBox::shrink();
    return tk::make<DashboardChip>(AppLocalizations::of(context).groupTimeoutCount(n), DashboardChipTone::warn);
  }

 private:
  StateWatches _watches{this};
};

std::unique_ptr<tk::StateBase> GroupsTimeoutChip::createState() const { return std::make_unique<GroupsTimeoutChipState>(); }

// Both cards' header; the wide densities end it with a button that opens the sheet.
WidgetRef groupsHeader(tk::BuildContext& context, const QList<Group>& groups, bool countChip) {
  const AppLocalizations& t = AppLocalizations::of(context);
  const bool mobile = DashboardDensityScope::of(context) == DashboardDensity::mobile;
  auto header = tk::make<DashboardCardHeader>(proxyGroupsGlyph(), t.proxyGroup());
  // Only the grid card asks for this chip; the summary card passes false because it already shows
  // the number as its large figure.
  if (countChip && !groups.isEmpty())
    header->afterTitle.push_back(
        tk::make<tavik::Tooltip>(t.groupCount(int(groups.size())), tk::make<DashboardChip>(QString::number(groups.size()))));
  header->afterTitle.push_back(tk::make<GroupsTimeoutChip>(groups));
  // On mobile the whole card is the tap target, so the header shows just a chevron. It is hidden
  // when there are no groups, matching groupsSummaryCard, which then sets no tap handler.
  if (mobile) {
    header->chevron = !groups.isEmpty();
  } else {
    // Stays an empty function when there are no groups: the button is still drawn and keeps its
    // place in the header, but has nothing to call.
    std::function<void()> open;
    if (!groups.isEmpty()) open = [&context] { showProxiesSheet(context); };
    auto button = tk::make<DashboardIconButton>(tavik::DisclosureIndicator::chevron(), t.proxyGroup(), std::move(open));
    header->actions = {tk::Transform::translate(QPointF(8, 0), button)};
  }
  return header;
}

// A tile's second line: the group's selected proxy.
class GroupSelectedName final : public tk::StatefulWidget {
 public:
  explicit GroupSelectedName(QString group) : group(std::move(group)) {}
  QString group;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// A widget of its own so that choosing another proxy rebuilds this one line and not the tile or
// the grid around it.
class GroupSelectedNameState final : public tk::State<GroupSelectedName> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    const std::optional<QString> name = _watches.watch(context, selectedProxyNameProvider(widget().group));
    return DashboardText::line(selectedProxyLine(name), DashboardText::label(context));
  }

 private:
  StateWatches _watches{this};
};

std::unique_ptr<tk::StateBase> GroupSelectedName::createState() const { return std::make_unique<GroupSelectedNameState>(); }

// One tile of the grid: the icon, then the name above the selected proxy. The Expanded gives the
// two lines the width left by the icon and the gap of 12, so a long group name ends in an ellipsis
// instead of widening the row.
WidgetRef proxyGroupTile(tk::BuildContext& context, const Group& group, double iconSize, std::function<void()> onTap) {
  auto name = tk::make<tavik::EmojiText>(group.name, DashboardText::mobileCardTitle(context));
  name->maxLines = 1;
  name->overflow = tk::TextOverflow::ellipsis;
  auto lines = tk::make<tk::Column>(std::vector<WidgetRef>{name, tk::make<GroupSelectedName>(group.name)});
  lines->mainAxisAlignment = tk::MainAxisAlignment::center;
  lines->crossAxisAlignment = tk::CrossAxisAlignment::start;
  auto row = tk::make<tk::Row>(std::vector<WidgetRef>{proxyGroupIcon(context, group, iconSize, 10, std::nullopt), tk::make<tk::Expanded>(lines)});
  row->spacing = 12;
  auto block = tk::make<DashboardBlock>(row);
  block->radius = 20;
  block->padding = tk::EdgeInsets::all(10);
  block->onTap = std::move(onTap);
  block->semanticLabel = group.name;
  return block;
}

// The lazy grid of tiles, fading at its bottom edge when its rows are higher than its room.
WidgetRef proxyGroupTiles(const QList<Group>& groups, int columns, const ProxyGroupsGridMetrics& m, double height) {
  const tk::SliverGridGeometry geometry{columns, m.tileHeight, m.spacing, m.spacing};
  const double iconSize = m.iconSize;
  // The grid calls this builder later, as tiles scroll into view, so it keeps its own copies of
  // the list and the icon size instead of references to the arguments.
  auto grid = tk::make<tk::SliverGrid>(
      [groups, iconSize](tk::BuildContext& c, int i) -> WidgetRef {
        const Group& g = groups[i];
        // Captures the name by value because `g` is a reference that ends with this call, while
        // the tap comes later.
        return proxyGroupTile(c, g, iconSize, [&c, name = g.name] { showProxiesSheet(c, name); });
      },
      int(groups.size()), geometry);
  const double bottom = m.bottomPadding;
  WidgetRef scrollable = tk::make<tk::Scrollable>([grid, bottom](tk::BuildContext&, tk::ScrollPosition& position) -> WidgetRef {
    // The bottom padding is a last sliver inside the viewport, so it scrolls with the tiles: they
    // can pass through that strip, and it shows as free space only at the end of the list.
    return tk::make<tk::Viewport>(&position,
                                  std::vector<WidgetRef>{grid, tk::make<tk::SliverToBoxAdapter>(tk::make<tk::SizedBox>(std::nullopt, bottom))});
  });
  // Uses the same tile height, spacing and bottom padding as the grid above. If one of them
  // changes in only one place, the fade appears or disappears at the wrong height.
  if (proxyGroupsGridOverflows(int(groups.size()), columns, m.tileHeight, m.spacing, m.bottomPadding, height))
    scrollable = tk::make<DashboardFadeOut>(scrollable);
  return scrollable;
}

// The empty state of the grid card: a badge, the title and the subtitle, at most 260 wide.
WidgetRef groupsEmpty(tk::BuildContext& context, bool coreConnected, bool fit) {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  const ProxyGroupsEmptyTexts texts = proxyGroupsEmptyTexts(AppLocalizations::of(context), coreConnected);
  auto glyph = tk::make<tavik::GlyphIcon>(proxyGroupsGlyph(), std::nullopt, 26.0, scheme.onSurfaceVariant);
  std::vector<WidgetRef> children{
      tk::make<tavik::ShapeBadge>(tavik::MaterialShapes::cookie9Sided(), DashboardColors::of(scheme).block, 64.0, 0, std::nullopt, glyph),
      tk::make<tk::SizedBox>(std::nullopt, 12.0)};
  auto title = tk::make<tk::Text>(texts.title, tavik::AppTextStyleExt::of(AppTextStyle::subheadline, context, true));
  title->textAlign = tk::TextAlign::center;
  children.push_back(title);
  if (texts.subtitle) {
    tk::TextStyle style = tavik::AppTextStyleExt::of(AppTextStyle::footnote, context);
    style.color = scheme.onSurfaceVariant;
    auto subtitle = tk::make<tk::Text>(*texts.subtitle, style);
    subtitle->textAlign = tk::TextAlign::center;
    // The gap is added together with the subtitle, so a lone title has no stray space under it and
    // stays centred.
    children.push_back(tk::make<tk::SizedBox>(std::nullopt, 4.0));
    children.push_back(subtitle);
  }
  auto column = tk::make<tk::Column>(std::move(children));
  // With its minimum height the column can be centred, or scaled as one piece, by the widgets
  // wrapped around it below.
  column->mainAxisSize = tk::MainAxisSize::min;
  WidgetRef body = tk::make<tk::ConstrainedBox>(tk::BoxConstraints(0, 260, 0, tk::kInfinity), column);
  // The grid card passes true because its empty state sits in whatever height the header leaves;
  // scaleDown shrinks it to fit and never enlarges it. The mobile card grows with its content and
  // passes false.
  if (fit) body = tk::make<tk::FittedBox>(tk::BoxFit::scaleDown, body);
  return tk::make<tk::Center>(body);
}

// The summary card's empty state: two start-aligned lines.
WidgetRef groupsEmptySummary(tk::BuildContext& context, bool coreConnected) {
  const ProxyGroupsEmptyTexts texts = proxyGroupsEmptyTexts(AppLocalizations::of(context), coreConnected);
  std::vector<WidgetRef> children{DashboardText::line(texts.title, DashboardText::mobileCardTitle(context))};
  if (texts.subtitle) children.push_back(DashboardText::line(*texts.subtitle, DashboardText::label(context)));
  auto column = tk::make<tk::Column>(std::move(children));
  column->mainAxisSize = tk::MainAxisSize::min;
  column->crossAxisAlignment = tk::CrossAxisAlignment::start;
  return column;
}

// The first four groups' icons overlapping by 8, then "+" and the rest in a badge.
WidgetRef groupsIconStack(tk::BuildContext& context, const QList<Group>& groups, double size, QColor ring) {
  // If stack.icons is 4 and stack.more is 2, the icons take places 0 to 3 and the badge reads "+2"
  // at place 4.
  const ProxyGroupsIconStack stack = proxyGroupsIconStack(int(groups.size()), size);
  const bool rtl = tk::Directionality::of(context) == tk::TextDirection::rtl;
  std::vector<WidgetRef> items;
  // Offsets count from the start edge, so in a right-to-left layout the same number is set as the
  // distance from the right and the stack is mirrored. Items are painted in the order they are
  // added, so each one, with its ring, covers the edge of the one before.
  auto place = [&](int index, WidgetRef item) {
    auto p = tk::make<tk::Positioned>(std::move(item));
    (rtl ? p->right : p->left) = proxyGroupsIconOffset(index, size);
    p->top = 0;
    items.push_back(p);
  };
  for (int i = 0; i < stack.icons; ++i) place(i, proxyGroupIcon(context, groups[i], size, 14, ring));
  if (stack.more > 0) {
    const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
    tk::BoxDecoration box;
    box.color = DashboardColors::of(scheme).block;
    box.shape = tk::BoxShape::superellipse;
    box.borderRadius = tavik::AppRadius::all(14);
    box.border = tk::BorderSide{ring, 3, 1};
    tk::TextStyle style = tavik::AppTextStyleExt::of(AppTextStyle::caption1, context, true);
    style.tabularFigures = true;
    style.color = scheme.onSurfaceVariant;
    auto label = tk::make<tk::Center>(DashboardText::line(QStringLiteral("+") + QString::number(stack.more), style));
    place(stack.icons, tk::make<tk::SizedBox>(size, size, tk::make<tk::DecoratedBox>(box, label)));
  }
  auto s = tk::make<tk::Stack>(std::move(items));
  // The rings reach 3 beyond their items, so clipping would cut them at the outer edges of the
  // stack.
  s->clipBehavior = tk::Clip::none;
  // The stack holds only positioned children, which give it no size of their own, so width and
  // height are set from outside.
  return tk::make<tk::SizedBox>(stack.width, size, s);
}

// The number of groups and its unit, beside the icon stack.
WidgetRef groupsFigure(tk::BuildContext& context, const QList<Group>& groups, DashboardDensity density) {
  const double size = proxyGroupsFigureIconSize(density);
  const AppTextStyle entry = density == DashboardDensity::compact ? AppTextStyle::largeTitle : AppTextStyle::display;
  tk::TextSpan span;
  // Number and unit are spans of one text, so they share a baseline despite their different sizes
  // and are laid out as a single line.
  span.children = {tk::TextSpan{QString::number(groups.size()), DashboardText::figure(context, entry), {}},
                   tk::TextSpan{QStringLiteral(" ") + AppLocalizations::of(context).groupCountUnit(groups.size()), DashboardText::unit(context), {}}};
  auto figure = tk::make<tk::RichText>(span);
  figure->maxLines = 1;
  figure->softWrap = false;
  // The ring has the card's own colour, so it reads as a gap between overlapping icons. On another
  // background it would show as an outline.
  const QColor ring = DashboardColors::of(tavik::BuildContextExtension::colorScheme(context)).card;
  return tk::make<DashboardCappedRow>(tk::make<tk::Align>(tk::Alignment::centerLeft(), figure), groupsIconStack(context, groups, size, ring), 0.5, 8);
}

// What a card needs from the providers, read once per build so that the header and the body agree
// on the same groups.
struct ProxyGroupsSeen {
  QList<Group> groups;
  bool coreConnected = false;
};

// The core status is narrowed to a flag, so a move between two statuses that are both not
// connected does not count as a change. The flag is used only for the texts of the empty states.
ProxyGroupsSeen watchProxyGroups(tk::BuildContext& context, StateWatches& watches) {
  return {watches.watch(context, visibleGroupsStateProvider).value,
          watches.select(context, coreStatusProvider, [](CoreStatus s) { return s == CoreStatus::connected; })};
}

// Takes the snapshot as an argument instead of watching, so that both card states can call it with
// their own watches.
WidgetRef groupsSummaryCard(tk::BuildContext& context, const ProxyGroupsSeen& seen) {
  const AppLocalizations& t = AppLocalizations::of(context);
  const DashboardDensity density = DashboardDensityScope::of(context);
  const bool empty = seen.groups.isEmpty();
  WidgetRef header = groupsHeader(context, seen.groups, false);
  WidgetRef card;
  // The mobile form takes its height from its content, with a fixed gap under the header, and
  // opens the sheet from a tap anywhere on the card unless there are no groups.
  if (density == DashboardDensity::mobile) {
    auto column = tk::make<tk::Column>(std::vector<WidgetRef>{
        header, tk::make<tk::SizedBox>(std::nullopt, 12.0),
        empty ? tk::make<tk::Padding>(tk::EdgeInsets::symmetric(0, 12), groupsEmpty(context, seen.coreConnected, false))
              : groupsFigure(context, seen.groups, density)});
    column->mainAxisSize = tk::MainAxisSize::min;
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    auto c = tk::make<DashboardCard>(column);
    if (!empty) c->onTap = [&context] { showProxiesSheet(context); };
    c->semanticLabel = t.proxyGroup();
    return c;
  }
  // The two Expanded spacers share the free height equally, which centres the figure below the
  // header. They need a bounded height from the parent, which is why the mobile form above does
  // without them.
  auto column = tk::make<tk::Column>(std::vector<WidgetRef>{
      header, tk::make<tk::Expanded>(tk::SizedBox::shrink()),
      empty ? groupsEmptySummary(context, seen.coreConnected) : groupsFigure(context, seen.groups, density), tk::make<tk::Expanded>(tk::SizedBox::shrink())});
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  auto c = tk::make<DashboardCard>(column);
  c->semanticLabel = t.proxyGroup();
  return c;
}

class ProxyGroupsSummaryCardState final : public tk::State<ProxyGroupsSummaryCard> {
 public:
  WidgetRef build(tk::BuildContext& context) override { return groupsSummaryCard(context, watchProxyGroups(context, _watches)); }

 private:
  StateWatches _watches{this};
};

class ProxyGroupsCardState final : public tk::State<ProxyGroupsCard> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    // Watched before the density check, so the card follows the same providers in either form.
    const ProxyGroupsSeen seen = watchProxyGroups(context, _watches);
    const DashboardDensity density = DashboardDensityScope::of(context);
    if (density == DashboardDensity::mobile) return groupsSummaryCard(context, seen);
    const double scale = DashboardDensityScope::scaleOf(context);
    const ProxyGroupsGridMetrics m = proxyGroupsGridMetrics(density, scale);
    std::vector<WidgetRef> children{groupsHeader(context, seen.groups, true)};
    if (seen.groups.isEmpty()) {
      children.push_back(tk::make<tk::Expanded>(groupsEmpty(context, seen.coreConnected, true)));
    } else {
      // The gap is derived from where the connections table starts at the same density and scale,
      // so a change to that table's layout also moves these tiles.
      children.push_back(tk::make<tk::SizedBox>(std::nullopt, proxyGroupsTilesGap(connectionsTableTop(density, scale), m.paddingTop, scale)));
      // The layout builder runs after this method has returned, so it captures a copy of the list
      // and not the local snapshot.
      const QList<Group> groups = seen.groups;
      children.push_back(tk::make<tk::Expanded>(
          tk::make<tk::LayoutBuilder>([groups, m, scale](tk::BuildContext&, const tk::BoxConstraints& c) -> WidgetRef {
            return proxyGroupTiles(groups, proxyGroupsColumns(c.maxWidth, scale, m.spacing), m, c.maxHeight);
          })));
    }
    auto column = tk::make<tk::Column>(std::move(children));
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    auto card = tk::make<DashboardCard>(column);
    // There is no bottom padding, so tiles scroll right up to the card's lower edge; the space
    // below the last row comes from the grid's own bottom padding.
    card->padding = tk::EdgeInsets::only(m.paddingHorizontal, m.paddingTop, m.paddingHorizontal, 0);
    card->semanticLabel = AppLocalizations::of(context).proxyGroup();
    return card;
  }

 private:
  StateWatches _watches{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> ProxyGroupsCard::createState() const { return std::make_unique<ProxyGroupsCardState>(); }
std::unique_ptr<tk::StateBase> ProxyGroupsSummaryCard::createState() const { return std::make_unique<ProxyGroupsSummaryCardState>(); }

}  // namespace ov
