/*
 * Shows the local address with a copy button, and below it a switch row for LAN access. Each build
 * derives everything from two watched sources, the address and the LAN settings; the switch only
 * writes to the settings provider, and the new value comes back through the watch. The density
 * picks the measures and decides whether the card is as high as its content or fills the height it
 * is given.
 */
#include "app/features/dashboard/ui/intranet_ip_card.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/app_runs.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/state_scope.h"
#include "app/features/dashboard/intranet_ip.h"
#include "app/features/dashboard/ui/dashboard_card.h"
#include "app/features/dashboard/ui/dashboard_card_header.h"
#include "app/features/dashboard/ui/dashboard_density_scope.h"
#include "app/features/dashboard/ui/dashboard_fit_text.h"
#include "app/common/ui/glyphs/dashboard_glyphs.h"
#include "app/features/dashboard/ui/dashboard_icon_button.h"
#include "app/features/dashboard/ui/dashboard_switch.h"
#include "app/features/dashboard/ui/dashboard_text.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/tavik_ui/progress/loading.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/text.h"

namespace ov {

namespace {

struct Metrics {
  tavik::AppTextStyle figure;
  double gapAboveFigure;
  double iconSize;
  tk::EdgeInsets rowPadding;
  double radius;
  // The row's left padding when its icon is left out for lack of width, used in place of the one
  // in rowPadding.
  double padLeftWithoutIcon;
};

Metrics metricsOf(DashboardDensity density) {
  using S = tavik::AppTextStyle;
  switch (density) {
    case DashboardDensity::mobile: return {S::title1, 12, 38, tk::EdgeInsets::only(10, 10, 12, 10), 20, 14};
    case DashboardDensity::compact: return {S::title2, 8, 32, tk::EdgeInsets::only(8, 6, 8, 6), 16, 12};
    // Leaves the switch for the return below, which also covers a value outside the enum.
    case DashboardDensity::standard: break;
  }
  return {S::title2, 10, 38, tk::EdgeInsets::only(10, 10, 12, 10), 20, 14};
}

// The two settings this card depends on, comparable by value so that an unchanged pair can be
// recognised when other parts of the configuration change.
struct LanSettings {
  bool allowLan = false;
  qint64 mixedPort = 0;
  bool operator==(const LanSettings&) const = default;
};

// Replaces the patch by a copy in which only allowLan differs; the notifier keeps an equal one.
void setAllowLan(ProviderContainer& container, bool on) {
  container.notifier(patchClashConfigProvider).update([on](PatchClashConfig p) {
    p.allowLan = on;
    return p;
  });
}

class IntranetIpCardState final : public tk::State<IntranetIpCard> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    const AppLocalizations& t = AppLocalizations::of(context);
    const DashboardDensity density = DashboardDensityScope::of(context);
    const double scale = DashboardDensityScope::scaleOf(context);
    const Metrics m = metricsOf(density);
    const std::optional<QString> address = _watches.watch(context, localIpProvider);
    const LanSettings lan = _watches.select(context, patchClashConfigProvider, [](const PatchClashConfig& p) {
      return LanSettings{p.allowLan, p.mixedPort};
    });
    const std::optional<QString> copyText = intranetCopyText(address, lan.allowLan, lan.mixedPort);
    const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);

    std::function<void()> copy;
    // The click comes after this build has ended, so the text is captured by value, and again for
    // the run. With nothing to copy, the button gets an empty function.
    if (copyText) copy = [text = *copyText] { appRuns().safeRun([text] { return dialogs().copy(text); }); };
    auto header = tk::make<DashboardCardHeader>(DashboardGlyphs::screenAndPhone(), t.intranetIP());
    // The translation shifts only the painting, 8 to the right; the header's layout stays as it
    // was.
    header->actions = {tk::Transform::translate(QPointF(8, 0), tk::make<DashboardIconButton>(DashboardGlyphs::copy(), t.copy(), copy))};

    tk::TextStyle figure = DashboardText::figure(context, m.figure);
    // Undoes the tightened spacing of the shared figure style, so the address is set with normal
    // spacing.
    figure.letterSpacing = 0;
    tk::WidgetRef line;
    // No value yet shows a skeleton, an empty string means there is no network, and other text is
    // the address itself.
    if (!address) {
      line = tk::make<tavik::SkeletonText>(120.0, figure);
    } else if (address->isEmpty()) {
      // A copy, because the unchanged figure style still gives the line height below.
      tk::TextStyle muted = figure;
      muted.color = scheme.onSurfaceVariant;
      line = DashboardText::line(t.noNetwork(), muted);
    } else {
      line = tk::make<DashboardFitText>(*address, figure);
    }
    // One height for all three cases, so the card does not jump when the address arrives. A size
    // of 22 without a height of its own gives 22 × 1.2 = 26.4 at scale 1.
    const double lineHeight = figure.resolvedFontSize() * figure.height.value_or(1.2) * scale;
    auto figureBox = tk::make<tk::SizedBox>(std::nullopt, lineHeight, tk::make<tk::Align>(tk::AlignmentDirectional::centerStart(), line));

    const QString title = t.allowLan();
    const QString subtitle = lan.allowLan ? t.portValue(lan.mixedPort) : t.disabled();
    const bool on = lan.allowLan;
    // Held as a pointer because the lambdas below capture by copy; the container itself must
    // outlive them.
    ProviderContainer* container = &StateScope::containerOf(context);
    auto switchRow = tk::make<tk::LayoutBuilder>([=](tk::BuildContext& inner, const tk::BoxConstraints& c) -> tk::WidgetRef {
      // Measured inside the layout builder, since the answer depends on the width the row really
      // gets.
      const bool fits = DashboardSwitchRow::iconFits(inner, m.rowPadding, {title}, m.iconSize, c.maxWidth);
      auto row = tk::make<DashboardSwitchRow>(DashboardGlyphs::wifiWaves(), title, on, [container](bool v) { setAllowLan(*container, v); });
      row->subtitle = subtitle;
      row->iconSize = m.iconSize;
      row->padding = m.rowPadding;
      // Only the left side changes: from 10 to 14 in the mobile density, from 8 to 12 in the
      // compact one.
      if (!fits) row->padding.left = m.padLeftWithoutIcon;
      row->showIcon = fits;
      row->radius = m.radius;
      // A tap on the row has no new value to pass on, unlike the switch, so it inverts the one
      // this build showed.
      row->onTap = [container, on] { setAllowLan(*container, !on); };
      return row;
    });

    const bool mobile = density == DashboardDensity::mobile;
    std::vector<tk::WidgetRef> children{header, tk::make<tk::SizedBox>(std::nullopt, m.gapAboveFigure), figureBox};
    // The mobile card is as high as its content, so it gets a fixed gap of 14. In the other
    // densities the flexible gap pushes the switch row to the bottom edge, which needs a bounded
    // height from the parent.
    children.push_back(mobile ? tk::WidgetRef(tk::make<tk::SizedBox>(std::nullopt, 14.0)) : tk::make<tk::Expanded>(tk::SizedBox::shrink()));
    children.push_back(switchRow);
    auto column = tk::make<tk::Column>(std::move(children));
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = mobile ? tk::MainAxisSize::min : tk::MainAxisSize::max;
    auto card = tk::make<DashboardCard>(column);
    card->semanticLabel = t.intranetIP();
    return card;
  }

 private:
  StateWatches _watches{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> IntranetIpCard::createState() const { return std::make_unique<IntranetIpCardState>(); }

}  // namespace ov
