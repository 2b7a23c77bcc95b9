/*
 * Builds the developer page from two sections: the mode switch, and a list of tool rows that each
 * run one action. The switch reads and writes the app settings directly. The tools reach the rest
 * of the app through the provider container, the dialogs and the screen openers. The row callbacks
 * outlive the build, so they hold pointers to the context and container instead of looking them up
 * again. Work on the store is handed to safeRun.
 */
#include "app/features/developer/ui/developer_view.h"

#include "app/common/app_update.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/app_runs.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/openers.h"
#include "app/common/ui/rows/config_items.h"
#include "app/common/ui/rows/list_item.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/state_scope.h"
#include "app/features/developer/developer_tools.h"
#include "app/providers/actions/common.h"
#include "app/providers/actions/store.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/progress.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

namespace {

using tk::WidgetRef;

// The item gets three callbacks: one selects the flag, one names the row, one stores the new
// value. The setter changes a copy of all the settings and returns it, so the others are kept.
WidgetRef developerModeSwitch() {
  return tk::make<ConfigToggleItem>(
      [](StateWatches& watches, const tk::BuildContext& context) {
        return watches.select(context, appSettingProvider, [](const AppSettingProps& p) { return p.developerMode; });
      },
      [](const AppLocalizations& t) { return t.developerMode(); },
      [](ProviderContainer& container, const bool& on) {
        container.notifier(appSettingProvider).update([on](AppSettingProps p) {
          p.developerMode = on;
          return p;
        });
      });
}

// Takes the action by value and moves it into the row, which then owns whatever the action
// captured.
WidgetRef developerToolRow(const QString& title, std::function<void()> action) {
  auto row = tk::make<ListItem>(tk::make<tk::Text>(title));
  row->onTap = std::move(action);
  return row;
}

void showMessageTest() {
  const QStringList texts = messageTestTexts(currentAppLocalizations());
  // Must list the levels in the same order as messageTestTexts and have at least as many, since
  // the loop runs over the texts and uses the same index here.
  const tavik::BannerLevel levels[] = {tavik::BannerLevel::info, tavik::BannerLevel::success, tavik::BannerLevel::warning,
                                       tavik::BannerLevel::error};
  for (qsizetype i = 0; i < texts.size(); ++i) dialogs().showBanner(texts[i], levels[i]);
}

// Straight into the list, one by one, so the list's bound applies; nothing reaches the console.
void addLogBurst(ProviderContainer& container) {
  Logs& logs = container.notifier(logsProvider);
  for (const Log& log : logBurst()) logs.add(log);
}

// Asks first and clears later: the handler runs when the dialog is answered, long after this
// function has returned, so the container must outlive the dialog.
void askClearData(ProviderContainer* container) {
  const AppLocalizations t = currentAppLocalizations();
  MessageOptions options;
  options.destructive = true;
  options.confirmText = t.clearData();
  dialogs().showMessage(t.confirmClearAllData(), options).then([container](const std::optional<bool>& confirmed) {
    // The answer is empty when the dialog closes without a choice. Comparing with true makes both
    // that and a plain "no" leave the data alone.
    if (confirmed != true) return;
    // The store action is read once the user has confirmed and is then held by the closure, so it
    // stays at hand while the clearing runs.
    appRuns().safeRun([store = container->read(storeActionProvider)] { return store->handleClear(); });
  });
}

// Only on a copy that updates itself; nothing while a check runs.
void testUpdateDownload(ProviderContainer& container) {
  if (container.read(loadingProvider(LoadingTag::checkUpdate))) return;
  container.read(commonActionProvider)->testUpdateDownload();
}

void pruneCache(ProviderContainer& container) {
  appRuns().safeRun([store = container.read(storeActionProvider)] { return store->shakingStore(); });
}

// Rows appear in the order they are pushed. `context` must outlive the rows, as the live status
// row uses it when pressed.
std::vector<WidgetRef> developerList(tk::BuildContext& context, const AppLocalizations& t) {
  tk::BuildContext* at = &context;
  ProviderContainer* container = &StateScope::containerOf(context);
  std::vector<WidgetRef> rows{developerToolRow(t.messageTest(), showMessageTest),
                              developerToolRow(t.logsTest(), [container] { addLogBurst(*container); })};
  // The row is left out when there is no self-update asset for this copy of the app, so
  // testUpdateDownload can't be started from here.
  if (selfUpdateAsset()) rows.push_back(developerToolRow(t.updateDownloadTest(), [container] { testUpdateDownload(*container); }));
  rows.push_back(developerToolRow(t.liveStatusTest(), [at] { screenOpeners().showLiveStatusPreview(*at); }));
  rows.push_back(developerToolRow(t.clearData(), [container] { askClearData(container); }));
  rows.push_back(developerToolRow(t.pruneCache(), [container] { pruneCache(*container); }));
  return rows;
}

}  // namespace

WidgetRef DeveloperView::build(tk::BuildContext& context) const {
  const AppLocalizations t = AppLocalizations::of(context);
  // The Builder gives the body a context of its own beneath the scaffold. The insets, the top
  // padding and the live status row's opener all use that inner context, not the page's.
  auto body = tk::make<tk::Builder>([t](tk::BuildContext& c) -> WidgetRef {
    std::vector<WidgetRef> sections{
        tavik::generateSection({developerModeSwitch()}, {.atTop = true, .footer = std::nullopt, .last = false, .title = std::nullopt}),
        tavik::generateSection(developerList(c, t), {.atTop = false, .footer = std::nullopt, .last = true, .title = t.options()}),
    };
    auto column = tk::make<tk::Column>(std::move(sections));
    // Stretches both sections to the full width of the scroll view.
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    const tavik::ListInsets insets = tavik::ListInsets::of(c);
    return tk::make<tk::SingleChildScrollView>(
        tk::make<tk::Padding>(insets.page(contentTopPadding(c), tavik::BuildContextExtension::bottomInset(c) + 16), column));
  });
  return BaseScaffold(t.developerMode(), body);
}

}  // namespace ov
