/*
 * Builds the form for one proxy and turns what happens in its rows into new values of the working
 * copy in customProxyProvider. Rows write back through update(), updateField() or apply(); the
 * provider's listener then adjusts _rows and schedules another check if the definition changed.
 * _rows holds which optional settings are on show and has to move together with the proxy, so
 * apply() writes both. Picker rows open nested pages whose futures bring the answer back. The
 * starting value is chosen by editedProxyOf() before the sheet opens, and initState() reads it
 * from the sheet's scope.
 */
#include "app/features/custom_profile/ui/edit_custom_proxy_view.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/details/detail_rows.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/features/custom_profile/proxy_editor_fields.h"
#include "app/models/custom_proxy_fields.h"
#include "app/features/custom_profile/ui/proxy_editor_rows.h"
#include "app/common/ui/form/custom_issue_views.h"
#include "app/common/ui/form/form_row.h"
#include "app/common/ui/form/list_edit_view.h"
#include "app/common/ui/form/map_edit_view.h"
#include "app/common/ui/form/nested_form_sheet.h"
#include "app/common/ui/form/quick_edit.h"
#include "app/common/ui/form/selection_sheet.h"
#include "app/providers/custom_profile_state.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"

namespace ov {

using tk::WidgetRef;
using Qt::StringLiterals::operator""_s;

namespace {

// Length limits handed to the text rows and the list editor. The port limit counts digits, not the
// value: 65535 fits in five digits and so does 99999, so it does not bound the range.
constexpr int kProxyNameLimit = 255;
constexpr int kProxyServerLimit = 512;
constexpr int kProxyPortDigits = 5;
constexpr int kEasyTierNameLimit = 64;
constexpr int kEasyTierPeerLimit = 2048;
constexpr int kEasyTierHostLimit = 512;
constexpr int kEasyTierExitLimit = 64;

// Text a row shows for a JSON value. Strings are taken out directly because dump() would keep
// their JSON quotes: the string abc shows as abc, while the number 443 goes through dump() and
// shows as 443. Null gives an empty text.
QString proxyValueText(const Json& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return fromUtf8(value.get<std::string>());
  if (value.is_boolean()) return value.get<bool>() ? u"true"_s : u"false"_s;
  return fromUtf8(value.dump());
}

// A page of one picker that closes with the text picked.
class ProxyChoicePage final : public tk::StatelessWidget {
 public:
  ProxyChoicePage(QString title, QList<QString> choices,
                  std::function<std::optional<QString>(const CustomProxy&)> selectedOf)
      : title(std::move(title)), choices(std::move(choices)), selectedOf(std::move(selectedOf)) {}
  QString title;
  QList<QString> choices;
  // Given the current working copy, answers which choice to mark as selected. It is called without
  // a null test, so it has to be set.
  std::function<std::optional<QString>(const CustomProxy&)> selectedOf;
  WidgetRef build(tk::BuildContext& context) const override {
    // The pop must start from this page's own context, so its address is kept for the selection
    // callback. The text travels as the route result and arrives in the future that selectChoice()
    // returned.
    tk::BuildContext* at = &context;
    auto sheet = tk::make<SelectionSheet<QString>>(
        title, QList<SelectionSection<QString>>{{std::nullopt, choices, nullptr}}, [](const QString& s) { return s; },
        [at](const QString& s) { tavik::BuildContextExtension::safeNestedPop(*at, tk::RouteResult(s)); });
    // Watches the provider instead of holding the value from when the page opened, so the mark
    // follows the working copy.
    sheet->selectedOf = [pick = selectedOf](StateWatches& watches, tk::BuildContext& c) {
      return pick(watches.watch(c, customProxyProvider));
    };
    return sheet;
  }
};

}  // namespace

std::unique_ptr<tk::StateBase> _EditCustomProxyView::createState() const {
  return std::make_unique<_EditCustomProxyViewState>();
}

// Resolved through context() at each call, so it needs a state that still has its place in the
// tree.
ProviderContainer& _EditCustomProxyViewState::scope() { return StateScope::containerOf(context()); }
// Reads without subscribing. Handlers use it to get the value at the moment they run, instead of
// the one a build captured earlier, which may have been edited since.
CustomProxy _EditCustomProxyViewState::edited() { return scope().read(customProxyProvider); }
void _EditCustomProxyViewState::setEdited(const CustomProxy& proxy) { scope().notifier(customProxyProvider).setValue(proxy); }

void _EditCustomProxyViewState::initState() {
  const CustomProxy proxy = edited();
  // Taken once when the form opens. It decides the title, whether the delete row exists and how
  // the problems are filtered for display.
  _isNew = proxy.id == -1;
  // The rows shown at first are derived from the proxy's own content; later changes go through
  // apply().
  _rows = ProxyOptionRows::of(proxy);
  NestedFormSheet::bindSave(context(), [this, alive = _guard.token()] {
    tk::Completer<tk::Unit> done;
    // With the state gone there is nothing to save, but the future still has to complete or its
    // caller would wait on it.
    if (!alive) {
      done.complete();
      return done.future();
    }
    // The coroutine takes the state and the completer as parameters because parameters are copied
    // into its frame. Captures would live in this temporary lambda, which is destroyed while the
    // save may still be suspended.
    [](auto* self, tk::Completer<tk::Unit> done) -> QCoro::Task<void> {
      co_await self->handleSave();
      done.complete();
    }(this, done);
    return done.future();
  });
  // Every change of the working copy: filled options stop being untouched; a changed
  // definition is checked again by the core.
  _definitionWatch = scope().listen(customProxyProvider, [this](const std::optional<CustomProxy>& previous, const CustomProxy& next) {
    if (!mounted()) return;
    _rows.forgetFilled(next);
    // No previous value counts as a change. A write that leaves the definition equal, such as one
    // that touches just the id, starts no new check.
    if (!previous || !(previous->definition == next.definition)) scheduleValidate();
  });
  // The listener reacts to changes, so the value the form opens with needs this first check of its
  // own.
  scheduleValidate();
}

void _EditCustomProxyViewState::dispose() {
  _validateTimer.cancel();
  _definitionWatch.close();
}

// Stores a proxy together with the option rows that belong to it. If the listener runs during
// setEdited(), it works on the old rows, which write.rows then replaces; with the two steps
// swapped it could alter the new ones.
void _EditCustomProxyViewState::apply(ProxyEditorWrite write) {
  setEdited(write.proxy);
  setState([&] { _rows = std::move(write.rows); });
}

// Writes by raw definition key, for rows such as name, server, port and UDP that are built without
// a ProxyField.
void _EditCustomProxyViewState::update(const QString& key, const Json& value) { setEdited(edited().withValue(key, value)); }

// Writes a field and leaves _rows to the listener. Text, number and secret rows come this way.
void _EditCustomProxyViewState::updateField(ProxyField field, const Json& value) {
  setEdited(edited().withField(field, value));
}

// Writes a field through writeOption(), which gets the current rows and returns the new ones.
// Switches and choices come this way, so one pick can change the set of option rows as well as the
// value.
void _EditCustomProxyViewState::updateOption(ProxyField field, const Json& value) {
  apply(writeOption(edited(), field, value, _rows));
}

void _EditCustomProxyViewState::handleAddedOption(ProxyField field) {
  // The sheet that calls this is a separate page, so the form may have left the tree by the time
  // an option is picked.
  if (!mounted()) return;
  apply(addOption(edited(), field, _rows));
}

void _EditCustomProxyViewState::handleRemoveOption(ProxyField field) { apply(removeOption(edited(), field, _rows)); }

// Offers the options that have no row yet, grouped by section. The list was worked out by the
// build that made the tapped row.
void _EditCustomProxyViewState::handleAddOption(const QList<ProxyField>& hidden) {
  const AppLocalizations t = AppLocalizations::of(context());
  QList<SelectionSection<ProxyField>> sections;
  for (const ProxyOptionGroup& g : proxyOptionGroups(hidden))
    sections.append({proxyOptionSectionLabel(g.section, t), g.fields, nullptr});
  auto sheet = tk::make<SelectionSheet<ProxyField>>(
      t.addSettingEntry(), sections, [t](const ProxyField& f) { return proxyFieldLabel(f, t); },
      _guard.bind([this](const ProxyField& f) { handleAddedOption(f); }));
  // A picked option leaves the sheet's list, since it now has a row in the form and should not be
  // offered twice.
  sheet->removeOnSelect = true;
  pushNestedPage<tk::Unit>(context(), sheet);
}

tk::Future<std::optional<QString>> _EditCustomProxyViewState::selectChoice(
    const QList<QString>& choices, std::function<std::optional<QString>(const CustomProxy&)> selectedOf,
    const QString& title) {
  // The future gives an empty optional when the page closes without a pick, so callers test for
  // that before they write.
  return pushNestedPage<QString>(context(), tk::make<ProxyChoicePage>(title, choices, std::move(selectedOf)));
}

void _EditCustomProxyViewState::handleSelectType() {
  const AppLocalizations t = AppLocalizations::of(context());
  selectChoice(proxyTypeWords(), [](const CustomProxy& p) { return std::optional(p.type()); }, t.proxyType())
      .then(_guard.bind([this](const std::optional<QString>& pick) {
        // Writes against edited() at the time of the pick, and passes _rows along because another
        // type brings other options.
        if (pick) apply(writeType(edited(), *pick, _rows));
      }));
}

void _EditCustomProxyViewState::handleSelectChoice(ProxyField field) {
  const AppLocalizations t = AppLocalizations::of(context());
  // The choices are those of the proxy as it is at the tap, while the selected one is looked up
  // again from the live working copy.
  selectChoice(edited().choicesOf(field),
               [field](const CustomProxy& p) { return std::optional(proxyValueText(p.valueOf(field))); },
               proxyFieldLabel(field, t))
      .then(_guard.bind([this, field](const std::optional<QString>& pick) {
        // The pick is stored as a JSON string, whatever the choice text looks like.
        if (pick) updateOption(field, Json(toUtf8(*pick)));
      }));
}

void _EditCustomProxyViewState::toggleSecret(const QString& key) {
  setState([&] {
    // QSet::remove() answers whether the key was there, so this one line flips it: a revealed key
    // is removed and hidden again, an absent one is inserted and shown.
    if (!_revealedSecrets.remove(key)) _revealedSecrets.insert(key);
  });
}

// The hint for a key the proxy's type requires, and nothing for the rest, so that callers can put
// their own hint in its place.
std::optional<QString> _EditCustomProxyViewState::requiredHint(const CustomProxy& proxy, const QString& key) {
  if (proxy.requiredKeys().contains(key)) return AppLocalizations::of(context()).required();
  return std::nullopt;
}

WidgetRef _EditCustomProxyViewState::buildTextItem(const QString& key, int maxLength, const QString& label,
                                                   const QString& value, std::function<void(const Json&)> onChanged,
                                                   bool digitsOnly, std::optional<QString> hintText, bool invalid,
                                                   WidgetRef leading, bool policyName) {
  ProxyTextRowSpec spec;
  // Raising _fieldGeneration gives the text rows a new identity, for example server-2 instead of
  // server-1. A row then counts as another one and starts from spec.value instead of keeping the
  // text typed so far.
  spec.identity = key + u'-' + QString::number(_fieldGeneration);
  spec.maxLength = maxLength;
  spec.label = label;
  spec.value = value;
  spec.digitsOnly = digitsOnly;
  spec.policyName = policyName;
  spec.invalid = invalid;
  spec.hintText = std::move(hintText);
  spec.leading = std::move(leading);
  spec.onChanged = std::move(onChanged);
  return proxyTextRow(context(), std::move(spec));
}

WidgetRef _EditCustomProxyViewState::buildSecretItem(const QString& key, const QString& label, const QString& value,
                                                     std::function<void(const Json&)> onChanged,
                                                     std::optional<QString> hintText, WidgetRef leading) {
  const AppLocalizations t = AppLocalizations::of(context());
  // Hidden unless its key is in _revealedSecrets, so secrets start obscured and one being revealed
  // does not reveal another.
  const bool revealed = _revealedSecrets.contains(key);
  auto eye = tk::make<tavik::IconButton>([this, key] { toggleSecret(key); },
                                         tk::make<tavik::GlyphIcon>(revealed ? eyeSlashGlyph() : eyeGlyph()));
  eye->tooltip = revealed ? t.hidePassword() : t.showPassword();
  ProxyTextRowSpec spec;
  spec.identity = key + u'-' + QString::number(_fieldGeneration);
  // One limit for all secret rows: buildField() passes proxyFieldMaxLength() for text and lists
  // but not for secrets.
  spec.maxLength = 512;
  spec.label = label;
  spec.value = value;
  spec.obscureText = !revealed;
  spec.hintText = std::move(hintText);
  spec.leading = std::move(leading);
  spec.suffix = eye;
  spec.onChanged = std::move(onChanged);
  return proxyTextRow(context(), std::move(spec));
}

// A row that shows how many entries the list at `path` has and opens the list editor on them. A
// path is used instead of a field because the easytier lists have no ProxyField.
WidgetRef _EditCustomProxyViewState::buildListItem(const CustomProxy& proxy, int maxLength, const QList<QString>& path,
                                                   const QString& label, WidgetRef leading) {
  const AppLocalizations t = AppLocalizations::of(context());
  const QList<QString> items = proxy.stringsOf(path);
  const QString value = items.isEmpty() ? t.none() : t.itemsCount(items.size());
  return proxyPickerRow(
      context(),
      [this, items, maxLength, path, label] {
        pushNestedPage<QList<QString>>(context(), tk::make<ListEditView>(label, items, maxLength))
            .then(_guard.bind([this, path](const std::optional<QList<QString>>& list) {
              // Closed without a result: the list stays as it was.
              if (!list) return;
              Json values = Json::array();
              for (const QString& s : *list) values.push_back(toUtf8(s));
              // An emptied list is written as null and not as an empty array. The write starts
              // from edited(), so other changes made to the proxy since this row was built are
              // kept.
              setEdited(edited().withValueAt(path, list->isEmpty() ? Json() : values));
            }));
      },
      label, value, std::move(leading));
}

// The same pattern as buildListItem() for a field of key and value pairs.
WidgetRef _EditCustomProxyViewState::buildMapItem(const CustomProxy& proxy, ProxyField field, WidgetRef leading,
                                                  const QString& label) {
  const AppLocalizations t = AppLocalizations::of(context());
  const OrderedMap<QString, QString> entries = proxy.stringMapOf(field);
  const QString value = entries.isEmpty() ? t.none() : t.itemsCount(entries.size());
  // The map editor works on a list of pairs, so the map is flattened here in its own order and
  // rebuilt in that of the edited list.
  QList<InputPair> pairs;
  for (const auto& [k, v] : entries) pairs.append({k, v});
  return proxyPickerRow(
      context(),
      [this, pairs, field, label] {
        pushNestedPage<QList<InputPair>>(context(), tk::make<MapEditView>(label, pairs))
            .then(_guard.bind([this, field](const std::optional<QList<InputPair>>& list) {
              if (!list) return;
              OrderedMap<QString, QString> next;
              for (const auto& [k, v] : *list) next.insert(k, v);
              setEdited(edited().withEntries(field, next));
            }));
      },
      label, value, std::move(leading));
}

// Makes the row that suits the field's kind, for type fields and options alike. `leading` is the
// remove button of an option row and null for a fixed field.
WidgetRef _EditCustomProxyViewState::buildField(const CustomProxy& proxy, ProxyField field, WidgetRef leading) {
  const AppLocalizations t = AppLocalizations::of(context());
  const QString label = proxyFieldLabel(field, t);
  const QString key = proxyFieldKey(field);
  const Json value = proxy.valueOf(field);
  const std::optional<QString> hint = requiredHint(proxy, key);
  // Used by text, number and secret rows. Switches and choices go through updateOption() instead,
  // because they may alter the option rows.
  const auto write = [this, field](const Json& v) { updateField(field, v); };
  switch (proxyFieldKind(field)) {
    case ProxyFieldKind::text:
    case ProxyFieldKind::number: {
      const auto own = proxyFieldPlaceholder(field);
      // A placeholder of the field's own wins over the hint that it is required.
      return buildTextItem(key, proxyFieldMaxLength(field), label, proxyValueText(value), write,
                           proxyFieldKind(field) == ProxyFieldKind::number, own ? own : hint, false, std::move(leading));
    }
    case ProxyFieldKind::secret:
      return buildSecretItem(key, label, proxyValueText(value), write, hint, std::move(leading));
    case ProxyFieldKind::toggle: {
      // Anything that is not a boolean, a missing value included, shows as off.
      const bool on = value.is_boolean() && value.get<bool>();
      return proxySwitchRow([this, field](bool next) { updateOption(field, Json(next)); }, label, on, std::move(leading));
    }
    case ProxyFieldKind::choice: {
      // An unset choice says whether it is needed: the required hint if the type demands the key,
      // otherwise the word for optional.
      const QString shown = !value.is_null() ? proxyValueText(value) : hint.value_or(t.optional());
      return proxyPickerRow(context(), [this, field] { handleSelectChoice(field); }, label, shown, std::move(leading));
    }
    case ProxyFieldKind::list:
      return buildListItem(proxy, proxyFieldMaxLength(field), proxyFieldPath(field), label, std::move(leading));
    case ProxyFieldKind::map:
      return buildMapItem(proxy, field, std::move(leading), label);
  }
  // Reached just for a kind outside the enum; every case above returns.
  return nullptr;
}

// Rows of the easytier network, which are addressed by definition key. build() shows them in a
// section of their own and leaves out server and port for this type.
std::vector<WidgetRef> _EditCustomProxyViewState::buildEasyTierSection(const CustomProxy& proxy) {
  const AppLocalizations t = AppLocalizations::of(context());
  const auto text = [&](const char* key) { return proxyValueText(proxy.valueAt({QString::fromLatin1(key)})); };
  // A lambda that returns a lambda, so that every row's callback owns a copy of its key; the outer
  // parameter is gone by the time text is typed.
  const auto writer = [this](const QString& key) { return [this, key](const Json& v) { update(key, v); }; };
  return {
      buildTextItem(u"network-name"_s, kEasyTierNameLimit, t.networkName(), text("network-name"), writer(u"network-name"_s),
                    false, t.networkName()),
      buildSecretItem(u"network-secret"_s, t.networkSecret(), text("network-secret"), writer(u"network-secret"_s),
                      t.optional()),
      buildListItem(proxy, kEasyTierPeerLimit, {u"peers"_s}, t.peers()),
      buildTextItem(u"ipv4"_s, kEasyTierNameLimit, t.virtualIpv4(), text("ipv4"), writer(u"ipv4"_s), false, u"DHCP"_s),
      buildTextItem(u"hostname"_s, kEasyTierHostLimit, t.hostname(), text("hostname"), writer(u"hostname"_s), false,
                    t.optional()),
      buildListItem(proxy, kEasyTierExitLimit, {u"exit-nodes"_s}, t.exitNodes()),
  };
}

// Rows for the options in _rows.shown, in the order of proxy.options() and not in the order they
// were added, followed by the row that adds another.
std::vector<WidgetRef> _EditCustomProxyViewState::buildOptions(const CustomProxy& proxy) {
  const AppLocalizations t = AppLocalizations::of(context());
  std::vector<WidgetRef> rows;
  for (ProxyField f : proxy.options()) {
    if (!_rows.shown.contains(f)) continue;
    auto remove = tk::make<EntryButton>([this, f] { handleRemoveOption(f); }, false);
    // Keyed by the field's name, so a row keeps its state and is recognised when a row above it
    // comes or goes.
    rows.push_back(tk::make<tk::KeyedSubtree>(buildField(proxy, f, remove), tk::valueKey(proxyFieldKey(f))));
  }
  const QList<ProxyField> hidden = hiddenOptions(proxy, _rows.shown);
  // Once all options have a row there is nothing to offer, and the add row is dropped.
  if (!hidden.isEmpty()) {
    auto row = tk::make<FormRow>(t.addSettingEntry());
    tk::TextStyle style = tavik::BuildContextExtension::listTitleStyle(context());
    style.color = tavik::BuildContextExtension::colorScheme(context()).primary;
    row->titleStyle = style;
    row->leading = tk::make<EntryButton>([this, hidden] { handleAddOption(hidden); }, true);
    row->onTap = [this, hidden] { handleAddOption(hidden); };
    rows.push_back(tk::make<tk::KeyedSubtree>(row, tk::valueKey(u"add-setting"_s)));
  }
  return rows;
}

WidgetRef _EditCustomProxyViewState::build(tk::BuildContext& context) {
  const AppLocalizations t = AppLocalizations::of(context);
  // A keystroke in a text row rebuilds the form only when it changes what the form shows
  // beyond that row's own text: the issues, the options offered, the other rows' values.
  QSet<QString> groups;
  // Collected in a set for the name check against the profile's groups. Both lists are watched, so
  // a group or proxy changed elsewhere brings the problems up to date.
  for (const QString& name : _watches.watch(context, customGroupNamesProvider)) groups.insert(name);
  const QList<CustomProxy> stored = _watches.watch(context, customProxiesProvider).value_or(QList<CustomProxy>());
  // Everything is captured by value because the watch below runs this again after build() has
  // returned. _coreError, _isNew and _saveAttempted are therefore frozen here, and a change to
  // them needs a rebuild to count.
  const auto issuesOf = [groups, stored, coreError = _coreError, isNew = _isNew, attempted = _saveAttempted](const CustomProxy& p) {
    return shownProxyIssues(customProxyIssues(p, groups, stored, coreError), isNew, attempted);
  };
  // The rebuild depends on this pair alone: the shape that proxyEditorShapeOf() derives and the
  // problems to show.
  const auto [shape, issues] = _watches.select(context, customProxyProvider, [issuesOf](const CustomProxy& p) {
    return std::pair(proxyEditorShapeOf(p), issuesOf(p));
  });
  // Read, not watched: watching the whole proxy would rebuild the form at each keystroke and undo
  // what the selection above gains.
  const CustomProxy proxy = scope().read(customProxyProvider);
  const bool easyTier = proxy.type() == u"easytier"_s;

  std::vector<WidgetRef> basic;
  basic.push_back(buildTextItem(u"name"_s, kProxyNameLimit, t.name(), proxy.name(),
                                [this](const Json& v) { update(u"name"_s, v); }, false, t.name(), marksProxyName(issues),
                                nullptr, /*policyName=*/true));
  basic.push_back(proxyPickerRow(context, [this] { handleSelectType(); }, t.proxyType(), proxy.type()));
  if (!easyTier) {
    basic.push_back(buildTextItem(u"server"_s, kProxyServerLimit, t.server(), proxy.server().value_or(QString()),
                                  [this](const Json& v) { update(u"server"_s, v); }, false,
                                  requiredHint(proxy, u"server"_s)));
    const auto port = proxy.port();
    basic.push_back(buildTextItem(u"port"_s, kProxyPortDigits, t.port(), port ? QString::number(*port) : QString(),
                                  [this](const Json& v) { update(u"port"_s, v); }, true, requiredHint(proxy, u"port"_s)));
  }
  std::vector<WidgetRef> credentials;
  // Credentials are split off into a section that appears when it has rows; the remaining fields
  // follow the port in the basic section.
  for (ProxyField f : proxy.fields()) {
    if (isProxyEditorCredential(f)) credentials.push_back(buildField(proxy, f));
    else basic.push_back(buildField(proxy, f));
  }
  // Added after the loop so that UDP closes the basic section whatever fields the type has. A
  // missing value shows as off.
  const Json udp = proxy.valueAt({u"udp"_s});
  basic.push_back(proxySwitchRow([this](bool on) { update(u"udp"_s, Json(on)); }, u"UDP"_s,
                                 udp.is_boolean() && udp.get<bool>()));

  std::vector<WidgetRef> content;
  content.push_back(tk::make<CustomIssuesBanner>(issues));
  content.push_back(tavik::generateSection(basic, {.atTop = true, .footer = std::nullopt, .last = false, .title = t.basicInfo()}));
  if (easyTier) content.push_back(tavik::generateSection(buildEasyTierSection(proxy), {.atTop = false, .footer = std::nullopt, .last = false, .title = t.network()}));
  if (!credentials.empty()) content.push_back(tavik::generateSection(credentials, {.atTop = false, .footer = std::nullopt, .last = false, .title = t.authentication()}));
  content.push_back(tavik::generateAnimatedSection(buildOptions(proxy), t.options()));
  // A proxy that was never stored has nothing to delete, so the section is left out.
  if (!_isNew) {
    auto del = tk::make<FormRow>(t.delete_());
    tk::TextStyle style = tavik::BuildContextExtension::listTitleStyle(context);
    style.color = tavik::BuildContextExtension::colorScheme(context).error;
    del->titleStyle = style;
    del->onTap = [this] { handleDelete(); };
    content.push_back(tavik::generateSection({del}, {.atTop = false, .footer = std::nullopt, .last = true, .title = t.action()}));
  }
  auto column = tk::make<tk::Column>(std::move(content));
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  column->mainAxisSize = tk::MainAxisSize::min;
  const tavik::ListInsets insets = tavik::ListInsets::of(context);
  auto body = tk::make<tk::SingleChildScrollView>(tk::make<tk::Padding>(
      // The first titled section (at the top) clears the bar; a banner above it brings its own room.
      insets.page(issues.isEmpty() ? contentTopPadding(context) : sectionsTopPadding(context),
                  tavik::BuildContextExtension::bottomInset(context) + 20),
      column));
  auto scaffold = tk::make<Scaffold>(body);
  scaffold->title = _isNew ? t.addCustomProxy() : t.editProxy();
  scaffold->actions = {customQuickEditAction(context, [this] { handleQuickEdit(); }),
                       customSaveAction(context, [this] { handleSave(); })};
  return scaffold;
}

namespace {

// Returns a copy, so edits cannot reach the stored list. With no match it makes a blank proxy with
// id -1, the value initState() takes as new.
CustomProxy editedProxyOf(ProviderContainer& container, qint64 proxyId) {
  for (const CustomProxy& p : container.read(customProxiesProvider).value_or(QList<CustomProxy>()))
    if (p.id == proxyId) return p;
  CustomProxy fresh;
  fresh.id = -1;
  fresh.definition = Json{{"name", ""}, {"type", "ss"}};
  return fresh;
}

}  // namespace

tk::Future<tk::RouteResult> showEditCustomProxySheet(tk::BuildContext& context, qint64 proxyId) {
  const CustomProxy proxy = editedProxyOf(StateScope::containerOf(context), proxyId);
  return showNestedFormSheet<CustomProxy>(
      context, [](ProviderContainer& c) { return c.read(customProxyProvider); },
      [](tk::BuildContext&) -> tk::WidgetRef { return tk::make<_EditCustomProxyView>(); },
      {customProxyProvider.overrideWithValue(proxy)});
}

}  // namespace ov
