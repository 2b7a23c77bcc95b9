/*
 * Draws the system proxy and TUN switches in two forms: both rows inside one titled card, or a
 * single row filling a card of its own. Each build gathers the stored settings into a small value
 * and hands it to a layout builder, because whether the icons fit depends on a width known only at
 * layout. Taps travel the other way, through the system action. Nothing here sets the drawn state
 * directly, so a row changes when the watched settings do.
 */
#include "app/features/dashboard/ui/network_takeover_card.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/state_scope.h"
#include "app/features/dashboard/dashboard_card_geometry.h"
#include "app/features/dashboard/ui/dashboard_card.h"
#include "app/features/dashboard/ui/dashboard_card_header.h"
#include "app/features/dashboard/ui/dashboard_density_scope.h"
#include "app/common/ui/glyphs/dashboard_glyphs.h"
#include "app/features/dashboard/ui/dashboard_switch.h"
#include "app/providers/actions/system.h"
#include "app/providers/config.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"

namespace ov {

namespace {

// The measurements that differ between a row in the shared card and a row that is a whole tile, so
// that `takeoverRow` can build both.
struct RowMetrics {
  double iconSize;
  tk::EdgeInsets padding;
  double radius;
  bool subtitle;
  double titleStart;  // the start padding when no icon is shown
};

const RowMetrics kCardRow{38, tk::EdgeInsets::only(10, 10, 12, 10), 20, true, 14};

// Compact tiles drop the subtitle and use a 36 icon; the other densities share the second set. The
// row takes the card's own radius, so its shape matches the card around it.
RowMetrics tileMetricsOf(DashboardDensity density) {
  if (density == DashboardDensity::compact) return {36, tk::EdgeInsets::only(10, 0, 12, 0), dashboardCardRadius(density), false, 20};
  return {40, tk::EdgeInsets::only(12, 0, 16, 0), dashboardCardRadius(density), true, dashboardCardPadding(density).horizontal};
}

QString titleOf(const AppLocalizations& t, TakeoverSwitch which) { return which == TakeoverSwitch::systemProxy ? t.systemProxy() : t.tun(); }

// A plain value that the layout callbacks copy, so a callback running after `build` has returned
// still draws what that build read.
struct Shown {
  bool systemProxy = false;
  bool tun = false;
  qint64 mixedPort = 0;
  bool operator==(const Shown&) const = default;
};

void write(ProviderContainer& container, TakeoverSwitch which, bool on) {
  const auto system = container.read(systemActionProvider);
  if (which == TakeoverSwitch::systemProxy) system->setSystemProxy(on);
  else system->setTun(on);
}

// Both rows read the same stored values; watched together so that a card rebuilds once.
Shown watchShown(StateWatches& watches, tk::BuildContext& context) {
  const bool systemProxy = watches.select(context, networkSettingProvider, [](const NetworkProps& p) { return p.systemProxy; });
  const auto [tun, port] = watches.select(context, patchClashConfigProvider,
                                          [](const PatchClashConfig& p) { return std::pair<bool, qint64>(p.tun.enable, p.mixedPort); });
  return Shown{systemProxy, tun, port};
}

tk::WidgetRef takeoverRow(tk::BuildContext& context, TakeoverSwitch which, const RowMetrics& m, bool iconFits,
                          std::optional<QColor> background, const Shown& shown) {
  const AppLocalizations& t = AppLocalizations::of(context);
  const bool on = which == TakeoverSwitch::systemProxy ? shown.systemProxy : shown.tun;
  // The callbacks below outlive this call and hold only this address, so the container has to live
  // as long as the row can be tapped.
  ProviderContainer* container = &StateScope::containerOf(context);
  auto row = tk::make<DashboardSwitchRow>(which == TakeoverSwitch::systemProxy ? DashboardGlyphs::takeover() : DashboardGlyphs::shield(),
                                          titleOf(t, which), on, [container, which](bool v) { write(*container, which, v); });
  if (m.subtitle) {
    // Off reads the same for both switches. On, the proxy names its port and TUN has only the
    // plain text: with `mixedPort` 7890, the proxy row shows the port text for 7890.
    if (!on) row->subtitle = t.disabled();
    else row->subtitle = which == TakeoverSwitch::systemProxy ? t.portValue(shown.mixedPort) : t.enabled();
  }
  // The switch hands over the value it wants, while a tap on the row writes the opposite of the
  // value drawn; both end in the same `write`.
  row->onTap = [container, which, on] { write(*container, which, !on); };
  row->iconSize = m.iconSize;
  row->padding = m.padding;
  // With no icon the title starts at the row's edge and needs a wider inset: in the card rows the
  // left padding goes from 10 to 14.
  if (!iconFits) row->padding.left = m.titleStart;
  row->showIcon = iconFits;
  row->radius = m.radius;
  row->color = background;
  return row;
}

// Both titles are measured even for a tile that shows just one, so two tiles of the same width and
// density agree on showing icons.
bool iconsFit(tk::BuildContext& context, const RowMetrics& m, double width) {
  const AppLocalizations& t = AppLocalizations::of(context);
  return DashboardSwitchRow::iconFits(context, m.padding, {t.systemProxy(), t.tun()}, m.iconSize, width);
}

class NetworkTakeoverCardState final : public tk::State<NetworkTakeoverCard> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    const AppLocalizations& t = AppLocalizations::of(context);
    const Shown shown = watchShown(_watches, context);
    auto rows = tk::make<tk::LayoutBuilder>([shown](tk::BuildContext& inner, const tk::BoxConstraints& c) -> tk::WidgetRef {
      const bool fits = iconsFit(inner, kCardRow, c.maxWidth);
      auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{
          takeoverRow(inner, TakeoverSwitch::systemProxy, kCardRow, fits, std::nullopt, shown),
          takeoverRow(inner, TakeoverSwitch::tun, kCardRow, fits, std::nullopt, shown)});
      column->spacing = 8;
      column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
      column->mainAxisSize = tk::MainAxisSize::min;
      return column;
    });
    return dashboardTitledCard(DashboardGlyphs::takeover(), t.networkTakeover(), rows, t.networkTakeover());
  }

 private:
  StateWatches _watches{this};
};

class NetworkTakeoverTileState final : public tk::State<NetworkTakeoverTile> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    const Shown shown = watchShown(_watches, context);
    const RowMetrics m = tileMetricsOf(DashboardDensityScope::of(context));
    const TakeoverSwitch which = widget().which;
    auto row = tk::make<tk::LayoutBuilder>([shown, m, which](tk::BuildContext& inner, const tk::BoxConstraints& c) -> tk::WidgetRef {
      return takeoverRow(inner, which, m, iconsFit(inner, m, c.maxWidth), QColor(Qt::transparent), shown);
    });
    auto card = tk::make<DashboardCard>(row);
    // The row brings its own padding from the metrics. Padding here would add to it and narrow the
    // width that the icon check is given.
    card->padding = tk::EdgeInsets::all(0);
    card->semanticLabel = titleOf(AppLocalizations::of(context), which);
    return card;
  }

 private:
  StateWatches _watches{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> NetworkTakeoverCard::createState() const { return std::make_unique<NetworkTakeoverCardState>(); }
std::unique_ptr<tk::StateBase> NetworkTakeoverTile::createState() const { return std::make_unique<NetworkTakeoverTileState>(); }

}  // namespace ov
