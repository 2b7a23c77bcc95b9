/*
 * Shows a profile's proxies with their dialers and lets a tap change one. The view watches the
 * proxies and the profile data to build the list, while each row watches the dialers and issues
 * itself. A tap runs handleSelect, which opens a choice page, and the page's callback stores the
 * pick through setProxyDialer. Nothing is handed back to the rows directly: they show what the
 * providers hold. Callbacks go through the view's guard, which dispose closes.
 */
#include "app/features/custom_profile/ui/custom_dialers_view.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/null_status_illustrations.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/state_scope.h"
#include "app/features/custom_profile/custom_dialers_logic.h"
#include "app/features/custom_profile/ui/custom_rule_choice.h"
#include "app/common/ui/form/custom_issue_views.h"
#include "app/providers/copy_edits.h"
#include "app/providers/custom_profile_state.h"
#include "app/tavik_ui/lists/item_positions.h"
#include "app/tavik_ui/lists/tavik_list.h"
#include "app/tavik_ui/rows/decoration_list_item.h"
#include "app/tavik_ui/status/null_status.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "app/common/ui/nested_sheet.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

std::unique_ptr<tk::StateBase> CustomProxyDialersView::createState() const {
  return std::make_unique<CustomProxyDialersViewState>();
}

void CustomProxyDialersViewState::handleSelect(const CustomProxy& proxy) {
  const AppLocalizations t = AppLocalizations::of(context());
  const qint64 profileId = widget().profileId;
  ProviderContainer& container = StateScope::containerOf(context());
  // Read once instead of watched, as this runs on a tap and not during a build. Dialers are stored
  // by proxy id, and a missing entry or dialers that are not loaded give the empty string, which
  // the page treats as no dialer.
  const std::optional<OrderedMap<qint64, QString>> stored = container.read(profileDialersProvider(profileId));
  const QString current = stored ? stored->value(proxy.id) : QString();
  const QString name = proxy.name();
  // Captures values only, neither this nor the proxy reference, because the page calls it with its
  // own watches and context. Watching the data here lets the choices follow changes while the page
  // is open.
  auto sections = [profileId, name, t](StateWatches& watches, tk::BuildContext& c) {
    const std::optional<CustomProfileData> data = watches.watch(c, customProfileDataProvider(profileId));
    const std::optional<QList<CustomProxy>> proxies = watches.watch(c, customProxiesProvider);
    const CustomDialerChoices choices = customDialerChoicesOf(data, proxies.value_or(QList<CustomProxy>{}), name);
    // The first section has no heading and holds just the empty string, the entry for clearing the
    // dialer.
    return QList<SelectionSection<QString>>{
        customChoiceSectionOf(std::nullopt, {QString()}),
        customChoiceSectionOf(t.localProxies(), choices.proxies.names, choices.proxies.subtitles),
        customChoiceSectionOf(t.proxyGroup(), choices.groups.names, choices.groups.subtitles)};
  };
  auto page = tk::make<CustomChoicePage>(t.dialerProxy(), sections, current);
  // Gives the empty value a readable label; other values are names and are shown as they are.
  page->labelOf = [none = t.none()](const QString& value) { return value.isEmpty() ? none : value; };
  // Keeps the proxy's id, not its name, as the key for storing, and looks the container up again
  // when the choice is made.
  page->onChosen = _guard.bind([this, proxyId = proxy.id](const QString& chosen) {
    setProxyDialer(StateScope::containerOf(context()), widget().profileId, proxyId, customDialerValueOf(chosen));
  });
  showCustomChoice(context(), page);
}

WidgetRef CustomProxyDialersViewState::build(tk::BuildContext& context) {
  const AppLocalizations t = AppLocalizations::of(context);
  const qint64 profileId = widget().profileId;
  const std::optional<QList<CustomProxy>> proxies = _watches.watch(context, customProxiesProvider);
  const std::optional<CustomProfileData> data = _watches.watch(context, customProfileDataProvider(profileId));
  // Both sources must have arrived before the rows are computed; the dereferences in the next
  // statement rely on this.
  const bool loading = !proxies || !data;
  const QList<CustomProxy> rows = loading ? QList<CustomProxy>{} : customDialerRowsOf(*data, *proxies);

  const int count = int(rows.size());
  // The builder runs after this method may have returned, so it holds its own copy of the rows,
  // and count matches that copy.
  auto list = tk::make<tavik::TavikListView>(count, [this, rows, profileId, count](tk::BuildContext&, int i) -> WidgetRef {
    const CustomProxy proxy = rows[i];
    auto item = tk::make<_ProxyDialerItem>(profileId, proxy, _guard.bind([this, proxy] { handleSelect(proxy); }));
    // Keyed by proxy id, so a row's state stays with its proxy when the order changes.
    return tk::make<tavik::ItemPositionProvider>(tavik::itemPositionOf(i, count), item, tk::valueKey(proxy.id));
  });
  list->padding = tk::EdgeInsets{16, contentTopPadding(context), 16, tavik::BuildContextExtension::bottomInset(context) + 24};

  auto empty = tk::make<tavik::NullStatus>(illustrationOf(NullStatusIllustration::proxies));
  empty->title = t.appProxiesEmpty();
  // Rows are empty during loading too, so loading is passed as a separate flag to keep the two
  // cases apart.
  auto status = tk::make<tavik::NullStatusSwitcher>(loading, rows.isEmpty(), false, list);
  status->emptyStatus = empty;
  auto scaffold = tk::make<Scaffold>(status);
  scaffold->title = t.dialerProxy();
  return scaffold;
}

std::unique_ptr<tk::StateBase> _ProxyDialerItem::createState() const { return std::make_unique<_ProxyDialerItemState>(); }

WidgetRef _ProxyDialerItemState::build(tk::BuildContext& context) {
  const auto& w = widget();
  const CustomProxy& proxy = w.proxy;
  const std::optional<OrderedMap<qint64, QString>> dialers = _watches.watch(context, profileDialersProvider(w.profileId));
  const CustomProfileIssues issues = _watches.watch(context, customProfileIssuesProvider(w.profileId));
  // A proxy without an entry yields an empty list, and then the row gets neither the issue button
  // nor the emphasis.
  const QList<CustomIssue> mine = issues.dialers.value(proxy.id);

  const QString name = proxy.name();
  auto title = tk::make<tk::Text>(name);
  title->maxLines = 1;
  title->overflow = tk::TextOverflow::ellipsis;
  auto row = tk::make<tavik::DecorationListItem>(tk::make<tavik::Tooltip>(name, title));
  // Without loaded dialers, or without an entry for this proxy, the row has no subtitle at all,
  // not an empty one.
  if (dialers) {
    if (const QString* dialer = dialers->find(proxy.id)) {
      auto subtitle = tk::make<tk::Text>(*dialer);
      subtitle->maxLines = 1;
      subtitle->overflow = tk::TextOverflow::ellipsis;
      row->subtitle = subtitle;
    }
  }
  if (!mine.isEmpty()) {
    row->trailing = tk::make<CustomIssueButton>(mine);
    row->emphasized = true;
  }
  row->onTap = w.onTap;
  return row;
}

}  // namespace ov
