/*
 * Builds the provider page from four watched values, which `customProviderRows` merges into proxy
 * rows and rule rows, and writes edited proxy options back to the profile. An edit runs from
 * `_handleEdit`, which seeds a nested sheet with the stored options, to `_handleSave`, which
 * copies the sheet's state into the profile's overrides. Rule rows have no editor; their state
 * keeps the modified time of the local file, so a rebuild does not look the file up again.
 */
#include "app/features/custom_profile/ui/custom_providers_view.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/details/detail_rows.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/null_status_illustrations.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/state_scope.h"
#include "app/features/custom_profile/ui/custom_provider_options_view.h"
#include "app/common/ui/form/list_editor_add_action.h"
#include "app/common/ui/form/nested_form_sheet.h"
#include "app/models/file_info.h"
#include "app/providers/actions/profiles_environment.h"
#include "app/providers/custom_profile_state.h"
#include "app/providers/profile_state.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/buttons/tonal_button.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/rows/decoration_list_item.h"
#include "app/tavik_ui/spring/elastic_press.h"
#include "app/tavik_ui/status/null_status.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

namespace {

// The name on one line, cut with an ellipsis, the whole name as its tooltip.
tk::WidgetRef providerNameTitle(const QString& name) {
  auto text = tk::make<tk::Text>(name);
  text->maxLines = 1;
  text->overflow = tk::TextOverflow::ellipsis;
  return tk::make<tavik::Tooltip>(name, text);
}

// Without a time the result is a null widget, which both callers assign to `subtitle` as it is.
tk::WidgetRef providerUpdateTime(tk::BuildContext& context, const std::optional<DateTime>& time) {
  if (!time) return nullptr;
  return tk::make<LastUpdateTimeText>(time, tavik::AppTextStyleExt::of(tavik::AppTextStyle::caption1, context));
}

// Holds nothing but the watches: the rows are worked out anew in each build, so no copy of them
// can go stale between builds.
class CustomProvidersViewState final : public tk::State<CustomProvidersView> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    const qint64 id = widget().profileId;
    const AppLocalizations messages = AppLocalizations::of(context);
    const ReferencedProviders names = _watches.watch(context, customReferencedProvidersProvider(id));
    const std::optional<CustomProfileData> data = _watches.watch(context, customProfileDataProvider(id));
    const QList<Profile> profiles = _watches.watch(context, profilesProvider);
    // Rule providers without a value yet count as an empty list, while `data` is handed on as an
    // optional, so `customProviderRows` can tell absent profile data from empty data.
    const QList<ClashProvider> ruleProviders = _watches.watch(context, clashProvidersProvider).value_or(QList<ClashProvider>{});
    const CustomProviderRows rows = customProviderRows(names.proxy, names.rule, data, profiles, ruleProviders);

    tk::WidgetRef body;
    if (rows.isEmpty()) {
      auto status = tk::make<tavik::NullStatus>(illustrationOf(NullStatusIllustration::proxies));
      status->title = messages.nullTip(messages.providers());
      body = status;
    } else {
      std::vector<tk::WidgetRef> proxyRows, ruleRows;
      for (const CustomProxyProviderRow& row : rows.proxy)
        proxyRows.push_back(tk::make<tk::KeyedSubtree>(tk::make<_ProxyProviderItem>(id, row), tk::valueKey(row.name)));
      // The name as key lets a row's state follow its provider when the list shifts. Matched by
      // position, the states after a removed row would get another provider and `didUpdateWidget`
      // would look their files up again.
      for (const CustomRuleProviderRow& row : rows.rule)
        ruleRows.push_back(tk::make<tk::KeyedSubtree>(tk::make<_RuleProviderItem>(row), tk::valueKey(row.name)));
      std::vector<tk::WidgetRef> content;
      // A kind without rows gets no section, and so no title either. The proxy section is marked
      // `last` only if no rule section follows it.
      if (!proxyRows.empty())
        content.push_back(tavik::generateSection(proxyRows, {.atTop = false, .footer = std::nullopt, .last = ruleRows.empty(), .title = messages.proxies()}));
      if (!ruleRows.empty())
        content.push_back(tavik::generateSection(ruleRows, {.atTop = false, .footer = std::nullopt, .last = true, .title = messages.rules()}));
      auto column = tk::make<tk::Column>(std::move(content));
      column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
      const tavik::ListInsets insets = tavik::ListInsets::of(context);
      // The bottom padding adds 16 to the view's own bottom inset: an inset of 34 gives 50.
      body = tk::make<tk::SingleChildScrollView>(tk::make<tk::Padding>(
          insets.page(sectionsTopPadding(context), tavik::BuildContextExtension::bottomInset(context) + 16), column));
    }
    auto scaffold = tk::make<Scaffold>(body);
    scaffold->title = messages.providers();
    return scaffold;
  }

 private:
  StateWatches _watches{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> CustomProvidersView::createState() const {
  return std::make_unique<CustomProvidersViewState>();
}

// An invalid row gets an info button in place of the edit button and no `onTap`, so neither way
// into the options editor exists for it. Its update time is left out too.
tk::WidgetRef _ProxyProviderItem::build(tk::BuildContext& context) const {
  const AppLocalizations messages = AppLocalizations::of(context);
  auto item = tk::make<tavik::DecorationListItem>(providerNameTitle(row.name));
  if (row.profile && !row.invalid) item->subtitle = providerUpdateTime(context, row.profile->lastUpdateDate);
  if (row.invalid) {
    item->trailing = tk::make<InfoMessageButton>(messages.invalidProxyProvider(row.name));
    item->emphasized = true;
  } else {
    // The callbacks share ownership of the widget, so `row` and `profileId` stay readable after a
    // rebuild has replaced it. This needs an item already owned by a shared pointer, as `tk::make`
    // gives. The element is a bare pointer, so the callbacks may run only while the row is
    // mounted.
    auto self = std::static_pointer_cast<const _ProxyProviderItem>(shared_from_this());
    tk::Element* element = &context;
    auto edit = tk::make<tavik::IconButton>([self, element] { self->_handleEdit(*element); },
                                            tk::make<tavik::GlyphIcon>(pencilGlyph()));
    edit->tooltip = messages.edit();
    item->trailing = tk::make<tavik::ElasticPress>(
        tk::make<tavik::TonalButtonTheme>(false, false, tavik::TonalButtonSize::compact, edit));
    item->onTap = [self, element] { self->_handleEdit(*element); };
  }
  return item;
}

void _ProxyProviderItem::_handleEdit(tk::BuildContext& context) const {
  ProviderContainer& container = StateScope::containerOf(context);
  const std::optional<Profile> profile = container.read(profileProvider(profileId));
  // A profile that can no longer be found starts the editor with default options.
  const ProxyProviderOptions current =
      profile ? profile->overrides.proxyProviders.value(row.name) : ProxyProviderOptions{};
  // The builder and the save callback run after this method has returned, so they capture copies
  // of the id and the name instead of the widget.
  const qint64 id = profileId;
  const QString name = row.name;
  // The override seeds `proxyProviderOptionsProvider` for the sheet. The reader function here and
  // `_handleSave` read the same provider back, so all three places must name the same one or the
  // edits are lost.
  showNestedFormSheet<ProxyProviderOptions>(
      context, [](ProviderContainer& c) { return c.read(proxyProviderOptionsProvider); },
      [id, name](tk::BuildContext&) -> tk::WidgetRef {
        return tk::make<_ProxyProviderOptionsView>(
            name, [id, name](ProviderContainer& sheet) { return _ProxyProviderItem::_handleSave(sheet, id, name); });
      },
      {proxyProviderOptionsProvider.overrideWithValue(current)}, profileId);
}

// `sheet` has to be the container that carries the seeded override, since the edited options are
// read from there.
bool _ProxyProviderItem::_handleSave(ProviderContainer& sheet, qint64 profileId, const QString& name) {
  const ProxyProviderOptions edited = sheet.read(proxyProviderOptionsProvider);
  // The change starts from the profile handed in at the time of the update, not from the one read
  // when the sheet opened, so what else changed in the profile meanwhile is kept. `name` and
  // `edited` are captured by reference, which requires the function to run before this method
  // returns.
  sheet.read(profilesEnvironmentProvider)->profiles->updateProfile(profileId, [&](const Profile& p) {
    Profile next = p;
    next.overrides = withProxyProviderOptions(p.overrides, name, edited);
    return next;
  });
  return true;
}

std::unique_ptr<tk::StateBase> _RuleProviderItem::createState() const { return std::make_unique<_RuleProviderItemState>(); }

std::optional<DateTime> _RuleProviderItemState::_lastModifiedOf(const std::optional<ClashProvider>& provider) {
  if (!provider) return std::nullopt;
  const std::optional<FileInfo> info = getFileInfo(provider->path());
  return info ? info->lastModified : std::nullopt;
}

// The file is looked up here and not in `build`, which can run often and would then query the file
// each time.
void _RuleProviderItemState::initState() {
  _lastModified = _lastModifiedOf(widget().row.provider);
  ++_lookups;
}

// Only the `provider` record decides about a new lookup: if just `invalid` changes,
// `_lastModified` is used again.
void _RuleProviderItemState::didUpdateWidget(const tk::Widget& old) {
  // An equal record keeps the earlier lookup.
  if (static_cast<const _RuleProviderItem&>(old).row.provider == widget().row.provider) return;
  _lastModified = _lastModifiedOf(widget().row.provider);
  ++_lookups;
}

tk::WidgetRef _RuleProviderItemState::build(tk::BuildContext& context) {
  const CustomRuleProviderRow& row = widget().row;
  auto item = tk::make<tavik::DecorationListItem>(providerNameTitle(row.name));
  // An invalid rule row keeps its time, unlike an invalid proxy row.
  item->subtitle = providerUpdateTime(context, _lastModified);
  if (row.invalid) {
    item->trailing = tk::make<InfoMessageButton>(AppLocalizations::of(context).invalidRuleSet(row.name));
    item->emphasized = true;
  }
  return item;
}

}  // namespace ov
