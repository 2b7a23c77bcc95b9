/*
 * Puts the about page together and runs its two actions, the manual update check and the switch to
 * developer mode. The page state watches the checkUpdate loading flag; the same value drives the
 * scaffold's loading sign and the hero's button, while _checkUpdate reads that flag before it
 * starts. Setting rows write through appSettingProvider, and the check takes its channel from
 * there when pressed. Callbacks run long after build has returned, so they hold values or the
 * provider container's address and no build context.
 */
#include "app/features/about/ui/about_view.h"

#include "app/common/app_update.h"
#include "app/common/l10n_labels.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/app_runs.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/rows/config_items.h"
#include "app/common/ui/rows/list_item.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/state_scope.h"
#include "app/features/about/ui/about_glyphs.h"
#include "app/l10n/locale.h"
#include "app/providers/actions/common.h"
#include "app/providers/config.h"
#include "app/providers/progress.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/measure/measure.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/text.h"

namespace ov {

namespace {

using tk::WidgetRef;

constexpr double kAboutMarkSize = 68;
constexpr double kAboutIntroWidth = 420;

// Shortens an address for display: the 3 added to the index skips "://" itself, and text without a
// scheme comes back unchanged.
QString withoutScheme(const QString& address) {
  const qsizetype at = address.indexOf(QStringLiteral("://"));
  return at < 0 ? address : address.mid(at + 3);
}

QString installedPackageVersion() { return appRuns().packageInfo().version; }

// The source archive of the installed version; the release page for a version it cannot name.
QString sourceAddress() {
  // This runs while the page is being built, so a version text that does not parse must end in a
  // usable link and not in an exception leaving build. Other exceptions are not caught here.
  try {
    return ostrelCorrespondingSourceUri(installedPackageVersion()).toString();
  } catch (const ReleaseFormatException&) {
    return releasePageUri().toString();
  }
}

// Harmless to repeat: with the mode already on, the setting keeps its value and only the banner
// shows again.
void enableDeveloperMode(ProviderContainer& container) {
  container.notifier(appSettingProvider).update([](AppSettingProps p) {
    p.developerMode = true;
    return p;
  });
  dialogs().showBanner(currentAppLocalizations().developerModeEnableTip(), tavik::BannerLevel::success);
}

WidgetRef autoCheckRow(tk::BuildContext& context) {
  auto row = tk::make<ConfigToggleItem>(
      [](StateWatches& watches, const tk::BuildContext& context) {
        return watches.select(context, appSettingProvider, [](const AppSettingProps& p) { return p.autoCheckUpdate; });
      },
      [](const AppLocalizations& t) { return t.autoCheckUpdate(); },
      [](ProviderContainer& container, const bool& on) {
        // The update function gets the settings by value and returns the changed copy, so every
        // field but this one keeps its present value.
        container.notifier(appSettingProvider).update([on](AppSettingProps p) {
          p.autoCheckUpdate = on;
          return p;
        });
      });
  row->leading = tk::make<_GlyphBadge>(AboutGlyphs::refresh());
  row->minTileHeight = _GlyphBadge::rowHeightOf(context);
  return row;
}

// The choices appear in the order listed, stable before pre. Picking one only stores it; the next
// check reads it.
WidgetRef channelRow(tk::BuildContext& context) {
  auto row = tk::make<ConfigOptionsItem<UpdateChannel>>(
      [](StateWatches& watches, const tk::BuildContext& context) {
        return watches.select(context, appSettingProvider, [](const AppSettingProps& p) { return p.updateChannel; });
      },
      [](const AppLocalizations& t) { return t.updateChannel(); },
      [](ProviderContainer& container, const UpdateChannel& channel) {
        container.notifier(appSettingProvider).update([channel](AppSettingProps p) {
          p.updateChannel = channel;
          return p;
        });
      },
      std::vector<UpdateChannel>{UpdateChannel::stable, UpdateChannel::pre},
      [](const UpdateChannel& channel) { return label(channel); });
  row->leading = tk::make<_GlyphBadge>(AboutGlyphs::channel());
  row->minTileHeight = _GlyphBadge::rowHeightOf(context);
  return row;
}

class AboutViewState final : public tk::State<AboutView> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    const AppLocalizations t = AppLocalizations::of(context);
    const bool checking = _watches.watch(context, loadingProvider(LoadingTag::checkUpdate));
    // The builder's own context c lies inside the scaffold, so the paddings and insets below are
    // looked up from there and not from above it. It runs after this build has returned, hence t
    // and checking are captured by value.
    auto body = tk::make<tk::Builder>([t, checking](tk::BuildContext& c) -> WidgetRef {
      std::vector<WidgetRef> children{
          tk::make<tk::Padding>(tk::EdgeInsets::only(0, 8, 0, 8),
                                tk::make<_AboutHero>(checking, [container = &StateScope::containerOf(c)] { AboutView::_checkUpdate(*container); },
                                                     [container = &StateScope::containerOf(c)] { enableDeveloperMode(*container); })),
          tavik::generateSection({autoCheckRow(c), channelRow(c)}, {.atTop = false, .footer = std::nullopt, .last = false, .title = t.update()}),
          tavik::generateSection(
              {AboutView::_buildLinkItem(AboutGlyphs::source(), QStringLiteral("GPL-3.0 · OstrelVeltra"), t.source(),
                                         sourceAddress()),
               AboutView::_buildLinkItem(AboutGlyphs::project(), withoutScheme(QString::fromLatin1(kUpstreamClientRepository)),
                                         QStringLiteral("Harbex"), QString::fromLatin1(kUpstreamClientRepository)),
               AboutView::_buildLinkItem(AboutGlyphs::core(), withoutScheme(QString::fromLatin1(kCoreRepository)), t.core(),
                                         QString::fromLatin1(kCoreSourceBranch))},
              {.atTop = false, .footer = std::nullopt, .last = true, .title = t.more()}),
      };
      auto column = tk::make<tk::Column>(std::move(children));
      // Stretch makes the sections fill the page's width; the hero centres itself again within it.
      column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
      const tavik::ListInsets insets = tavik::ListInsets::of(c);
      return tk::make<tk::SingleChildScrollView>(tk::make<tk::Padding>(
          insets.page(contentTopPadding(c), tavik::BuildContextExtension::bottomInset(c) + 16), column));
    });
    auto scaffold = tk::make<Scaffold>(body);
    scaffold->title = t.about();
    scaffold->loading = checking;
    return scaffold;
  }

 private:
  StateWatches _watches{this};
};

// Counts taps without rebuilding, since the count is never shown. Taps at 0, 0.5, 1.0 and 1.5 s
// bring it to 4, each restarting the timer, and one at 2.0 s makes 5 and runs the action. Had the
// user paused for a second after the fourth, the timer would have set the count back to 0 and the
// next tap would count as 1.
class DeveloperModeDetectorState final : public tk::State<_DeveloperModeDetector> {
 public:
  void dispose() override {
    // The timer's callback writes to this object, so it must not fire once the state is gone.
    _reset.cancel();
    tk::State<_DeveloperModeDetector>::dispose();
  }
  WidgetRef build(tk::BuildContext&) override {
    auto detector = tk::make<tk::GestureDetector>(widget().child);
    detector->onTap = [this] { _tap(); };
    return detector;
  }

 private:
  void _tap() {
    ++_count;
    // Cancelled before the count is tested, so that each tap opens a fresh gap and the fifth
    // leaves no timer behind.
    _reset.cancel();
    if (_count < _DeveloperModeDetector::kTaps) {
      _reset = appClock().startTimer(_DeveloperModeDetector::kTapGap, [this] { _count = 0; });
      return;
    }
    // Zeroed before the action runs, so the next run of taps starts from nothing whatever the
    // action does. The action is read from the current widget, not kept from an earlier build, and
    // may be empty.
    _count = 0;
    if (widget().action) widget().action();
  }

  int _count = 0;
  TimerHandle _reset;
};

}  // namespace

std::unique_ptr<tk::StateBase> AboutView::createState() const { return std::make_unique<AboutViewState>(); }

std::unique_ptr<tk::StateBase> _DeveloperModeDetector::createState() const {
  return std::make_unique<DeveloperModeDetectorState>();
}

void AboutView::_checkUpdate(ProviderContainer& container) {
  // Guards against a press that arrives before the page has been rebuilt with its button switched
  // off.
  if (container.read(loadingProvider(LoadingTag::checkUpdate))) return;
  // Channel and version are fixed at the press; changing the channel during a check affects only
  // the next one.
  const UpdateChannel channel = container.read(appSettingProvider).updateChannel;
  const QString version = installedPackageVersion();
  // The loading flag is on before this returns: a second press meanwhile does nothing.
  [](std::shared_ptr<CommonAction> common, UpdateChannel channel, QString version) -> QCoro::Task<void> {
    // What the coroutine needs comes in as parameters, which are kept in its frame. Captures would
    // live in the lambda object, which is destroyed at the end of this statement while the check
    // is still waiting. The returned task is dropped and the coroutine runs on by itself.
    auto checking = appRuns().loadingRun([channel, version] { return checkForUpdate(channel, version); },
                                             LoadingTag::checkUpdate, false, currentAppLocalizations().checkUpdate());
    // Two levels of optional: an empty outer one means the run gave no result, so there is nothing
    // more to do here; an empty inner one means the check worked but found no release, and is
    // still passed on.
    const std::optional<std::optional<Json>> result = co_await std::move(checking);
    if (!result) co_return;
    auto offering = common->checkUpdateResultHandle(*result, true);
    co_await std::move(offering);
  }(container.read(commonActionProvider), channel, version);
}

// Subtitle and address are separate on purpose of use: the core row shows the repository but opens
// a branch of it. The address is copied into the tap callback, as the caller's string may be a
// temporary.
WidgetRef AboutView::_buildLinkItem(const Glyph& glyph, const QString& subtitle, const QString& title,
                                    const QString& address) {
  auto subtitleText = tk::make<tk::Text>(subtitle);
  subtitleText->maxLines = 1;
  subtitleText->overflow = tk::TextOverflow::ellipsis;
  auto row = tk::make<ListItem>(tk::make<tk::Text>(title));
  row->leading = tk::make<_GlyphBadge>(glyph);
  row->subtitle = subtitleText;
  row->trailing = tk::make<tavik::GlyphIcon>(AboutGlyphs::outside(), std::nullopt, 18.0);
  row->onTap = [address] { dialogs().openUrl(address); };
  return row;
}

WidgetRef _GlyphBadge::build(tk::BuildContext& context) const {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  tk::BoxDecoration badge;
  badge.color = tavik::SurfaceLevelExt::colorOf(tavik::SurfaceContext::raisedSurfaceLevel(context), scheme);
  badge.borderRadius = tk::BorderRadius::circular(12);
  return tk::make<tk::SizedBox>(
      40.0, 40.0,
      tk::make<tk::DecoratedBox>(badge, tk::make<tk::Center>(tk::make<tavik::GlyphIcon>(glyph, std::nullopt, 20.0, scheme.primary))));
}

double _GlyphBadge::rowHeightOf(tk::BuildContext& context) {
  return tavik::MeasureScope::of(context).listTwoLineRowHeight();
}

WidgetRef _Pill::build(tk::BuildContext& context) const {
  tk::TextStyle style = tavik::AppTextStyleExt::of(tavik::AppTextStyle::caption1, context, true);
  style.color = foreground;
  tk::BoxDecoration capsule;
  capsule.color = background;
  // A radius far beyond half the pill's height, so the ends stay fully round at whatever text
  // size.
  capsule.borderRadius = tk::BorderRadius::circular(999);
  return tk::make<tk::DecoratedBox>(
      capsule, tk::make<tk::Padding>(tk::EdgeInsets::symmetric(10, 4), tk::make<tk::Text>(text, style)));
}

WidgetRef _AboutHero::build(tk::BuildContext& context) const {
  const AppLocalizations t = AppLocalizations::of(context);
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  const QColor raised = tavik::SurfaceLevelExt::colorOf(tavik::SurfaceContext::raisedSurfaceLevel(context), scheme);

  tk::BoxDecoration tile;
  tile.color = raised;
  tile.borderRadius = tk::BorderRadius::circular(18);
  auto mark = tk::make<tk::SizedBox>(
      kAboutMarkSize, kAboutMarkSize,
      tk::make<tk::DecoratedBox>(tile, tk::make<tk::Center>(tk::make<tavik::GlyphIcon>(AboutGlyphs::appMark(), std::nullopt,
                                                                                        40.0, scheme.primary))));
  auto name = tk::make<tk::Text>(QStringLiteral("Ostrel Veltra"),
                                 tavik::AppTextStyleExt::of(tavik::AppTextStyle::title2, context, true));
  auto pills = tk::make<tk::Row>(std::vector<WidgetRef>{
      tk::make<_Pill>(installedVersionLabel(installedPackageVersion()), scheme.primary, scheme.onPrimary),
      tk::make<tk::SizedBox>(8.0, std::nullopt), tk::make<_Pill>(QStringLiteral("GPL-3.0"), raised, scheme.onSurface)});
  // Takes only the width of the pills, which lets the column centre them; a row of full width
  // would leave them at its start.
  pills->mainAxisSize = tk::MainAxisSize::min;
  tk::TextStyle introStyle = tavik::AppTextStyleExt::of(tavik::AppTextStyle::subheadline, context);
  introStyle.height = 1.5;
  introStyle.color = scheme.onSurfaceVariant;
  auto intro = tk::make<tk::Text>(t.ostrelIntro(), introStyle);
  intro->textAlign = tk::TextAlign::center;
  tk::BoxConstraints introWidth;
  // An upper limit only: on a narrower page the intro wraps at the width there is.
  introWidth.maxWidth = kAboutIntroWidth;
  // While a check runs the button gets an empty callback, so a press does nothing.
  auto check = tk::make<tavik::FilledButton>(checking ? std::function<void()>{} : onCheck, tk::make<tk::Text>(t.checkUpdate()));
  check->icon = tk::make<tavik::GlyphIcon>(AboutGlyphs::refresh(), std::nullopt, 18.0);
  // Only the mark sits inside the tap detector; taps on the name or the pills do not count.
  auto column = tk::make<tk::Column>(std::vector<WidgetRef>{
      tk::make<_DeveloperModeDetector>(mark, onDeveloperMode), tk::make<tk::SizedBox>(std::nullopt, 12.0), name,
      tk::make<tk::SizedBox>(std::nullopt, 8.0), pills, tk::make<tk::SizedBox>(std::nullopt, 12.0),
      tk::make<tk::ConstrainedBox>(introWidth, intro), tk::make<tk::SizedBox>(std::nullopt, 16.0), check});
  column->crossAxisAlignment = tk::CrossAxisAlignment::center;
  return tk::make<tk::Center>(column);
}

}  // namespace ov
