/*
 * Draws the live upload and download speeds, either as one card with two tiles or as a card per
 * direction. Two providers feed it: the history of samples, which gives the current speed, the
 * peak and the chart, and the running totals. Each widget selects just the values it draws, so a
 * new sample always concerns the chart but rebuilds the card around it only when a figure there
 * changes. The chart is laid behind the text in a stack and reaches slightly past the edges, where
 * the rounded outline cuts it off.
 */
#include "app/features/dashboard/ui/network_speed_card.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/state_scope.h"
#include "app/features/dashboard/dashboard_card_geometry.h"
#include "app/features/dashboard/dashboard_numbers.h"
#include "app/features/dashboard/ui/dashboard_card.h"
#include "app/features/dashboard/ui/dashboard_card_header.h"
#include "app/features/dashboard/ui/dashboard_density_scope.h"
#include "app/common/ui/glyphs/dashboard_glyphs.h"
#include "app/features/dashboard/ui/dashboard_style.h"
#include "app/features/dashboard/ui/dashboard_text.h"
#include "app/providers/app_state.h"
#include "app/tavik_ui/charts/line_chart.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/rich_text.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tavik::AppTextStyle;

namespace TrafficDirectionExt {

// The choice is binary throughout these helpers: whatever is not upload is treated as download.
QString labelOf(const AppLocalizations& t, TrafficDirection direction) {
  return direction == TrafficDirection::upload ? t.trafficUpload() : t.trafficDownload();
}

QColor glyphColorOf(const tavik::ColorScheme& scheme, TrafficDirection direction) {
  return direction == TrafficDirection::upload ? scheme.onSurfaceVariant : scheme.primary;
}

// Differs from glyphColorOf() for upload alone, where the chart takes the accent and the glyph a
// neutral tone.
QColor colorOf(const tavik::ColorScheme& scheme, TrafficDirection direction) {
  return direction == TrafficDirection::upload ? DashboardColors::of(scheme).mutedAccent : scheme.primary;
}

}  // namespace TrafficDirectionExt

namespace {

constexpr int kHistory = 30;            // samples across the chart
constexpr double kChartFloor = 8192;    // bytes per second: slow traffic stays low

const Glyph& glyphOf(TrafficDirection d) { return d == TrafficDirection::upload ? DashboardGlyphs::arrowUp() : DashboardGlyphs::arrowDown(); }

// The value in the figure style, a space and the unit in the unit style, on one clipped line.
tk::WidgetRef figure(tk::BuildContext& context, double bytesPerSecond, AppTextStyle figureStyle, AppTextStyle unitStyle) {
  // traffic() splits the number as if it were a plain size; speedUnit() then supplies the unit as
  // a rate.
  const TrafficShow show = traffic(bytesPerSecond);
  tk::TextSpan span;
  span.children = {tk::TextSpan{show.value, DashboardText::figure(context, figureStyle), {}},
                   tk::TextSpan{QStringLiteral(" ") + speedUnit(show), DashboardText::unit(context, unitStyle), {}}};
  auto text = tk::make<tk::RichText>(span);
  text->maxLines = 1;
  text->softWrap = false;
  // The text scale and reading direction of the surroundings are set on the rich text by hand.
  text->textScale = tk::MediaQuery::textScalerOf(context).factor;
  text->textDirection = tk::Directionality::of(context);
  return text;
}

// The samples, rebuilding only when they differ: a full history of equal samples (an idle proxy
// sending nothing) draws the same chart, and its slide would move nothing visible.
QList<Traffic> watchDrawnSamples(tk::BuildContext& context, StateWatches& watches) {
  // The selected value is the list without the history's version. Once the history is full of
  // zeros, one more zero gives an equal list and so no rebuild.
  return watches.select(context, trafficsProvider, [](const FixedList<Traffic>& h) { return h.list(); });
}

// One direction's chart, an element of its own that alone follows the samples: a slide of the
// history rebuilds and repaints the chart, while the card around it (figures, clip, shadow)
// rebuilds only when a text it shows changes.
class SpeedChart final : public tk::StatefulWidget {
 public:
  explicit SpeedChart(TrafficDirection direction) : direction(direction) {}
  TrafficDirection direction;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class SpeedChartState final : public tk::State<SpeedChart> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    // Called for the subscription alone, and its result is dropped. The next line reads the whole
    // history, because the chart also needs the version, which the selected list lacks.
    watchDrawnSamples(context, _watches);
    const FixedList<Traffic> history = StateScope::containerOf(context).read(trafficsProvider);
    const TrafficDirection d = widget().direction;
    std::vector<double> values;
    values.reserve(size_t(history.size()));
    for (const Traffic& t : history.list()) values.push_back(trafficOf(t, d));
    // The boundary keeps the chart's repaints to itself, so a slide does not repaint the card's
    // text and shadow.
    return tk::make<tk::RepaintBoundary>(tk::make<tavik::LineChart>(std::move(values), history.version(), kHistory, kChartFloor,
                                                                     TrafficDirectionExt::colorOf(tavik::BuildContextExtension::colorScheme(context), d)));
  }

 private:
  StateWatches _watches{this};
};

std::unique_ptr<tk::StateBase> SpeedChart::createState() const { return std::make_unique<SpeedChartState>(); }

// The last sample of one direction, in bytes per second; 0 before the first.
double lastSpeedOf(const FixedList<Traffic>& history, TrafficDirection d) {
  // The newest sample is at the end. The empty case is handled first because last() must not be
  // called on an empty list.
  return history.list().isEmpty() ? 0 : trafficOf(history.list().last(), d);
}

tk::WidgetRef totalLine(tk::BuildContext& context, double total) {
  return DashboardText::line(AppLocalizations::of(context).trafficTotal(dashboardTraffic(total)), DashboardText::label(context));
}

// A direction in the two-tile card: a block at least width / 1.45 high, the chart behind.
tk::WidgetRef speedTile(tk::BuildContext& context, TrafficDirection d, double speed, double total) {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  const AppLocalizations& t = AppLocalizations::of(context);
  const double scale = DashboardDensityScope::scaleOf(context);
  tk::TextStyle footnote = tavik::AppTextStyleExt::of(AppTextStyle::footnote, context, true);
  footnote.color = scheme.onSurfaceVariant;
  // Where the chart begins, measured from the tile's top: one line of the label plus 18, which is
  // the 14 of top padding and the 4 under the label row. A 13 px font with no height of its own at
  // scale 1 gives 13 * 1.2 + 18 = 33.6, about where the figure starts.
  const double chartTop = footnote.resolvedFontSize() * footnote.height.value_or(1.2) * scale + 18;

  auto labelRow = tk::make<tk::Row>(std::vector<tk::WidgetRef>{
      tk::make<tavik::GlyphIcon>(glyphOf(d), std::nullopt, 16.0, TrafficDirectionExt::glyphColorOf(scheme, d)),
      tk::make<tk::Flexible>(DashboardText::line(TrafficDirectionExt::labelOf(t, d), footnote))});
  labelRow->spacing = 4;
  auto content = tk::make<tk::Column>(std::vector<tk::WidgetRef>{labelRow, tk::make<tk::SizedBox>(std::nullopt, 4.0),
                                                                 figure(context, speed, AppTextStyle::title1, AppTextStyle::footnote),
                                                                 totalLine(context, total)});
  content->crossAxisAlignment = tk::CrossAxisAlignment::start;
  content->mainAxisSize = tk::MainAxisSize::min;

  // Positioned by its edges, the chart takes its size from the stack, which the text sizes. The -2
  // moves the ends of the line outside the tile, where they are clipped. It comes first in the
  // stack so that the text is painted over it.
  auto behind = tk::make<tk::Positioned>(tk::make<SpeedChart>(d));
  behind->left = -2;
  behind->right = -2;
  behind->bottom = -2;
  behind->top = chartTop;
  auto stack = tk::make<tk::Stack>(
      std::vector<tk::WidgetRef>{behind, tk::make<tk::Padding>(tk::EdgeInsets::only(16, 14, 16, 12), content)});
  // The stack must let the overhang through; the cut is made by the rounded shape around it.
  stack->clipBehavior = tk::Clip::none;
  const auto shape = tavik::AppShape::all(22);
  const tk::TextDirection direction = tk::Directionality::of(context);
  auto clipped = tk::make<tk::ClipShape>(tk::RenderClip::Kind::path, tk::ColoredBox(DashboardColors::of(scheme).block, stack));
  // Shape and direction are captured by value, as the clipper runs after this function has
  // returned.
  clipped->clipper = [shape, direction](QSizeF size) { return shape->getOuterPath(QRectF(QPointF(0, 0), size), direction); };
  // The width is known only at layout, hence the builder. A tile 145 wide is at least 100 high,
  // and as the maximum is infinite, larger text can still make it grow. `clipped` is built once
  // and reused when the constraints change.
  return tk::make<tk::LayoutBuilder>([clipped](tk::BuildContext&, const tk::BoxConstraints& c) -> tk::WidgetRef {
    return tk::make<tk::ConstrainedBox>(tk::BoxConstraints(0, tk::kInfinity, c.maxWidth / 1.45, tk::kInfinity), clipped);
  });
}

class NetworkSpeedCardState final : public tk::State<NetworkSpeedCard> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    const AppLocalizations& t = AppLocalizations::of(context);
    // Only the two latest speeds are selected, so a slide that leaves both as they were rebuilds
    // the charts and not the card.
    const auto last = _watches.select(context, trafficsProvider, [](const FixedList<Traffic>& h) {
      return std::pair(lastSpeedOf(h, TrafficDirection::upload), lastSpeedOf(h, TrafficDirection::download));
    });
    // Watched whole, since the card shows both directions of the total.
    const Traffic total = _watches.watch(context, totalTrafficProvider);
    std::vector<tk::WidgetRef> tiles;
    // Upload comes first. Expanded splits the width evenly: in a row 330 wide the gap of 10 leaves
    // 160 for each tile, which makes each at least 160 / 1.45, about 110, high.
    for (TrafficDirection d : {TrafficDirection::upload, TrafficDirection::download})
      tiles.push_back(tk::make<tk::Expanded>(
          speedTile(context, d, d == TrafficDirection::upload ? last.first : last.second, trafficOf(total, d))));
    auto row = tk::make<tk::Row>(std::move(tiles));
    row->spacing = 10;
    row->crossAxisAlignment = tk::CrossAxisAlignment::start;
    return dashboardTitledCard(DashboardGlyphs::gauge(), t.networkSpeed(), row, t.networkSpeed());
  }

 private:
  StateWatches _watches{this};
};

// The card of a single direction; every value it selects is narrowed to that direction.
class SpeedCardState final : public tk::State<SpeedCard> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    const TrafficDirection d = widget().direction;
    const AppLocalizations& t = AppLocalizations::of(context);
    const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
    const DashboardDensity density = DashboardDensityScope::of(context);
    const bool compact = density == DashboardDensity::compact;
    const double scale = DashboardDensityScope::scaleOf(context);
    // The figures the card shows, so that a slide keeping them rebuilds the chart alone.
    const auto [speed, peakSpeed] = _watches.select(context, trafficsProvider, [d](const FixedList<Traffic>& h) {
      // The peak is that of the samples held in the history, not of the whole session, so it drops
      // once the highest sample has slid out.
      return std::pair(lastSpeedOf(h, d), trafficPeak(h.list(), d));
    });
    // Selecting one direction keeps the download card from rebuilding when just the upload total
    // has changed.
    const double total = _watches.select(context, totalTrafficProvider, [d](const Traffic& v) { return trafficOf(v, d); });

    auto title = DashboardText::line(TrafficDirectionExt::labelOf(t, d), DashboardText::cardTitle(context));
    // dashboardTraffic() writes a size, as it does for the totals, so the "/s" that makes it a
    // speed is added here.
    auto peak = DashboardText::line(t.trafficPeak(dashboardTraffic(peakSpeed) + QStringLiteral("/s")), DashboardText::label(context));
    // The Expanded takes the width left by glyph and title, and the alignment puts the peak at its
    // far end, which follows the reading direction.
    auto top = tk::make<tk::Row>(std::vector<tk::WidgetRef>{
        tk::make<tavik::GlyphIcon>(glyphOf(d), std::nullopt, 18.0, TrafficDirectionExt::glyphColorOf(scheme, d)), title,
        tk::make<tk::Expanded>(tk::make<tk::Align>(tk::AlignmentDirectional::centerEnd(), peak))});
    top->spacing = 8;
    const DashboardPadding pad = dashboardCardPadding(density);
    auto content = tk::make<tk::Column>(std::vector<tk::WidgetRef>{
        tk::make<tk::SizedBox>(std::nullopt, 24 * scale, top), tk::make<tk::SizedBox>(std::nullopt, compact ? 6.0 : 10.0),
        figure(context, speed, compact ? AppTextStyle::largeTitle : AppTextStyle::display, AppTextStyle::subheadline),
        tk::make<tk::SizedBox>(std::nullopt, 2.0), totalLine(context, total)});
    content->crossAxisAlignment = tk::CrossAxisAlignment::start;
    content->mainAxisSize = tk::MainAxisSize::min;

    auto behind = tk::make<tk::Positioned>(tk::make<SpeedChart>(d));
    behind->left = -3;
    behind->right = -3;
    behind->bottom = -3;
    // Here the chart has a fixed height at the card's bottom, unlike the tile's, which reaches up
    // to the label.
    behind->height = compact ? 62.0 : 88.0;
    auto stack = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{
        behind, tk::make<tk::Padding>(tk::EdgeInsets::symmetric(pad.horizontal, pad.vertical), content)});
    stack->clipBehavior = tk::Clip::none;
    stack->fit = tk::StackFit::loose;
    auto card = tk::make<DashboardCard>(stack);
    // The card's own padding is zero and the text is padded inside the stack instead, so that the
    // chart can run to the card's edges. The card then clips the 3 by which it overhangs.
    card->padding = tk::EdgeInsets::all(0);
    card->clipBehavior = tk::Clip::antiAlias;
    card->semanticLabel = TrafficDirectionExt::labelOf(t, d);
    return card;
  }

 private:
  StateWatches _watches{this};
};

}  // namespace

// These stand at the end because the state classes live in the unnamed namespace above, where the
// header cannot name them.
std::unique_ptr<tk::StateBase> NetworkSpeedCard::createState() const { return std::make_unique<NetworkSpeedCardState>(); }
std::unique_ptr<tk::StateBase> SpeedCard::createState() const { return std::make_unique<SpeedCardState>(); }

}  // namespace ov
