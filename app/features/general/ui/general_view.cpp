/*
 * Builds the page as a fixed list of sections in one scrolling column. The helpers above build()
 * return the rows of a section; most rows are switches tied to a provider by a getter and by a
 * setter that returns a changed copy. The page is stateless because the values stay in those
 * providers, and the core section gets its options from generalOverrideSpec().
 */
#include "app/features/general/ui/general_view.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/rows/config_items.h"
#include "app/common/ui/rows/list_item.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/features/general/general_settings.h"
#include "app/features/general/ui/general_items.h"
#include "app/features/general/ui/general_override_spec.h"
#include "app/features/on_demand/ui/on_demand_view.h"
#include "app/common/ui/overrides/override_section.h"
#include "app/providers/config.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

namespace {

using tk::WidgetRef;
using GeneralTitle = std::function<QString(const AppLocalizations&)>;

// The app setting `member` as a switch.
template <bool AppSettingProps::*member>
WidgetRef appSwitchOf(GeneralTitle title) {
  // The unary plus turns each captureless lambda into a plain function pointer. `member` can still
  // be used inside them because it is a template argument and not a captured variable.
  return settingToggle(
      appSettingProvider, +[](const AppSettingProps& p) { return p.*member; }, std::move(title),
      +[](const AppSettingProps& p, bool on) { return with(p, member, on); });
}

// Takes the messages for the on-demand row, whose text is made right here. The switches are given
// a function instead and take their title from the messages passed to it.
std::vector<WidgetRef> startupItems(const AppLocalizations& messages) {
  return {appSwitchOf<&AppSettingProps::autoLaunch>([](const AppLocalizations& m) { return m.autoLaunch(); }),
          appSwitchOf<&AppSettingProps::silentLaunch>([](const AppLocalizations& m) { return m.silentLaunch(); }),
          appSwitchOf<&AppSettingProps::autoRun>([](const AppLocalizations& m) { return m.autoRun(); }),
          ListItem::open(tk::make<tk::Text>(messages.onDemand()), tk::make<OnDemandView>()),
          appSwitchOf<&AppSettingProps::minimizeOnExit>([](const AppLocalizations& m) { return m.minimizeOnExit(); })};
}

std::vector<WidgetRef> requestItems() {
  return {tk::make<UaItem>(),
          appSwitchOf<&AppSettingProps::checkCertificate>([](const AppLocalizations& m) { return m.checkCertificate(); })};
}

std::vector<WidgetRef> connectionItems() {
  // The process switch is stored in the patch config and not in the app settings like its
  // neighbours, so it cannot use appSwitchOf and brings its own getter and setter.
  return {delayTestTimeoutItem(),
          settingToggle(patchClashConfigProvider, &alwaysFindsProcess, [](const AppLocalizations& m) { return m.alwaysFindProcess(); },
                        &withAlwaysFindProcess),
          appSwitchOf<&AppSettingProps::closeConnections>([](const AppLocalizations& m) { return m.autoCloseConnections(); }),
          appSwitchOf<&AppSettingProps::onlyStatisticsProxy>([](const AppLocalizations& m) { return m.onlyStatisticsProxy(); })};
}

// These rows are not keys of the override spec; OverrideSection receives them as finished widgets
// beside it.
std::vector<WidgetRef> coreItems() {
  return {tk::make<HostsItem>(tk::valueKey(QStringLiteral("hosts"))), appendSystemDnsItem()};
}

std::vector<WidgetRef> logItems() {
  return {appSwitchOf<&AppSettingProps::openLogs>([](const AppLocalizations& m) { return m.logcat(); })};
}

}  // namespace

WidgetRef GeneralView::build(tk::BuildContext& context) const {
  const AppLocalizations messages = AppLocalizations::of(context);
  // Of the sections made with generateSection here, only the log section sets `last`. A section
  // added below it has to take that flag over.
  std::vector<WidgetRef> sections{
      // Not `atTop`: the sections' top padding already stands in for the first header's.
      tavik::generateSection(startupItems(messages), {.atTop = false, .footer = messages.autoRunDesc(), .last = false,
                                                      .title = messages.startupAndBackground()}),
      tavik::generateSection(requestItems(), {.atTop = false, .footer = messages.checkCertificateDesc(), .last = false,
                                              .title = messages.requests()}),
      tk::make<InboundSection>(),
      tavik::generateSection(connectionItems(), {.atTop = false, .footer = connectionFooter(messages), .last = false,
                                                 .title = messages.connection()}),
      tk::make<OverrideSection>(messages.core(), generalOverrideSpec(), coreItems()),
      tavik::generateSection(logItems(), {.atTop = false, .footer = messages.logcatDesc(), .last = true,
                                          .title = messages.logsAndDiagnostics()}),
  };
  auto column = tk::make<tk::Column>(std::move(sections));
  // Stretch gives every section the full width of the column, whatever width its rows would take
  // by themselves.
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  const tavik::ListInsets insets = tavik::ListInsets::of(context);
  // The bottom inset is added to the padding so that the last section can scroll clear of what
  // covers the page's lower edge. An inset of 80, for example, gives a bottom padding of 96.
  auto body = tk::make<tk::SingleChildScrollView>(tk::make<tk::Padding>(
      insets.page(sectionsTopPadding(context), tavik::BuildContextExtension::bottomInset(context) + 16), column));
  return BaseScaffold(messages.general(), body);
}

}  // namespace ov
