/*
 * Builds the pages on which a group editor's settings are chosen, and hands each choice to a
 * callback the caller passes in. Nothing here writes the working copy; at most it is read, so the
 * change itself is up to the callback. The type and strategy pickers offer fixed lists, and the
 * add sheet takes its list from the caller. The default selection and empty fallback pickers go
 * through a stateful widget that computes its choices again on each build. Apart from the add
 * sheet, a pick pops the page before the callback runs.
 */
#include "app/features/custom_profile/ui/group_options_sheet.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/state_scope.h"
#include "app/common/ui/form/selection_sheet.h"
#include "app/providers/custom_profile_state.h"
#include "app/tavik_ui/theme/context_lookups.h"

namespace ov {

using namespace Qt::StringLiterals;
using tk::WidgetRef;

namespace {

// A picker whose pick closes its page before it is handed on (the hand-on may rebuild the
// editor below).
template <class T>
std::function<void(const T&)> pickThenClose(tk::BuildContext& context, std::function<void(T)> onPicked) {
  // The context is held by reference, so it must outlive the returned callback, and it must belong
  // to the picker's page, since it decides what is popped.
  return [&context, onPicked = std::move(onPicked)](const T& value) {
    tavik::BuildContextExtension::safeNestedPop(context);
    onPicked(value);
  };
}

// A sheet of texts rebuilt from what `sectionsOf` watches, so that the choices follow the
// working copy or the profile while the sheet is open.
class GroupEditorTextPicker final : public tk::StatefulWidget {
 public:
  using Sections = std::function<QList<SelectionSection<QString>>(StateWatches&, tk::BuildContext&)>;
  GroupEditorTextPicker(QString title, Sections sectionsOf, std::function<QString(const QString&)> labelOf,
                        QString selected, std::function<void(QString)> onPicked)
      : title(std::move(title)), sectionsOf(std::move(sectionsOf)), labelOf(std::move(labelOf)),
        selected(std::move(selected)), onPicked(std::move(onPicked)) {}
  QString title;
  // Runs inside every build with the state's watches, after the function that opened the sheet has
  // returned, so it must capture what it needs by value.
  Sections sectionsOf;
  std::function<QString(const QString&)> labelOf;
  QString selected;
  std::function<void(QString)> onPicked;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class GroupEditorTextPickerState final : public tk::State<GroupEditorTextPicker> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    const auto& w = widget();
    // The pick callback outlives this build, so it gets the state's own context, not the build
    // argument.
    auto sheet = tk::make<SelectionSheet<QString>>(w.title, w.sectionsOf(_watches, context), w.labelOf,
                                                   pickThenClose<QString>(this->context(), w.onPicked));
    // Empty text is still a selection here, not an absent one: it marks the entry whose value is
    // empty.
    sheet->selectedOf = [selected = w.selected](StateWatches&, tk::BuildContext&) { return std::optional(selected); };
    return sheet;
  }

 private:
  StateWatches _watches{this};
};

std::unique_ptr<tk::StateBase> GroupEditorTextPicker::createState() const {
  return std::make_unique<GroupEditorTextPickerState>();
}

// Takes a sheet made beforehand, which therefore cannot know its page's context. That suits a
// sheet that pops nothing itself or has a state to supply the context; the type and strategy
// pickers need the builder's context and open their pages directly.
void openGroupEditorSheet(tk::BuildContext& context, WidgetRef sheet) {
  showNestedSheet<bool>(context, [sheet](tk::BuildContext&) -> WidgetRef { return sheet; });
}

}  // namespace

void showAddGroupOptionSheet(tk::BuildContext& context, const QList<GroupOption>& addable,
                             std::function<void(GroupOption)> onAdded) {
  const AppLocalizations t = AppLocalizations::of(context);
  QList<SelectionSection<GroupOption>> sections;
  for (const GroupOptionSection& s : groupOptionSections(addable, t)) sections.append({s.title, s.options, nullptr});
  // The sections are a snapshot taken at opening. The callback does not close the page and can run
  // once per entry, so it must stay valid after the first pick.
  auto sheet = tk::make<SelectionSheet<GroupOption>>(
      t.addSettingEntry(), sections, [t](const GroupOption& o) { return groupOptionLabel(o, t); },
      [onAdded = std::move(onAdded)](const GroupOption& o) { onAdded(o); });
  sheet->removeOnSelect = true;
  openGroupEditorSheet(context, sheet);
}

void showGroupTypeSheet(tk::BuildContext& context, GroupType current, std::function<void(GroupType)> onPicked) {
  const AppLocalizations t = AppLocalizations::of(context);
  // The sheet's own context pops it: the editor's would close the editor.
  auto holder = std::make_shared<std::function<void(GroupType)>>(std::move(onPicked));
  // The builder runs after this function has returned and may run again. Each run copies the
  // callback out of the shared holder, so an earlier run never leaves it empty.
  auto builder = [t, current, holder](tk::BuildContext& c) -> WidgetRef {
    auto sheet = tk::make<SelectionSheet<GroupType>>(
        t.proxyType(), QList<SelectionSection<GroupType>>{{std::nullopt, selectableGroupTypes(), nullptr}},
        [](const GroupType& type) { return enumName(type); },
        pickThenClose<GroupType>(c, *holder));
    sheet->selectedOf = [current](StateWatches&, tk::BuildContext&) { return std::optional(current); };
    return sheet;
  };
  showNestedSheet<bool>(context, builder);
}

void showStrategySheet(tk::BuildContext& context, LoadBalanceStrategy current,
                       std::function<void(LoadBalanceStrategy)> onPicked) {
  const AppLocalizations t = AppLocalizations::of(context);
  auto holder = std::make_shared<std::function<void(LoadBalanceStrategy)>>(std::move(onPicked));
  auto builder = [t, current, holder](tk::BuildContext& c) -> WidgetRef {
    const QList<LoadBalanceStrategy> all{LoadBalanceStrategy::consistentHashing, LoadBalanceStrategy::roundRobin,
                                         LoadBalanceStrategy::stickySessions};
    // The labels are the wire names of the strategies, untranslated; only the title is localized.
    auto sheet = tk::make<SelectionSheet<LoadBalanceStrategy>>(
        t.strategy(), QList<SelectionSection<LoadBalanceStrategy>>{{std::nullopt, all, nullptr}},
        [](const LoadBalanceStrategy& s) { return enumWire(s); },
        pickThenClose<LoadBalanceStrategy>(c, *holder));
    sheet->selectedOf = [current](StateWatches&, tk::BuildContext&) { return std::optional(current); };
    return sheet;
  };
  showNestedSheet<bool>(context, builder);
}

void showDefaultSelectedSheet(tk::BuildContext& context, std::function<void(QString)> onPicked) {
  const AppLocalizations t = AppLocalizations::of(context);
  // Read once, so the mark stays as it was at opening even while the list below follows the group.
  // With no default set, the value becomes empty text and matches the first entry.
  const QString current = StateScope::containerOf(context).read(proxyGroupProvider).defaultSelected.value_or(QString());
  auto sections = [t](StateWatches& watches, tk::BuildContext& c) {
    const QList<QString> proxies =
        watches.select(c, proxyGroupProvider, [](const ProxyGroup& g) { return g.proxies.value_or(QList<QString>{}); });
    // With proxies A and B the entries are empty text, A and B; with no proxy list only the empty
    // one remains. Picking it hands on empty text, which the callback has to treat as "no
    // default".
    return QList<SelectionSection<QString>>{{std::nullopt, {QString()}, nullptr}, {t.proxies(), proxies, nullptr}};
  };
  openGroupEditorSheet(context, tk::make<GroupEditorTextPicker>(
                                    t.defaultSelected(), sections,
                                    [unset = t.defaultText()](const QString& s) { return s.isEmpty() ? unset : s; },
                                    current, std::move(onPicked)));
}

void showEmptyFallbackSheet(tk::BuildContext& context, qint64 profileId, QString current,
                            std::function<void(QString)> onPicked) {
  const AppLocalizations t = AppLocalizations::of(context);
  auto sections = [t, profileId](StateWatches& watches, tk::BuildContext& c) {
    // Watched, not read: while there is no profile data only the built-in targets are offered, and
    // the named proxies join them once it arrives.
    const std::optional<CustomProfileData> data = watches.watch(c, customProfileDataProvider(profileId));
    const QList<QString> named = data ? data->namedProxies().items() : QList<QString>{};
    return QList<SelectionSection<QString>>{{t.basicStrategy(), basicFallbackTargets(), nullptr},
                                            {t.proxies(), named, nullptr}};
  };
  openGroupEditorSheet(context, tk::make<GroupEditorTextPicker>(t.emptyFallback(), sections,
                                                                [](const QString& s) { return s; }, std::move(current),
                                                                std::move(onPicked)));
}

}  // namespace ov
