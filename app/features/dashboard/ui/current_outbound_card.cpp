/*
 * Builds the status card from provider state. Each build reads the run state, the probe entry and,
 * once an address is known, that address's quality, and folds them into one OutboundView from
 * which the status chip, the address row, the address chips and the bottom cells are derived. The
 * state object keeps its watch on the probe from initState() to dispose(). It also drives one
 * controller that the background shape listens to, so a frame of the morph rebuilds the shape
 * alone. A press on the badge goes to the probe, and the outcome comes back through the watched
 * entry.
 */
#include "app/features/dashboard/ui/current_outbound_card.h"

#include <numbers>

#include "app/common/datetime.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/openers.h"
#include "app/common/ui/state_scope.h"
#include "app/features/dashboard/current_outbound_state.h"
#include "app/features/dashboard/dashboard_card_geometry.h"
#include "app/features/dashboard/ui/current_outbound_badge.h"
#include "app/features/dashboard/ui/current_outbound_glyphs.h"
#include "app/features/dashboard/ui/current_outbound_toggle.h"
#include "app/features/dashboard/ui/dashboard_card.h"
#include "app/features/dashboard/ui/dashboard_card_header.h"
#include "app/features/dashboard/ui/dashboard_chip.h"
#include "app/features/dashboard/ui/dashboard_density_scope.h"
#include "app/features/dashboard/ui/dashboard_fit_text.h"
#include "app/features/dashboard/ui/dashboard_style.h"
#include "app/features/dashboard/ui/dashboard_text.h"
#include "app/features/ip_quality/ip_quality_labels.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/core_options.h"
#include "app/providers/probes/ip_quality.h"
#include "app/providers/probes/outbound_ip_probe.h"
#include "app/providers/profile_state.h"
#include "app/tavik_ui/measure/measure.h"
#include "app/tavik_ui/press/card_surface.h"
#include "app/tavik_ui/press/press_region.h"
#include "app/tavik_ui/progress/loading.h"
#include "app/tavik_ui/shapes/material_shapes.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/shapes/shape_badge.h"
#include "app/tavik_ui/surface/focus_ring.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "toolkit/animation/curves.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/semantics.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/ticker_mode.h"

namespace ov {

using tk::WidgetRef;

namespace {

// followRunning() puts this through motionDuration() and takes a zero result as a jump instead of
// a morph.
constexpr std::chrono::milliseconds kRunMorph{450};

tk::TextStyle cellStyle(tk::BuildContext& context) {
  tk::TextStyle s = tavik::AppTextStyleExt::of(tavik::AppTextStyle::subheadline, context, true);
  // Digits of equal width keep the run time from shifting sideways as it ticks.
  s.tabularFigures = true;
  return s;
}

// With wrapping off, text that is too long ends in an ellipsis or, without one, is simply cut. The
// placeholder goes without because it is a short fixed string.
WidgetRef oneLine(QString text, tk::TextStyle style, bool ellipsis = true) {
  auto t = tk::make<tk::Text>(std::move(text), std::move(style));
  t->maxLines = 1;
  t->softWrap = false;
  if (ellipsis) t->overflow = tk::TextOverflow::ellipsis;
  return t;
}

// Stands for a value that is neither known nor loading. It uses the cell style so that the cell
// keeps its height when a real value replaces it.
WidgetRef placeholder(tk::BuildContext& context) { return oneLine(QString::fromUtf16(kNoValue), cellStyle(context), false); }

// "00:00:00" as the run time ticks; its own watch so that only it rebuilds every second.
class RunTimeValue final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

class RunTimeValueState final : public tk::State<RunTimeValue> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    return oneLine(getTimeText(_watches.watch(context, runTimeProvider)), cellStyle(context));
  }

 private:
  StateWatches _watches{this};
};

std::unique_ptr<tk::StateBase> RunTimeValue::createState() const { return std::make_unique<RunTimeValueState>(); }

// A label over its value. The column takes only the height of its two lines, so the row in cells()
// is no taller than its content.
WidgetRef cell(tk::BuildContext& context, QString label, WidgetRef value) {
  auto column = tk::make<tk::Column>(std::vector<WidgetRef>{oneLine(std::move(label), DashboardText::label(context)), value});
  column->crossAxisAlignment = tk::CrossAxisAlignment::start;
  column->mainAxisSize = tk::MainAxisSize::min;
  column->spacing = 2;
  return column;
}

// Placeholders pulse only while a probe is under way: with the core stopped nothing loads, and a
// pulse without end would keep a frame scheduled forever.
WidgetRef outboundPlaceholder(const OutboundView& view, WidgetRef skeleton) {
  return tk::make<tk::TickerMode>(view.spinning, std::move(skeleton));
}

WidgetRef cells(tk::BuildContext& context, const OutboundView& view, double gap) {
  const AppLocalizations t = AppLocalizations::of(context);
  WidgetRef runTime = view.showsRunTime() ? WidgetRef(tk::make<RunTimeValue>()) : placeholder(context);
  // A known name wins; without one a skeleton shows if the lookup calls for it, and the
  // placeholder otherwise.
  const OrganizationCell org = organizationCellOf(view.quality, view.loading);
  WidgetRef organization = org.text ? oneLine(*org.text, cellStyle(context))
                           : org.skeleton ? outboundPlaceholder(view, tk::make<tavik::SkeletonText>(96, cellStyle(context)))
                                          : placeholder(context);
  // The run time takes its natural width and the organisation gets what is left. Without the
  // Flexible a long name would overflow the row instead of ending in an ellipsis.
  auto row = tk::make<tk::Row>(std::vector<WidgetRef>{
      cell(context, t.runTime(), runTime), tk::make<tk::Flexible>(cell(context, t.ipOrganization(), organization))});
  row->crossAxisAlignment = tk::CrossAxisAlignment::start;
  row->spacing = gap;
  return row;
}

// The chips on one line: those that do not fit are left out.
WidgetRef ipChips(tk::BuildContext& context, const OutboundView& view, bool large) {
  // Skeletons and real chips share this height, and exitRow() gives its retry line the same 28 or
  // 24, so the lines around do not move when loading ends or fails.
  const double height = large ? 28 : 24;
  const AppLocalizations t = AppLocalizations::of(context);
  if (view.chips() == OutboundChips::skeletons) {
    auto row = tk::make<tk::Row>(
        std::vector<WidgetRef>{tk::make<tavik::SkeletonPill>(48, height), tk::make<tavik::SkeletonPill>(72, height)});
    row->spacing = 6;
    return tk::make<tk::SizedBox>(std::nullopt, height, outboundPlaceholder(view, row));
  }
  std::vector<std::pair<QString, DashboardChipTone>> chips;
  if (view.quality) {
    const IpQualityLevel level = view.quality->level();
    // Only good and risky have a colour of their own; any other level stays neutral. The type chip
    // is neutral too, so colour on this line speaks of quality alone.
    const DashboardChipTone tone = level == IpQualityLevel::good    ? DashboardChipTone::ok
                                   : level == IpQualityLevel::risky ? DashboardChipTone::warn
                                                                    : DashboardChipTone::idle;
    chips.push_back({ipTypeLabel(t, view.quality->type), DashboardChipTone::idle});
    chips.push_back({t.ipQualityShort() + u' ' + ipQualityLevelLabel(t, level), tone});
  } else {
    // Without a quality result the line still holds one chip, so it is not left empty.
    chips.push_back({t.ipTypeUnknown(), DashboardChipTone::idle});
  }
  tk::TextStyle chipText = tavik::AppTextStyleExt::of(tavik::AppTextStyle::caption1, context, true);
  chipText.tabularFigures = true;
  tavik::Measure& measure = tavik::MeasureScope::of(context);
  std::vector<double> widths;
  // Widths are measured here, with the context at hand, and copied into the builder, which runs
  // later at layout when the available width is known. The 24 or 20 is the allowance for the
  // chip's space beside its text.
  for (const auto& [label, tone] : chips) widths.push_back(measure.computeTextSize(label, chipText, 1).width() + (large ? 24 : 20));
  return tk::make<tk::SizedBox>(
      std::nullopt, height, tk::make<tk::LayoutBuilder>([chips, widths, large](tk::BuildContext&, const tk::BoxConstraints& c) {
        std::vector<WidgetRef> shown;
        double used = 0;
        for (size_t i = 0; i < chips.size(); ++i) {
          // Counts the gap only from the second chip on. With widths 60 and 90 and a limit of 150,
          // the first needs 60 and the second 60 + 6 + 90 = 156, so only the first is shown.
          const double need = used + (shown.empty() ? 0 : 6) + widths[i];
          // The first chip is taken even when it is too wide by itself; the clip around the row
          // then cuts it off.
          if (!shown.empty() && need > c.maxWidth) break;
          used = need;
          auto chip = tk::make<DashboardChip>(chips[i].first, chips[i].second);
          chip->large = large;
          shown.push_back(chip);
        }
        auto row = tk::make<tk::Row>(std::move(shown));
        // Has to equal the 6 counted in need, or the row would be wider or narrower than the sum
        // that decided what fits.
        row->spacing = 6;
        return WidgetRef(tk::make<tk::ClipShape>(tk::RenderClip::Kind::rect, row));
      }));
}

// Holds what must outlive a single build: the probe watch, the morph and the last run state it was
// started for.
class CurrentOutboundCardState final : public tk::State<CurrentOutboundCard> {
 public:
  void initState() override {
    _probe = &StateScope::containerOf(context()).notifier(outboundIpProbeProvider);
    // Paired with the unwatch() in dispose(); both must name the same key, here the empty one.
    _probe->watch(QString());
    _run = std::make_shared<tk::AnimationController>(*this, kRunMorph);
    // This curve runs past 1 before it settles, so whatever reads it must cope with values
    // slightly above 1.
    _runCurve = std::make_shared<tk::CurvedAnimation>(_run, tk::Curves::easeOutBack);
  }

  void dispose() override {
    _probe->unwatch(QString());
    // Stops the ticks, so that no frame of the morph is due for a state that is going away.
    _run->stop();
  }

  WidgetRef build(tk::BuildContext& context) override {
    const bool running = _watches.watch(context, isStartProvider);
    // Suspension is read only while the core runs, so a stopped proxy never counts as suspended.
    const bool suspended = running && _watches.watch(context, suspendProvider);
    // Reduces the list to the one fact outboundViewOf() takes, whether there is any profile.
    const bool hasProfiles = _watches.select(context, profilesProvider, [](const QList<Profile>& p) { return !p.isEmpty(); });
    const ProbeEntry<IpInfo> entry =
        _watches.select(context, outboundIpProbeProvider, [](const RoutedProbeState<QString, IpInfo>& s) { return s.entryOf(QString()); });
    // Stays empty while there is no address to look up, which is different from a lookup that is
    // still loading. The provider is keyed by address, so a new address brings its own lookup.
    std::optional<AsyncValue<IpQuality>> quality;
    if (entry.value) quality = _watches.watch(context, ipQualityProvider(entry.value->ip));
    const OutboundView view = outboundViewOf(running, suspended, hasProfiles, entry, quality);
    // Called from build because the run state arrives here. It only moves the controller and sets
    // no widget state, so it does not ask for another build.
    followRunning(running);

    const DashboardDensity density = DashboardDensityScope::of(context);
    const OutboundMetrics m = outboundMetricsOf(density);
    const AppLocalizations t = AppLocalizations::of(context);

    auto chip = tk::make<DashboardChip>(outboundRunStatusLabel(t, view.status),
                                        view.status == OutboundRunStatus::suspended ? DashboardChipTone::warn
                                        : view.status == OutboundRunStatus::running ? DashboardChipTone::ok
                                                                                    : DashboardChipTone::idle);
    // The dot also shows while suspended, since that state exists only with the core running; the
    // tone tells the two apart.
    chip->dot = running;
    auto header = tk::make<DashboardCardHeader>(statusPulseGlyph(), t.status());
    header->afterTitle = {chip};

    std::vector<WidgetRef> column{header, tk::make<tk::SizedBox>(std::nullopt, m.headerGap), exitRow(context, view, m, density)};
    // On mobile the column is as tall as its content, so a fixed gap parts the address from the
    // cells. Otherwise the column fills the card and the empty Expanded pushes the cells to the
    // bottom; it needs that full height to have room to share out.
    if (density == DashboardDensity::mobile) column.push_back(tk::make<tk::SizedBox>(std::nullopt, 16.0));
    else column.push_back(tk::make<tk::Expanded>(tk::make<tk::SizedBox>(0.0, 0.0)));
    column.push_back(cells(context, view, m.cellGap));
    auto texts = tk::make<tk::Column>(std::move(column));
    texts->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    texts->mainAxisSize = density == DashboardDensity::mobile ? tk::MainAxisSize::min : tk::MainAxisSize::max;

    auto toggle = tk::make<_StartToggle>(m.toggleSize, view.enabled, running, suspended);
    // The repaint boundary keeps the toggle's morph and highlight from repainting the texts beside
    // it.
    auto row = tk::make<tk::Row>(std::vector<WidgetRef>{
        tk::make<tk::Expanded>(texts),
        tk::make<tk::SizedBox>(m.toggleColumnWidth, std::nullopt, tk::make<tk::Center>(tk::make<tk::RepaintBoundary>(toggle)))});
    row->spacing = m.columnGap;
    WidgetRef content = tk::make<tk::Padding>(tk::EdgeInsetsDirectional{m.paddingStart, m.paddingTop, m.paddingEnd, m.paddingBottom}, row);

    // Order is depth: the shape comes first and lies under the content.
    auto stack = tk::make<tk::Stack>(std::vector<WidgetRef>{backgroundShape(context, m), content});
    // The stack lets the shape reach past its bounds, and the card's own antialiased clip cuts it
    // at the rounded edge.
    stack->clipBehavior = tk::Clip::none;
    auto card = tk::make<DashboardCard>(stack);
    // The content brings its own padding; padding on the card would also push the shape in from
    // the edges.
    card->padding = tk::EdgeInsets{};
    card->semanticLabel = t.status();
    card->clipBehavior = tk::Clip::antiAlias;
    return card;
  }

 private:
  void followRunning(bool running) {
    // Builds for other reasons, such as a new address, end here and leave a morph under way alone.
    if (_running == running) return;
    const bool first = !_running.has_value();
    _running = running;
    // The first build sets the end value at once, so a card opened while the proxy runs shows the
    // grown shape without playing the morph. The same jump serves when motion is turned down to
    // zero.
    if (first || tavik::BuildContextExtension::motionDuration(context(), kRunMorph).count() == 0) {
      _run->setValue(running ? 1 : 0);
      return;
    }
    _run->duration = kRunMorph;
    _run->animateTo(running ? 1 : 0);
  }

  // The twelve-sided cookie behind the content, over the top and end edges; it grows, turns and
  // takes the accent as the proxy starts.
  WidgetRef backgroundShape(tk::BuildContext& context, const OutboundMetrics& m) {
    const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
    const DashboardColors colors = DashboardColors::of(scheme);
    QColor accent = scheme.primary;
    accent.setAlphaF(0.10f);
    // The 10 % accent is mixed into the card colour here, so the morph below runs between two
    // plain colours.
    const QColor on = tavik::alphaBlend(accent, colors.card);
    const QColor off = colors.block;
    const double diameter = m.shapeDiameter;
    auto shape = tk::make<tk::AnimatedBuilder>(_run, [this, on, off, diameter](tk::BuildContext&, const WidgetRef&) {
      const double t = _runCurve->value();
      // The overshoot is kept for size and turn but not for colour, whose channels must stay
      // within 0 to 1. At t = 1.1 the scale is 1.132 and the turn 33°, while the colour rests at
      // its end value.
      const double c = std::clamp(t, 0.0, 1.0);
      const QColor color = QColor::fromRgbF(off.redF() + (on.redF() - off.redF()) * c, off.greenF() + (on.greenF() - off.greenF()) * c,
                                            off.blueF() + (on.blueF() - off.blueF()) * c, off.alphaF() + (on.alphaF() - off.alphaF()) * c);
      const double scale = 1 + 0.12 * t;
      // A full morph turns by π/6, or 30°, which is one twelfth of a circle. The twelve-sided
      // outline therefore comes to rest looking as it did at the start, and the turn is seen only
      // in motion.
      auto badge = tk::make<tavik::ShapeBadge>(tavik::MaterialShapes::cookie12Sided(), color, diameter, t * std::numbers::pi / 6);
      return WidgetRef(tk::Transform::scale(scale, badge));
    });
    // Its own layer: the morph repaints the shape, not the texts over it.
    auto positioned = tk::make<tk::Positioned>(tk::make<tk::IgnorePointer>(true, tk::make<tk::RepaintBoundary>(shape)));
    positioned->top = m.shapeTopOffset;
    // The offset belongs to the end edge, but Positioned is given left or right here, so the text
    // direction picks the side.
    if (tk::Directionality::of(context) == tk::TextDirection::rtl) positioned->left = m.shapeEndOffset;
    else positioned->right = m.shapeEndOffset;
    return positioned;
  }

  WidgetRef exitRow(tk::BuildContext& context, const OutboundView& view, const OutboundMetrics& m, DashboardDensity density) {
    const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
    const AppLocalizations t = AppLocalizations::of(context);
    // Suspended counts as running here, so the address keeps its full colour; only a stopped proxy
    // dims it.
    const bool running = view.status != OutboundRunStatus::notRunning;
    const tavik::AppTextStyle entry = density == DashboardDensity::mobile ? tavik::AppTextStyle::title1 : tavik::AppTextStyle::title2;
    tk::TextStyle figure = DashboardText::figure(context, entry, running ? scheme.onSurface : scheme.onSurfaceVariant);
    figure.letterSpacing = 0;
    // The address line gets this fixed height whether it holds an address, a skeleton or the
    // failure text, so the chips below stay in place as they change. The density scale is applied
    // to match the scaled figure.
    const double lineHeight = tavik::MeasureScope::of(context).textHeight(entry) * DashboardDensityScope::scaleOf(context);
    const bool hide = _watches.select(context, appSettingProvider, [](const AppSettingProps& s) { return s.hideIp; });

    WidgetRef address;
    switch (view.addressLine()) {
      case OutboundAddressLine::failed: {
        tk::TextStyle failed = figure;
        failed.color = scheme.error;
        address = oneLine(t.serviceFailed(), failed);
        break;
      }
      case OutboundAddressLine::skeleton: address = outboundPlaceholder(view, tk::make<tavik::SkeletonText>(140, figure)); break;
      case OutboundAddressLine::address: {
        // Relies on addressLine() giving this case only when info is set. The plain address is
        // kept for the sheet, while the text and the spoken label both go through shownIp(), so a
        // hidden address is not read out either.
        const QString ip = view.info->ip;
        auto press = tk::make<tavik::PressRegion>(tk::make<DashboardFitText>(shownIp(ip, hide), figure));
        press->shape = tavik::AppShape::all(4);
        press->stateOverlay = tavik::StateOverlay{true, true};
        // One handler for the pointer press and the accessibility tap. It copies the address,
        // because the view is gone by the time it runs.
        auto open = [this, ip] { screenOpeners().showIpQualitySheet(this->context(), ip); };
        press->onPressed = open;
        // The Semantics node around it speaks for the whole control, so the region adds no second
        // button for screen readers.
        press->excludeSemantics = true;
        tk::SemanticsProperties semantics;
        semantics.label = shownIp(ip, hide);
        semantics.hint = t.details(t.outboundIp());
        semantics.isButton = true;
        semantics.onTap = open;
        auto labelled = tk::make<tk::Semantics>(std::move(semantics), press);
        labelled->container = true;
        labelled->excludeChildren = true;
        address = tk::make<tavik::Tooltip>(t.details(t.outboundIp()), labelled);
        break;
      }
    }
    WidgetRef under;
    // After a failure the chips give way to the retry hint, which points to the badge on the same
    // row.
    if (view.failed) {
      under = tk::make<tk::SizedBox>(std::nullopt, density == DashboardDensity::mobile ? 28.0 : 24.0,
                                     tk::make<tk::Align>(tk::AlignmentDirectional::centerStart(), oneLine(t.tapIconToRetry(), DashboardText::label(context))));
    } else {
      under = ipChips(context, view, density == DashboardDensity::mobile);
    }
    auto lines = tk::make<tk::Column>(std::vector<WidgetRef>{
        tk::make<tk::SizedBox>(std::nullopt, lineHeight, tk::make<tk::Align>(tk::AlignmentDirectional::centerStart(), address)),
        tk::make<tk::SizedBox>(std::nullopt, 4.0), under});
    lines->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    lines->mainAxisSize = tk::MainAxisSize::min;

    // No info means no country, and the badge then shows its globe.
    const std::optional<QString> country = view.info ? std::optional(view.info->countryCode) : std::nullopt;
    // Empty when no address is shown, which makes refresh() skip the quality lookup.
    const QString retryIp = view.info ? view.info->ip : QString();
    auto badge = tk::make<_CountryBadge>(country, m.badgeSize, running, view.spinning, [this, retryIp] { refresh(retryIp); });
    auto row = tk::make<tk::Row>(std::vector<WidgetRef>{badge, tk::make<tk::Expanded>(lines)});
    row->spacing = 12;
    return row;
  }

  // A forced probe that keeps the shown address; a failed lookup of it runs again.
  void refresh(const QString& ip) {
    ProviderContainer& container = StateScope::containerOf(context());
    _probe->refresh({QString()});
    // The empty check comes first, so no quality provider is read for an empty address. A quality
    // result that retryReloadsQuality() turns down is left as it is.
    if (!ip.isEmpty() && retryReloadsQuality(container.read(ipQualityProvider(ip)))) refreshIpQuality(container, ip);
  }

  // Borrowed from the provider container, not owned; kept so that dispose() reaches the same
  // notifier as initState().
  OutboundIpProbe* _probe = nullptr;
  std::shared_ptr<tk::AnimationController> _run;
  std::shared_ptr<tk::CurvedAnimation> _runCurve;
  // Empty until the first build, which is how followRunning() knows to jump rather than animate.
  std::optional<bool> _running;
  StateWatches _watches{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> CurrentOutboundCard::createState() const { return std::make_unique<CurrentOutboundCardState>(); }

}  // namespace ov
