/*
 * Lists the exits named by a profile's rules and modules, and stores the target picked for one.
 * The section's build() gathers the exit names, the outbounds known for the profile and the
 * default target, then makes a row from each name. Tapping a row hands copies of these values to a
 * picker in a nested sheet. The picker passes its choice to a callback that writes it with
 * setProfileExitTarget(), where an empty string stands for the default exit. The section redraws
 * through the providers it watches, so the picker returns nothing to it.
 */
#include "app/features/profiles/ui/exits_section.h"

#include "app/common/print.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/null_status_illustrations.h"
#include "app/common/ui/state_scope.h"
#include "app/common/ui/rows/list_item.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/enum/rule.h"
#include "app/common/ui/form/rule_item.h"
#include "app/common/ui/form/selection_sheet.h"
#include "app/features/profiles/exit_targets.h"
#include "app/features/profiles/profile_extension_edits.h"
#include "app/providers/actions/final_config.h"
#include "app/providers/custom_profile_state.h"
#include "app/providers/global_state.h"
#include "app/providers/mitm.h"
#include "app/providers/profile_state.h"
#include "app/tavik_ui/buttons/tonal_button.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/status/null_status.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

namespace {

namespace TS = tavik::AppTextStyleExt;

// The outbounds the exits can be sent to, and why they are unknown when a script failed.
struct ExitOutbounds {
  // Absent means not known, which differs from a known configuration without groups or proxies.
  std::optional<ClashConfig> outbounds;
  std::optional<QString> scriptFailure;
  bool scriptLoading = false;
};

// A custom profile does not count even with a script set, because watchOutbounds() builds its
// outbounds from its own groups, proxies and rules.
bool runsScript(const std::optional<Profile>& p) { return p && p->type != ProfileType::custom && p->scriptId; }

// The picker's choices: the empty choice (""), the basic targets no group shadows, the groups
// and the proxies. A choice is handed to `onChosen` before the sheet closes: a paged sheet
// closes whole and drops any result.
class ExitPicker final : public tk::StatefulWidget {
 public:
  ExitPicker(QString exit, ExitOutbounds outbounds, std::optional<QString> fallback, std::optional<QString> current,
             std::function<void(const QString&)> onChosen)
      : exit(std::move(exit)), outbounds(std::move(outbounds)), fallback(std::move(fallback)), current(std::move(current)),
        onChosen(std::move(onChosen)) {}
  QString exit;
  ExitOutbounds outbounds;
  std::optional<QString> fallback;
  std::optional<QString> current;
  std::function<void(const QString&)> onChosen;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class ExitPickerState final : public tk::State<ExitPicker> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    const auto& w = widget();
    const AppLocalizations t = AppLocalizations::of(context);
    // Without the script's result there are no targets to list, so the page shows the error and
    // offers only the way back to the default exit.
    if (w.outbounds.scriptFailure) {
      auto status = tk::make<tavik::NullStatus>(illustrationOf(NullStatusIllustration::error));
      status->title = t.scriptFailed();
      status->message = *w.outbounds.scriptFailure;
      status->action = tk::make<tavik::TonalButton>(tavik::TonalButtonSize::section, t.defaultExit(), [this] {
        choose(QString());
      });
      auto page = tk::make<Scaffold>(status);
      page->title = w.exit;
      return page;
    }
    // Unknown outbounds become an empty configuration: the sheet still opens, with the default
    // choice and the basic targets.
    const ClashConfig outbounds = w.outbounds.outbounds.value_or(ClashConfig{});
    QHash<QString, QString> groupTypes, proxyTypes;
    QList<QString> groups, proxies;
    for (const ProxyGroup& g : outbounds.proxyGroups) {
      groups.append(g.name);
      groupTypes.insert(g.name, enumName(g.type));
    }
    for (const Proxy& p : outbounds.proxies) {
      proxies.append(p.name);
      proxyTypes.insert(p.name, p.type);
    }
    // The text under the default choice. An exit that shares its name with a group or proxy shows
    // that name: exit "Video" with a group "Video" shows "Video". Without such a match it shows
    // the profile's fallback, if one is known.
    const std::optional<QString> shownFallback =
        groupTypes.contains(w.exit) || proxyTypes.contains(w.exit) ? std::optional(w.exit) : w.fallback;
    QList<QString> basic;
    // A basic target with the same name as a group is left out here and so appears only among the
    // groups. Proxy names are not compared.
    for (const QString& name : ruleTargetNames())
      if (!groupTypes.contains(name)) basic.append(name);

    QList<SelectionSection<QString>> sections;
    sections.append({std::nullopt, {QString()}, [shownFallback](tk::BuildContext&, const QString&) { return shownFallback; }});
    sections.append({t.basicStrategy(), basic, nullptr});
    sections.append({t.ruleTarget(), groups,
                     [groupTypes](tk::BuildContext&, const QString& n) { return std::optional(groupTypes.value(n)); }});
    sections.append({t.proxies(), proxies,
                     [proxyTypes](tk::BuildContext&, const QString& n) { return std::optional(proxyTypes.value(n)); }});
    auto sheet = tk::make<SelectionSheet<QString>>(
        w.exit, sections, [unset = t.defaultExit()](const QString& s) { return s.isEmpty() ? unset : s; },
        [this](const QString& s) { choose(s); });
    // An exit with no stored target maps to the empty string, which is the value of the first
    // section's only choice, so the default is shown as selected.
    sheet->selectedOf = [current = w.current.value_or(QString())](StateWatches&, tk::BuildContext&) {
      return std::optional(current);
    };
    if (w.outbounds.scriptLoading) sheet->status = tk::make<tavik::NullStatus>(illustrationOf(NullStatusIllustration::proxies));
    return sheet;
  }

 private:
  // The sheet is popped first and the callback runs afterwards, from the local copy. Nothing of
  // this state is read after the pop.
  void choose(const QString& choice) {
    const auto onChosen = widget().onChosen;  // the pop may end this state
    tavik::BuildContextExtension::safeNestedPop(context());
    if (onChosen) onChosen(choice);
  }
};

std::unique_ptr<tk::StateBase> ExitPicker::createState() const { return std::make_unique<ExitPickerState>(); }

class ExitsSectionState final : public tk::State<ExitsSection> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    const qint64 id = widget().profileId;
    const AppLocalizations t = AppLocalizations::of(context);
    const auto moduleExitsValue = _watches.watch(context, mitmModuleExitsProvider);
    // Until the module exits have loaded they count as none; the watch rebuilds the section when
    // they arrive.
    const OrderedMap<QString, QList<QString>> moduleExits =
        moduleExitsValue.hasValue() ? moduleExitsValue.value() : OrderedMap<QString, QList<QString>>{};
    QList<QString> exits;
    if (widget().modulesOnly) {
      exits = exitNamesOf(true, {}, {}, moduleExits);
    } else {
      // Only the global rules that this profile has not switched off contribute exits. Lists still
      // loading count as empty, so rows can be added as they arrive.
      const QList<Rule> applying = applyingGlobalRules(_watches.watch(context, globalRulesProvider).value_or(QList<Rule>{}),
                                                       _watches.watch(context, profileDisabledRuleIdsProvider(id)).value_or(QList<qint64>{}));
      exits = exitNamesOf(false, _watches.watch(context, profileRulesProvider(id)).value_or(QList<Rule>{}), applying, moduleExits);
    }
    // Leaves before the outbounds are watched, so a profile without exits does not ask for its
    // script or configuration here.
    if (exits.isEmpty()) return tk::make<tk::SizedBox>(0.0, 0.0);

    const std::optional<Profile> profile = _watches.watch(context, profileProvider(id));
    const ExitOutbounds outbounds = watchOutbounds(id, profile);
    // Stays absent while the outbounds are unknown, so that exitRowValuesOf() can tell this from a
    // known set that lacks the target.
    std::optional<QSet<QString>> names;
    if (outbounds.outbounds) names = outboundNamesOf(*outbounds.outbounds);
    std::optional<QString> fallback;
    // A custom profile's default comes from the rules in the outbounds just built, so it is
    // missing until they have loaded. Other profiles have a provider for it.
    if (profile && profile->type == ProfileType::custom) {
      if (outbounds.outbounds) fallback = matchTargetOf(outbounds.outbounds->rules);
    } else {
      const auto match = _watches.watch(context, profileMatchTargetProvider(id));
      if (match.hasValue()) fallback = match.value();
    }
    const OrderedMap<QString, QString> targets = profile ? profile->exitTargets : OrderedMap<QString, QString>{};

    const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
    std::vector<WidgetRef> rows;
    for (const QString& exit : exits) {
      const QList<QString> modules = moduleExits.value(exit);
      const std::optional<QString> target = targets.contains(exit) ? std::optional(targets.value(exit)) : std::nullopt;
      const ExitRowValues values = exitRowValuesOf(exit, fallback, names, target);
      // Holds up to two lines, the hint and the modules that name this exit. With neither, the row
      // gets no subtitle.
      QList<QString> lines;
      if (values.hint) lines.append(*values.hint);
      if (!modules.isEmpty()) lines.append(t.mitmExitModules(modules.join(QStringLiteral(", "))));
      auto row = tk::make<ListItem>(tk::make<tk::Text>(exit));
      if (!lines.isEmpty())
        row->subtitle = tk::make<tk::Text>(lines.join(u'\n'), tavik::BuildContextExtension::listSubtitleStyle(context));
      tk::TextStyle style = TS::of(tavik::AppTextStyle::subheadline, context);
      style.fontFamily = QString::fromLatin1(kRuleMonospaceFamily);
      style.color = values.invalid ? scheme.error : scheme.tertiary;
      row->trailing = tk::make<tk::Text>(target.value_or(t.defaultExit()), style);
      // The closure copies the values of this build. An open picker therefore keeps showing what
      // was known at the tap, even if the outbounds change meanwhile.
      row->onTap = [this, exit, outbounds, fallback, target] { select(exit, outbounds, fallback, target); };
      rows.push_back(row);
    }
    tavik::SectionOptions section;
    section.title = t.outboundExit();
    section.last = true;
    return tavik::generateSection(rows, section);
  }

 private:
  // Chooses one source for the outbounds: the parts of a custom profile, the script's result, or
  // the profile's configuration. A script that is loading or has failed returns early with only
  // that fact set, so the plain configuration is not offered in its place.
  ExitOutbounds watchOutbounds(qint64 id, const std::optional<Profile>& profile) {
    ExitOutbounds out;
    if (profile && profile->type == ProfileType::custom) {
      // Absent until the groups, the custom proxies and the rules have all loaded.
      const auto groups = _watches.watch(context(), profileProxyGroupsProvider(id));
      const auto proxies = _watches.watch(context(), customProxiesProvider);
      const auto rules = _watches.watch(context(), profileRulesProvider(id));
      if (groups && proxies && rules) out.outbounds = customProfileOutbounds(*groups, *proxies, *rules);
      return out;
    }
    if (runsScript(profile)) {
      const auto script = _watches.watch(context(), scriptOutboundsProvider(id));
      if (script.isLoading()) {
        out.scriptLoading = true;
        return out;
      }
      if (script.hasError()) {
        out.scriptFailure = compactError(script.error());
        return out;
      }
      // A script that finished without giving outbounds passes this test by and falls through to
      // the configuration below, as a profile without a script does.
      if (script.hasValue() && script.value()) {
        out.outbounds = *script.value();
        return out;
      }
    }
    const auto config = _watches.watch(context(), clashConfigProvider(id));
    if (config.hasValue()) out.outbounds = config.value();
    return out;
  }

  void select(const QString& exit, const ExitOutbounds& outbounds, const std::optional<QString>& fallback,
              const std::optional<QString>& current) {
    const qint64 id = widget().profileId;
    // Captures the container and not the state, so the choice can still be stored if the section
    // has gone while the sheet was open.
    auto store = [container = &StateScope::containerOf(context()), id, exit](const QString& choice) {
      setProfileExitTarget(*container, id, exit, choice);
    };
    // Captures by value because the builder runs after this call may have returned, when the
    // reference parameters could dangle.
    showNestedSheet<bool>(context(), [=](tk::BuildContext&) -> WidgetRef {
      return tk::make<ExitPicker>(exit, outbounds, fallback, current, store);
    });
  }

  StateWatches _watches{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> ExitsSection::createState() const { return std::make_unique<ExitsSectionState>(); }

}  // namespace ov
