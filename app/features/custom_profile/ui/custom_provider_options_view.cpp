/*
 * Edits the options of a proxy provider as a form whose values live in
 * proxyProviderOptionsProvider, while the state keeps in _shown which options have a row. An edit
 * goes through update as a function from the old options to the new ones, and the watch in build
 * redraws the rows from the result. Adding resets an option and gives it a row; removing clears it
 * and drops the row. The save action and the enclosing form sheet share one handler, which calls
 * the widget's onSave and then closes the page.
 */
#include "app/features/custom_profile/ui/custom_provider_options_view.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/details/detail_rows.h"
#include "app/common/ui/entry_dialog.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/rows/list_item.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/features/custom_profile/ui/member_list.h"
#include "app/common/ui/form/form_row.h"
#include "app/common/ui/form/nested_form_sheet.h"
#include "app/common/ui/form/quick_edit.h"
#include "app/common/ui/form/selection_sheet.h"
#include "app/providers/custom_profile_state.h"
#include "app/tavik_ui/controls/switch.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/sheets/sheet_scopes.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

namespace {

// The order here is the order of the choices in the selection sheet.
constexpr IpVersion kProviderIpVersions[] = {IpVersion::dual, IpVersion::ipv4, IpVersion::ipv6, IpVersion::ipv4Prefer,
                                             IpVersion::ipv6Prefer};

QString providerIpVersionText(const IpVersion& version) { return enumWire(version); }

}  // namespace

std::unique_ptr<tk::StateBase> _ProxyProviderOptionsView::createState() const {
  return std::make_unique<_ProxyProviderOptionsViewState>();
}

void _ProxyProviderOptionsViewState::initState() {
  // The scroll view below uses the enclosing sheet's controller, so that the list and the sheet
  // work with the same scroll position.
  _scrollController = tavik::sheetScrollController(context());
  // Taken from the options once, on opening. Afterwards just adding and removing change it, so a
  // row stays on screen when the user empties its text.
  _shown = presentProviderOptions(StateScope::containerOf(context()).read(proxyProviderOptionsProvider));
  // handleSave does its work before it returns, so the future handed to the form sheet is already
  // complete.
  NestedFormSheet::bindSave(context(), [this] {
    handleSave();
    tk::Completer<tk::Unit> done;
    done.complete();
    return done.future();
  });
}

// Takes a function and not a finished value, so that an edit starts from the options as they are
// at that moment and does not undo an earlier one to another field.
void _ProxyProviderOptionsViewState::update(
    const std::function<ProxyProviderOptions(const ProxyProviderOptions&)>& change) {
  StateScope::containerOf(context()).notifier(proxyProviderOptionsProvider).update(change);
}

void _ProxyProviderOptionsViewState::handleAddOption() {
  const AppLocalizations messages = AppLocalizations::of(context());
  QList<SelectionSection<ProviderOption>> sections;
  for (const ProviderOptionGroup& group : addableProviderOptionGroups(_shown, messages))
    sections.append({group.title, group.options, {}});
  // Nothing is left to add, so no empty sheet opens.
  if (sections.isEmpty()) return;
  auto sheet = tk::make<SelectionSheet<ProviderOption>>(
      messages.addSettingEntry(), sections,
      [messages](const ProviderOption& option) { return providerOptionLabel(option, messages); },
      _guard.bind([this](const ProviderOption& option) { handleAddedOption(option); }));
  sheet->removeOnSelect = true;
  showNestedSheet<bool>(context(), [sheet](tk::BuildContext&) -> tk::WidgetRef { return sheet; });
}

void _ProxyProviderOptionsViewState::handleAddedOption(ProviderOption option) {
  // The sheet's sections are put together when it opens, so a pick can arrive for an option that
  // has a row by now, or after this page is gone. Either is ignored.
  if (!mounted() || _shown.contains(option)) return;
  update([option](const ProxyProviderOptions& o) { return resetProviderOption(o, option); });
  // Rebuilds the list in the order of kProviderOptions instead of appending: with A, B and C
  // declared there and A and C shown, adding B gives A, B, C.
  QList<ProviderOption> next;
  for (ProviderOption o : kProviderOptions)
    if (o == option || _shown.contains(o)) next.append(o);
  setState([&] { _shown = next; });
}

void _ProxyProviderOptionsViewState::handleRemoveOption(ProviderOption option) {
  // The value is cleared along with the row; otherwise an option no longer on screen would still
  // be part of what is saved.
  update([option](const ProxyProviderOptions& o) { return clearProviderOption(o, option); });
  setState([&] { _shown.removeAll(option); });
}

void _ProxyProviderOptionsViewState::handleSave() {
  // Saving comes before the pop, while the context still leads to the container that holds the
  // edited options.
  widget().onSave(StateScope::containerOf(context()));
  tavik::BuildContextExtension::safeNestedPop(context());
}

void _ProxyProviderOptionsViewState::showIpVersionOptions() {
  const AppLocalizations messages = AppLocalizations::of(context());
  // An unset version counts as dual, the same default that the row shows in buildOption.
  const IpVersion current = StateScope::containerOf(context())
                                .read(proxyProviderOptionsProvider)
                                .proxyOverride.ipVersion.value_or(IpVersion::dual);
  QList<IpVersion> versions(std::begin(kProviderIpVersions), std::end(kProviderIpVersions));
  // A shared slot for the function that closes the route. The sheet needs its pick callback before
  // the route has a context to pop, so the slot starts empty and the Builder below fills it in; a
  // pick before that does nothing.
  auto closeWith = std::make_shared<std::function<void(const IpVersion&)>>();
  auto sheet = tk::make<SelectionSheet<IpVersion>>(messages.ipVersion(), QList<SelectionSection<IpVersion>>{{std::nullopt, versions, {}}},
                                                   &providerIpVersionText,
                                                   [closeWith](const IpVersion& v) {
                                                     if (*closeWith) (*closeWith)(v);
                                                   });
  // The mark stays on the version read at opening, which is enough because a pick closes the
  // sheet.
  sheet->selectedOf = [current](StateWatches&, tk::BuildContext&) { return std::optional<IpVersion>(current); };
  _guard.then(showNestedSheet<IpVersion>(context(),
                                         [sheet, closeWith](tk::BuildContext&) -> tk::WidgetRef {
                                           // A context inside the route closes it with the pick.
                                           return tk::make<tk::Builder>([sheet, closeWith](tk::BuildContext& inner) {
                                             *closeWith = [&inner](const IpVersion& v) {
                                               // The picked version travels as the route's result
                                               // to the continuation below, which writes it to the
                                               // options.
                                               tavik::BuildContextExtension::safeNestedPop(inner, tk::RouteResult(v));
                                             };
                                             return tk::WidgetRef(sheet);
                                           });
                                         }),
              [this](const std::optional<IpVersion>& picked) {
                // Closed without a pick: the version stays as it was, and an unset one stays
                // unset.
                if (!picked) return;
                // The options come in by value here, so the lambda can change its own copy and
                // return it.
                update([v = *picked](ProxyProviderOptions o) {
                  o.proxyOverride.ipVersion = v;
                  return o;
                });
              });
}

tk::WidgetRef _ProxyProviderOptionsViewState::buildOption(tk::BuildContext& context, const ProxyProviderOptions& options,
                                                          ProviderOption option) {
  const AppLocalizations messages = AppLocalizations::of(context);
  // The key comes from the option itself, so a row keeps its state, such as the text being typed,
  // when another row above it is added or removed.
  auto row = tk::make<FormRow>(providerOptionLabel(option, messages), tk::valueKey(int(option)));
  row->leading = tk::make<EntryButton>(_guard.bind([this, option] { handleRemoveOption(option); }), false);
  switch (providerOptionEditor(option)) {
    case ProviderOptionEditor::toggle: {
      const bool on = providerOptionSwitch(options, option);
      // One function serves both the switch and a tap anywhere on the row; the tap writes the
      // opposite of the value seen in this build.
      const std::function<void(bool)> write = _guard.bind([this, option](bool value) {
        update([option, value](const ProxyProviderOptions& o) { return withProviderOptionSwitch(o, option, value); });
      });
      row->trailing = tk::make<tavik::Switch>(on, write, providerOptionLabel(option, messages));
      row->onTap = [write, on] { write(!on); };
      break;
    }
    case ProviderOptionEditor::number:
    case ProviderOptionEditor::text: {
      // Numbers and free text share one field and differ in the formatter and the keyboard. Both
      // take their maximum length from the option.
      const bool number = providerOptionEditor(option) == ProviderOptionEditor::number;
      auto field = tk::make<FormRowTextField>();
      // An option without a value starts as an empty field.
      field->initialValue = providerOptionText(options, option).value_or(QString());
      field->hintText = messages.optional();
      field->inputFormatters = number ? TextInputLimits::digitsOnly(providerOptionMaxLength(option))
                                      : TextInputLimits::limit(providerOptionMaxLength(option));
      if (number) field->keyboardType = tk::TextInputType::number;
      field->onChanged = _guard.bind([this, option](const QString& text) {
        update([option, text](const ProxyProviderOptions& o) { return withProviderOptionText(o, option, text); });
      });
      // With a unit, the field takes the width that the unit text leaves over; without one it is
      // the whole trailing part.
      if (const auto unit = providerOptionUnit(option)) {
        auto value = tk::make<tk::Row>(std::vector<tk::WidgetRef>{tk::make<tk::Expanded>(field), tk::make<tk::Text>(*unit)});
        value->spacing = 8;
        row->trailing = value;
      } else {
        row->trailing = field;
      }
      break;
    }
    case ProviderOptionEditor::ipVersion: {
      // The version is shown by its wire name, the same text as in the selection sheet.
      auto text = tk::make<tk::Text>(enumWire(options.proxyOverride.ipVersion.value_or(IpVersion::dual)));
      text->maxLines = 1;
      text->overflow = tk::TextOverflow::ellipsis;
      auto value = tk::make<tk::Row>(std::vector<tk::WidgetRef>{tk::make<tk::Flexible>(text),
                                                                tk::make<tavik::GlyphIcon>(forwardChevronGlyph())});
      value->mainAxisAlignment = tk::MainAxisAlignment::end;
      value->spacing = 4;
      row->trailing = value;
      row->onTap = _guard.bind([this] { showIpVersionOptions(); });
      break;
    }
  }
  return row;
}

tk::WidgetRef _ProxyProviderOptionsViewState::build(tk::BuildContext& context) {
  const AppLocalizations messages = AppLocalizations::of(context);
  const ProxyProviderOptions options = _watches.watch(context, proxyProviderOptionsProvider);
  std::vector<tk::WidgetRef> rows;
  // Walks the full option list and not _shown, so the rows keep the declared order.
  for (ProviderOption option : kProviderOptions)
    if (_shown.contains(option)) rows.push_back(buildOption(context, options, option));
  // The add row goes away once all options have a row.
  if (_shown.size() < qsizetype(kProviderOptions.size())) {
    auto add = tk::make<FormRow>(messages.addSettingEntry(), tk::valueKey("add"));
    // The button and the row share one handler, so a tap on either opens the same sheet.
    const auto open = _guard.bind([this] { handleAddOption(); });
    add->leading = tk::make<EntryButton>(open, true);
    add->onTap = open;
    rows.push_back(add);
  }
  const tavik::ListInsets insets = tavik::ListInsets::of(context);
  // The filters sliver pads its own rows; the options section takes the page's insets.
  std::vector<tk::WidgetRef> slivers{
      tk::make<tk::SliverToBoxAdapter>(tk::make<tk::SizedBox>(std::nullopt, sectionsTopPadding(context))),
      tk::make<ProxyProviderFiltersSliver>(),
      tk::make<tk::SliverToBoxAdapter>(
          tk::make<tk::Padding>(insets.page(), tavik::generateAnimatedSection(std::move(rows), messages.options()))),
      tk::make<tk::SliverToBoxAdapter>(
          tk::make<tk::SizedBox>(std::nullopt, tavik::BuildContextExtension::bottomInset(context) + 16))};
  // The lambda captures the slivers by value, because the scroll view may call it after this build
  // has returned.
  auto scaffold = tk::make<Scaffold>(tk::make<tk::Scrollable>(
      [slivers](tk::BuildContext&, tk::ScrollPosition& p) -> tk::WidgetRef { return tk::make<tk::Viewport>(&p, slivers); },
      _scrollController));
  scaffold->title = widget().name;
  // Uses the same handler as the form sheet's save, so both ways of saving also close the page.
  scaffold->actions.push_back(customSaveAction(context, _guard.bind([this] { handleSave(); })));
  return scaffold;
}

}  // namespace ov
