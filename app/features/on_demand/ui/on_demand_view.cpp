#include "app/features/on_demand/ui/on_demand_view.h"

#include "app/common/iterable.h"
#include "app/common/print.h"
#include "app/common/snowflake.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/entry_dialog.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/null_status_illustrations.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/form/list_editor_add_action.h"
#include "app/features/on_demand/ssid_edits.h"
#include "app/orvane_api/wire.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/location_permissions.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/controls/checkbox.h"
#include "app/tavik_ui/forms/input_dialog.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/lists/item_positions.h"
#include "app/tavik_ui/lists/list_header.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/lists/tavik_reorderable_list.h"
#include "app/tavik_ui/rows/decoration_list_item.h"
#include "app/tavik_ui/status/null_status.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "toolkit/scrolling/reorderable_list.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/exclude_semantics.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

namespace {

// At most two lines, cut with an ellipsis, the whole text as a tooltip when cut.
WidgetRef onDemandTwoLineText(tk::BuildContext& context, const QString& text) {
  auto label = tk::make<tk::Text>(text, tavik::BuildContextExtension::listTitleStyle(context));
  label->maxLines = 2;
  label->overflow = tk::TextOverflow::ellipsis;
  return tk::make<tavik::Tooltip>(text, label);
}

WidgetRef onDemandHeaderButton(const Glyph& glyph, const QString& tooltip, std::function<void()> onPressed) {
  auto button = tk::make<tavik::IconButton>(std::move(onPressed), tk::make<tavik::GlyphIcon>(glyph));
  button->tooltip = tooltip;
  return button;
}

// The authorise button keeps the width of its wider label whichever it shows.
WidgetRef authorizeButtonOf(tk::BuildContext& context, bool granted, std::function<void()> onPressed) {
  const AppLocalizations t = AppLocalizations::of(context);
  const QString shown = granted ? t.authorized() : t.tapToAuthorize();
  const QString other = granted ? t.tapToAuthorize() : t.authorized();
  auto label = tk::make<tk::Stack>(
      std::vector<WidgetRef>{
          tk::make<tk::ExcludeSemantics>(tk::make<tk::Opacity>(0.0, tk::make<tk::Text>(other))),
          tk::make<tk::Text>(shown),
      },
      tk::Alignment::center());
  auto button = tk::make<tavik::FilledButton>(std::move(onPressed), label);
  if (!granted) {
    const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
    tavik::ButtonStyleFromArgs args;
    args.backgroundColor = scheme.errorContainer;
    button->style = tavik::ButtonStyle::from(scheme.onErrorContainer, args);
  }
  return tk::make<tavik::MinFilledButtonTheme>(tk::make<tavik::ElasticButton>(button));
}

}  // namespace

std::unique_ptr<tk::StateBase> OnDemandView::createState() const { return std::make_unique<OnDemandViewState>(); }

void OnDemandViewState::initState() { _pageKey = uniqueId(); }

QList<QString> OnDemandViewState::ssids() { return StateScope::containerOf(context()).read(excludeSSIDsProvider); }

QSet<QString> OnDemandViewState::selection() { return StateScope::containerOf(context()).read(itemsProvider(_pageKey)); }

void OnDemandViewState::setSelection(QSet<QString> next) {
  StateScope::containerOf(context()).notifier(itemsProvider(_pageKey)).setValue(std::move(next));
}

void OnDemandViewState::handleAddOrUpdate(const std::optional<QString>& ssid) {
  const AppLocalizations t = AppLocalizations::of(context());
  auto dialog = tk::make<tavik::InputDialog>(ssid ? t.editSsid() : t.addSsid(), ssid.value_or(QString()));
  dialog->labelText = QStringLiteral("SSID");
  dialog->keyboardType = tk::TextInputType::text;
  dialog->inputFormatters = TextInputLimits::limit(kSsidMaxLength);
  dialog->validator = [list = ssids(), ssid, t](const QString& text) { return ssidIssue(text, list, ssid, t); };
  _guard.then(dialogs().showCommonDialog<QString>(dialog, &context()), [this, ssid](const std::optional<QString>& text) {
    if (!text || text == ssid) return;
    StateScope::containerOf(context()).notifier(excludeSSIDsProvider).update([ssid, text = *text](const QList<QString>& list) {
      return withSsidSaved(list, ssid, text);
    });
  });
}

void OnDemandViewState::handleToggle(const QString& ssid) {
  QSet<QString> next = selection();
  if (!next.remove(ssid)) next.insert(ssid);
  setSelection(std::move(next));
}

void OnDemandViewState::handleSelectAll() { setSelection(ssidsAfterSelectAll(ssids(), selection())); }

void OnDemandViewState::handleDelete() {
  const QSet<QString> selected = selection();
  StateScope::containerOf(context()).notifier(excludeSSIDsProvider).update([selected](const QList<QString>& list) {
    return withoutSsids(list, selected);
  });
  setSelection({});
}

void OnDemandViewState::handleReorder(int from, int to) {
  const QList<QString> list = ssids();
  if (from < 0 || from >= list.size() || to < 0 || to >= list.size() || from == to) return;
  StateScope::containerOf(context()).notifier(excludeSSIDsProvider).setValue(copyAndReorder(list, from, to));
}

void OnDemandViewState::handleRequestLocationPermission() { _guard.run(requestLocationPermission()); }

QCoro::Task<void> OnDemandViewState::requestLocationPermission() {
  const auto token = _guard.token();
  ProviderContainer& container = StateScope::containerOf(context());
  switch (ssidPermissionStepOf(container.read(locationPermissionsProvider))) {
    case SsidPermissionStep::nothing: co_return;
    case SsidPermissionStep::offerSettings: promptLocationSettings(); co_return;
    case SsidPermissionStep::askSystem: break;
  }
  std::optional<WifiSsidPermission> answer;
  try {
    answer = co_await container.notifier(locationPermissionsProvider).request();
  } catch (const BridgeError& e) {
    commonPrint().log(QStringLiteral("requestPermission error ") + compactError(e), LogLevel::warning);
    co_return;
  }
  if (!token) co_return;
  if (ssidPermissionOffersSettingsAfter(answer)) promptLocationSettings();
}

void OnDemandViewState::promptLocationSettings() {
  const AppLocalizations t = AppLocalizations::of(context());
  MessageOptions options;
  options.title = t.locationPermissionRequired();
  options.confirmText = t.go();
  // This system has no location privacy settings to open: the user is told so.
  _guard.then(dialogs().showMessage(t.locationPermissionDeniedMessage(), options), [t](const std::optional<bool>& ok) {
    if (ok == true) dialogs().showAlert(tk::TextSpan(t.locationSettingsUnavailable()), t.locationPermissionRequired());
  });
}

WidgetRef OnDemandViewState::build(tk::BuildContext& context) {
  const AppLocalizations t = AppLocalizations::of(context);
  const QList<QString> list = _watches.watch(context, excludeSSIDsProvider);
  const QSet<QString> watchedSelection = _watches.watch(context, itemsProvider(_pageKey));
  QSet<QString> selected;
  for (const QString& s : list)
    if (watchedSelection.contains(s)) selected.insert(s);
  const bool selectionMode = !watchedSelection.isEmpty();
  const bool granted = _watches.watch(context, locationPermissionsProvider) == WifiSsidPermission::granted;

  // Linux reads the Wi-Fi name without any permission: there is no prerequisite to show.
  const bool permissionNeeded = widget().platform != SupportPlatform::Linux;
  std::vector<WidgetRef> top;
  if (permissionNeeded) {
    auto permissionRow = tk::make<tavik::DecorationListItem>(onDemandTwoLineText(context, t.locationPermission()));
    permissionRow->trailing = authorizeButtonOf(context, granted, _guard.bind([this] { handleRequestLocationPermission(); }));
    top.push_back(tavik::generateSection(
        {permissionRow}, {.atTop = true, .footer = t.locationPermissionDesc(), .last = false, .title = t.prerequisites()}));
  }

  std::vector<WidgetRef> actions;
  if (selectionMode) {
    actions.push_back(onDemandHeaderButton(trashGlyph(), t.delete_(), _guard.bind([this] { handleDelete(); })));
    actions.push_back(onDemandHeaderButton(selectAllGlyph(), t.selectAll(), _guard.bind([this] { handleSelectAll(); })));
  } else {
    actions.push_back(onDemandHeaderButton(addGlyph(), t.add(), _guard.bind([this] { handleAddOrUpdate(std::nullopt); })));
  }
  auto actionRow = tk::make<tk::Row>(actions);
  actionRow->mainAxisSize = tk::MainAxisSize::min;
  auto header = tk::make<tavik::ListHeader>(t.excludeSsids());
  header->trailing = actionRow;
  header->atTop = !permissionNeeded;
  top.push_back(header);
  if (list.isEmpty()) {
    auto empty = tk::make<tavik::NullStatus>(illustrationOf(NullStatusIllustration::wifi));
    empty->title = t.ssidsEmpty();
    top.push_back(tk::make<tk::Padding>(tk::EdgeInsets::symmetric(0, 24), empty));
  }
  auto headColumn = tk::make<tk::Column>(top);
  headColumn->crossAxisAlignment = tk::CrossAxisAlignment::stretch;

  const int count = int(list.size());
  auto rowAt = [this, list, selected, selectionMode, count](tk::BuildContext& c, int i) -> WidgetRef {
    const QString ssid = list[i];
    const bool isSelected = selected.contains(ssid);
    auto row = tk::make<tavik::DecorationListItem>(onDemandTwoLineText(c, ssid));
    const std::function<void()> toggle = _guard.bind([this, ssid] { handleToggle(ssid); });
    row->trailing = tk::make<tavik::Checkbox>(isSelected, [toggle](bool) { toggle(); });
    row->selected = isSelected;
    row->onTap = selectionMode ? toggle : std::function<void()>(_guard.bind([this, ssid] { handleAddOrUpdate(ssid); }));
    WidgetRef positioned = tk::make<tavik::ItemPositionProvider>(tavik::itemPositionOf(i, count), row, tk::valueKey(ssid));
    return tk::make<tk::ReorderDragStartListener>(i, positioned);
  };
  auto rows = tk::make<tavik::TavikReorderableListView>(count, rowAt,
                                                        _guard.bind([this](int from, int to) { handleReorder(from, to); }));
  rows->header = headColumn;
  rows->footer = t.excludeSsidsDesc();
  rows->padding = tk::EdgeInsets{16, contentTopPadding(context), 16, tavik::BuildContextExtension::bottomInset(context) + 24};

  auto scaffold = tk::make<Scaffold>(rows);
  scaffold->title = t.onDemand();
  return scaffold;
}

}  // namespace ov
