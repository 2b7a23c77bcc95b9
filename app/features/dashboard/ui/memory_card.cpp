/*
 * Draws the dashboard's memory card and keeps its figures fresh. A poll reads a snapshot, drops it
 * when the drawn card would stay the same, and otherwise hands it to the traffic beat, whose
 * callback stores it and triggers the rebuild. The layout follows the density: on mobile the card
 * takes its least height and is tappable as a whole, elsewhere it fills the height it is given and
 * has a button. Opening the detail sheet stops the polls, and closing it starts them again.
 */
#include "app/features/dashboard/ui/memory_card.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/state_scope.h"
#include "app/common/num.h"
#include "app/common/ui/polling/active_polling.h"
#include "app/features/connection/ui/condition_blocks.h"
#include "app/features/dashboard/ui/dashboard_card.h"
#include "app/features/dashboard/ui/dashboard_card_header.h"
#include "app/features/dashboard/ui/dashboard_density_scope.h"
#include "app/features/dashboard/ui/dashboard_style.h"
#include "app/features/dashboard/ui/dashboard_text.h"
#include "app/features/dashboard/ui/memory_bar.h"
#include "app/features/dashboard/ui/memory_sheet.h"
#include "app/features/dashboard/ui/dashboard_icon_button.h"
#include "app/common/ui/nested_sheet.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "app/features/dashboard/ui/traffic_beat_mixin.h"
#include "app/models/path_glyph.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/rich_text.h"
#include "toolkit/widgets/text.h"

namespace ov {

namespace {

using tavik::AppTextStyle;

// A chip with three pins above and three below.
const Glyph& memoryGlyph() {
  // Built on the first call and shared afterwards, so the paths are not parsed again at each
  // rebuild.
  static const Glyph g = pathGlyph({{GlyphRole::body, "M5 7h14v10H5z"}, {GlyphRole::line, "M8 4v3M12 4v3M16 4v3M8 17v3M12 17v3M16 17v3"}});
  return g;
}

// The value in `figure`, a space and the unit in `unit`, on one line.
tk::WidgetRef sizeLine(qint64 bytes, const tk::TextStyle& figure, const tk::TextStyle& unit) {
  const TrafficShow show = traffic(double(bytes));
  tk::TextSpan span;
  span.children = {tk::TextSpan{show.value, figure, {}}, tk::TextSpan{QStringLiteral(" ") + show.unit, unit, {}}};
  auto text = tk::make<tk::RichText>(span);
  text->maxLines = 1;
  text->softWrap = false;
  return text;
}

// A dot, a label and a size in one row. The colour has to be the one the bar gives the same share,
// since nothing else links the two.
tk::WidgetRef legendEntry(tk::BuildContext& context, const QColor& color, const QString& label, qint64 bytes) {
  const tk::TextStyle labelStyle = DashboardText::label(context);
  tk::TextStyle sizeStyle = tavik::AppTextStyleExt::of(AppTextStyle::footnote, context);
  // Digits of equal width keep the entry from changing its width when, say, 111 becomes 888.
  sizeStyle.tabularFigures = true;
  const TrafficShow show = traffic(double(bytes));
  tk::BoxDecoration circle;
  circle.color = color;
  circle.shape = tk::BoxShape::circle;
  auto dot = tk::make<tk::SizedBox>(8.0, 8.0, tk::make<tk::DecoratedBox>(circle));
  auto row = tk::make<tk::Row>(std::vector<tk::WidgetRef>{dot, tk::make<tk::SizedBox>(6.0, std::nullopt), DashboardText::line(label, labelStyle),
                                                          tk::make<tk::SizedBox>(6.0, std::nullopt),
                                                          DashboardText::line(show.value + u' ' + show.unit, sizeStyle)});
  // The row takes just the width of its content, so that two entries can share a line of the wrap.
  row->mainAxisSize = tk::MainAxisSize::min;
  return row;
}

// The total, the bar and the legend of one snapshot.
tk::WidgetRef memorySummary(tk::BuildContext& context, const MemorySnapshot& snapshot, DashboardDensity density) {
  const AppLocalizations& t = AppLocalizations::of(context);
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  const QColor coreColor = DashboardColors::of(scheme).mutedAccent;
  const bool mobile = density == DashboardDensity::mobile;
  std::vector<tk::WidgetRef> children;
  children.push_back(sizeLine(snapshot.total(), DashboardText::figure(context, mobile ? AppTextStyle::title1 : AppTextStyle::title2),
                              DashboardText::unit(context, AppTextStyle::footnote)));
  // On mobile the column is as high as its content, so the gap is a fixed 14. Otherwise an empty
  // Expanded takes the spare height and pushes the bar and legend to the bottom; this needs a
  // bounded height, which build() provides by wrapping the summary in an Expanded too.
  children.push_back(mobile ? tk::WidgetRef(tk::make<tk::SizedBox>(std::nullopt, 14.0)) : tk::make<tk::Expanded>(tk::SizedBox::shrink()));
  children.push_back(memoryProportionBar(context, snapshot));
  children.push_back(tk::make<tk::SizedBox>(std::nullopt, density == DashboardDensity::compact ? 8.0 : 10.0));
  // Where both entries do not fit on one line, the core's goes to the next.
  children.push_back(tk::make<ChipWrap>(std::vector<tk::WidgetRef>{legendEntry(context, scheme.primary, t.app(), snapshot.app),
                                                                   legendEntry(context, coreColor, t.core(), snapshot.core)},
                                        16.0, 4.0));
  auto column = tk::make<tk::Column>(std::move(children));
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  column->mainAxisSize = mobile ? tk::MainAxisSize::min : tk::MainAxisSize::max;
  return column;
}

// The polling mixin decides when to read, and the beat mixin decides when a result that was read
// gets shown.
class MemoryCardState final : public TrafficBeatMixin<ActivePollingMixin<tk::State<MemoryCard>>> {
 public:
  std::chrono::milliseconds pollInterval() const override { return std::chrono::milliseconds(2000); }
  // One sheet at a time, and the card rests while it is open.
  bool ownCanPoll() const override { return !_detailOpen; }

  // A failed read leaves the last figures standing. isCurrent() is asked after the await because
  // the poll may have been overtaken meanwhile, and its result must then not reach the state.
  QCoro::Task<void> poll(PollLoop::IsCurrent isCurrent) override {
    std::optional<MemorySnapshot> read = co_await readMemorySnapshot(StateScope::containerOf(context()), widget().appBytes);
    if (!read || !isCurrent()) co_return;
    // The comparison counts only once a poll has got through, so the first reading is passed on
    // even if it looks like the initial snapshot.
    if (_pollsShown && drawnAlike(*read, _shown)) co_return;  // nothing the card draws moved
    _pollsShown = true;
    // The snapshot is copied into the callback, because the beat may come after this coroutine and
    // its `read` are gone.
    showOnBeat([this, snapshot = *read] { setState([&] { _shown = snapshot; }); });
  }

  tk::WidgetRef build(tk::BuildContext& context) override {
    const AppLocalizations& t = AppLocalizations::of(context);
    const DashboardDensity density = DashboardDensityScope::of(context);
    const bool mobile = density == DashboardDensity::mobile;
    auto header = tk::make<DashboardCardHeader>(memoryGlyph(), t.memoryInfo());
    header->chevron = mobile;
    if (!mobile) {
      auto open = tk::make<DashboardIconButton>(tavik::DisclosureIndicator::chevron(), t.details(t.memoryInfo()), [this] { showDetail(); });
      header->actions = {tk::Transform::translate(QPointF(8, 0), open)};
    }
    // The gap under the header is 12 on mobile, 4 in the compact density and 6 otherwise.
    const double gap = mobile ? 12 : density == DashboardDensity::compact ? 4 : 6;
    tk::WidgetRef summary = memorySummary(context, _shown, density);
    if (!mobile) summary = tk::make<tk::Expanded>(summary);
    auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{header, tk::make<tk::SizedBox>(std::nullopt, gap), summary});
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = mobile ? tk::MainAxisSize::min : tk::MainAxisSize::max;
    auto card = tk::make<DashboardCard>(column);
    card->semanticLabel = t.memoryInfo();
    // On mobile the header's chevron is just a sign; the tap is taken by the whole card.
    if (mobile) card->onTap = [this] { showDetail(); };
    return card;
  }

 private:
  // Opens the sheet with the figures now on the card. A second tap while it is open returns at
  // once. The flag is set before the polling stops, so ownCanPoll() already refuses by then.
  void showDetail() {
    if (_detailOpen) return;
    _detailOpen = true;
    stopPolling();
    // Copies for the sheet's builder, which outlives this call and so takes neither `this` nor
    // references to locals.
    const MemorySnapshot shown = _shown;
    const std::function<qint64()> appBytes = widget().appBytes;
    _guard.then(showNestedSheet<bool>(context(), [shown, appBytes](tk::BuildContext&) -> tk::WidgetRef {
      auto sheet = tk::make<MemorySheet>(shown);
      sheet->appBytes = appBytes;
      return sheet;
    }),
                [this](const std::optional<bool>&) {
                  // The flag has to fall before the restart, since ownCanPoll() would otherwise
                  // still say no.
                  _detailOpen = false;
                  restartPolling();
                });
  }

  // What build() draws: a default snapshot until the first poll is shown.
  MemorySnapshot _shown;
  bool _pollsShown = false;  // a poll's snapshot was shown (or is held for the beat)
  bool _detailOpen = false;
  tavik::ViewGuard _guard{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> MemoryCard::createState() const { return std::make_unique<MemoryCardState>(); }

}  // namespace ov
