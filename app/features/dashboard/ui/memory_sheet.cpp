/*
 * Shows the memory figures in detail and lets the user make the core collect its garbage. One
 * snapshot feeds everything drawn; it starts as the one handed over by the opener and is replaced
 * by each successful poll and by the reading taken after a release. A release runs alongside the
 * polls: the tap sets a busy flag, the core is asked to collect, memory is read again, and a
 * banner reports the difference or the failure. Code that resumes after an await checks first that
 * the sheet is still there before it touches the context or the state.
 */
#include "app/features/dashboard/ui/memory_sheet.h"

#include "app/common/clock.h"
#include "app/common/num.h"
#include "app/common/print.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/rows/list_item.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/state_scope.h"
#include "app/common/ui/polling/active_polling.h"
#include "app/features/dashboard/ui/dashboard_style.h"
#include "app/features/dashboard/ui/memory_bar.h"
#include "app/models/common/traffic.h"
#include "app/models/path_glyph.h"
#include "app/providers/actions/core.h"
#include "app/providers/config.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/lists/list_header.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/motion/fade_through.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/animation/curves.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/rich_text.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/transitions.h"

namespace ov {

namespace {

using tavik::AppTextStyle;
namespace ramp = tavik::AppTextStyleExt;

// The shortest a release shows its loading state.
constexpr std::chrono::milliseconds kReleaseAtLeast{500};

const Glyph& broomGlyph() {
  static const Glyph g = pathGlyph({{GlyphRole::line, "M14 4l-4 8"}, {GlyphRole::body, "M6 12h8l2 8H4z"}});
  return g;
}

// The theme's style for `entry` with its colour replaced; size and weight stay with the theme.
tk::TextStyle styled(tk::BuildContext& context, AppTextStyle entry, QColor color, bool emphasized = false) {
  tk::TextStyle s = ramp::of(entry, context, emphasized);
  s.color = color;
  return s;
}

tk::WidgetRef text(const QString& value, const tk::TextStyle& style) { return tk::make<tk::Text>(value, style); }

// The head of the sheet: the total, the bar of the two shares and a note that the figures are
// estimates.
tk::WidgetRef overview(tk::BuildContext& context, const MemorySnapshot& snapshot, const tavik::ListInsets& insets) {
  const AppLocalizations& t = AppLocalizations::of(context);
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  const TrafficShow total = traffic(double(snapshot.total()));
  // One paragraph, so that value and unit share a baseline.
  tk::TextSpan span;
  // The space belongs to the value's span, so the gap has the width of the larger style.
  span.children = {tk::TextSpan{total.value + u' ', styled(context, AppTextStyle::title1, scheme.onSurface, true), {}},
                   tk::TextSpan{total.unit, styled(context, AppTextStyle::headline, scheme.onSurfaceVariant), {}}};
  auto figure = tk::make<tk::RichText>(span);
  auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{
      text(t.total(), styled(context, AppTextStyle::headline, scheme.onSurfaceVariant)), tk::make<tk::SizedBox>(std::nullopt, 4.0), figure,
      tk::make<tk::SizedBox>(std::nullopt, 16.0), memoryProportionBar(context, snapshot), tk::make<tk::SizedBox>(std::nullopt, 8.0),
      text(t.memoryEstimateDesc(), styled(context, AppTextStyle::footnote, scheme.onSurfaceVariant))});
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return tk::make<tk::Padding>(tk::EdgeInsets::only(insets.outer, 8, insets.outer, 0), column);
}

// One line of a section before formatting: the bytes stay a number so that memoryRow() can set
// them against a total.
struct MemoryRowData {
  QString label;
  qint64 bytes = 0;
};

// `total` is what the row's share is measured against: the section's own size, not the sum of app
// and core.
tk::WidgetRef memoryRow(tk::BuildContext& context, const MemoryRowData& row, qint64 total) {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  auto item = tk::make<ListItem>(tk::make<tk::Text>(row.label));
  item->trailing = tk::make<tk::Padding>(tk::EdgeInsets::only(20, 0, 0, 0),
                                         text(memoryShareText(row.bytes, total), styled(context, AppTextStyle::subheadline, scheme.onSurfaceVariant)));
  return item;
}

// A header with the section's size at its end, then its rows as one group that animates its
// height and fades between row sets of another `rowsKey`.
tk::WidgetRef memorySection(tk::BuildContext& context, const QString& title, qint64 bytes, std::vector<tk::WidgetRef> rows, int rowsKey) {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  auto header = tk::make<tavik::ListHeader>(title);
  header->trailing = text(show(traffic(double(bytes))), styled(context, AppTextStyle::footnote, scheme.onSurfaceVariant));
  // The key tells the fade whether this is the same group. With an equal key the rows are updated
  // in place, so a poll that merely changes figures does not fade.
  auto group = tk::make<tk::KeyedSubtree>(tavik::generateGroup(rows), tk::valueKey(rowsKey));
  auto sized = tk::make<tk::AnimatedSize>(tk::make<tavik::FadeThroughBox>(group, tk::Alignment::topCenter()),
                                          tavik::BuildContextExtension::motionDuration(context, tk::Duration(std::chrono::milliseconds(300))),
                                          tk::Easing::standard);
  // Both the box and the fade are anchored at the top, so the rows stay under the header while the
  // height changes.
  sized->alignment = tk::Alignment::topCenter();
  auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{header, sized});
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return column;
}

class MemorySheetState final : public ActivePollingMixin<tk::State<MemorySheet>> {
 public:
  void initState() override {
    // Set before the mixin's initState(), so that the first build and whatever the mixin starts
    // find the opener's figures instead of an empty snapshot.
    _snapshot = widget().snapshot;
    ActivePollingMixin<tk::State<MemorySheet>>::initState();
  }
  std::chrono::milliseconds pollInterval() const override { return std::chrono::milliseconds(2000); }

  // Unlike the card, the sheet shows each good reading at once, with no comparison and no wait for
  // the beat. A failed or overtaken read changes nothing.
  QCoro::Task<void> poll(PollLoop::IsCurrent isCurrent) override {
    std::optional<MemorySnapshot> read = co_await readMemorySnapshot(StateScope::containerOf(context()), widget().appBytes);
    if (!read || !isCurrent()) co_return;
    setState([&] { _snapshot = *read; });
  }

  tk::WidgetRef build(tk::BuildContext& context) override {
    const AppLocalizations& t = AppLocalizations::of(context);
    const tavik::ListInsets insets = tavik::ListInsets::of(context);
    // The app has a single row, so its own size is also its total.
    std::vector<tk::WidgetRef> appRows{memoryRow(context, {t.memoryAppResident(), _snapshot.app}, _snapshot.app)};
    std::vector<tk::WidgetRef> coreRows;
    // Without stats there is no breakdown, and one centred line takes its place. The test must
    // come before coreRowsOf(), which dereferences the stats.
    if (!_snapshot.stats) {
      auto notRunning = tk::make<ListItem>(tk::make<tk::Center>(tk::make<tk::Text>(t.memoryCoreNotRunning())));
      coreRows.push_back(notRunning);
    } else {
      for (const MemoryRowData& row : coreRowsOf(t, _snapshot)) coreRows.push_back(memoryRow(context, row, _snapshot.core));
    }
    // The keys are 0 for the app, 1 for the core's breakdown and 2 for the line that it is not
    // running. When the core stops, its key goes from 1 to 2 and the section fades; the app's
    // section keeps 0 and does not.
    auto body = tk::make<tk::Column>(std::vector<tk::WidgetRef>{
        overview(context, _snapshot, insets), memorySection(context, t.app(), _snapshot.app, std::move(appRows), 0),
        memorySection(context, t.core(), _snapshot.core, std::move(coreRows), _snapshot.stats ? 1 : 2)});
    body->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    const double top = contentTopPadding(context), bottom = tavik::BuildContextExtension::bottomInset(context) + 20;
    auto list = tk::make<tk::SingleChildScrollView>(tk::make<tk::Padding>(insets.page(top, bottom), body));

    auto scaffold = tk::make<Scaffold>(list);
    scaffold->title = t.memoryInfo();
    tavik::IconButtonData release;
    release.glyph = broomGlyph();
    release.tooltip = t.releaseMemory();
    release.onPressed = tavik::ActionRef([this] { handleRelease(); });
    release.isLoading = _releasing;
    scaffold->actions = {release};
    return scaffold;
  }

 private:
  // Needs `s.stats` to be set. The row for the rest is added only when there is a positive rest,
  // so no empty or negative line appears.
  static std::vector<MemoryRowData> coreRowsOf(const AppLocalizations& t, const MemorySnapshot& s) {
    std::vector<MemoryRowData> rows{{t.memoryCoreHeapInuse(), s.stats->heapInuse},
                                    {t.memoryCoreHeapIdle(), s.stats->heapIdle},
                                    {t.memoryCoreStack(), s.stats->stackInuse},
                                    {t.memoryCoreRuntime(), s.stats->runtimeOther}};
    if (s.coreOther() > 0) rows.push_back({t.other(), s.coreOther()});
    return rows;
  }

  // The bytes released; fails when "core.gc" fails.
  QCoro::Task<qint64> release() {
    // A copy taken before the collection, because a poll may replace _snapshot during the awaits
    // and the difference must be measured from the start.
    const MemorySnapshot before = _snapshot;
    auto token = _guard.token();
    // The shared pointer keeps the action alive until the await below is over.
    const std::shared_ptr<CoreAction> core = StateScope::containerOf(context()).read(coreActionProvider);
    co_await core->forceGc();
    // The token turns false once the sheet is gone; context() and widget() must not be used after
    // that. The 0 is then not shown, as runRelease() checks its own token as well.
    if (!token) co_return 0;
    std::optional<MemorySnapshot> after = co_await readMemorySnapshot(StateScope::containerOf(context()), widget().appBytes);
    if (!after || !token) co_return 0;
    setState([&] { _snapshot = *after; });
    co_return memoryReleasedBytes(before, *after);
  }

  // Taps during a release are ignored. The returned task is dropped on purpose: a QCoro task
  // starts at once and runs on without its handle.
  void handleRelease() {
    if (_releasing) return;
    setState([&] { _releasing = true; });
    runRelease();
  }

  // Runs one release to its end and reports it. It catches what release() throws, since nobody
  // awaits this task.
  QCoro::Task<void> runRelease() {
    auto token = _guard.token();
    QString message;
    tavik::BannerLevel level = tavik::BannerLevel::success;
    // The release starts here, before the delay, so the two run side by side. A collection of 200
    // ms keeps the button loading for 500 ms, one of 1200 ms for 1200 ms and not 1700.
    QCoro::Task<qint64> releasing = release();
    co_await delay(kReleaseAtLeast);
    std::exception_ptr failure;
    qint64 released = 0;
    try {
      // An exception thrown while the delay was running is kept in the task and comes out at this
      // await.
      released = co_await std::move(releasing);
    } catch (...) {
      failure = std::current_exception();
    }
    // The failure is logged whether or not the sheet is still there to report it.
    if (failure) commonPrint().log(QStringLiteral("releaseMemory error: ") + compactError(failure), coreFailureLogLevel(failure));
    // From here on the context and the state are used, so a closed sheet ends the task.
    if (!token) co_return;
    const AppLocalizations& t = AppLocalizations::of(context());
    if (failure) {
      message = t.releaseMemoryFailed();
      level = tavik::BannerLevel::error;
    } else {
      message = memoryReleasedText(t, released);
    }
    setState([&] { _releasing = false; });
    dialogs().showBanner(message, level);
  }

  MemorySnapshot _snapshot;
  // True from the tap until runRelease() has its result; it blocks a second release and shows the
  // button as loading.
  bool _releasing = false;
  tavik::ViewGuard _guard{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> MemorySheet::createState() const { return std::make_unique<MemorySheetState>(); }

}  // namespace ov
