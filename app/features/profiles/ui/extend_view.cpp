/*
 * Builds the page that edits how one profile is extended and decides when to offer an apply of
 * those edits. Each build gathers the watched script, exit targets, added rules and disabled
 * global rules into one ExtendInputs value and compares it with a baseline. The apply button shows
 * only for the current profile, when the values differ or when a check at opening found them not
 * applied. Pressing it runs the setup action through the profile ports, and success moves the
 * baseline to what was pressed. Leaving the page calls the automatic apply if that port is set.
 */
#include "app/features/profiles/ui/extend_view.h"

#include "app/common/clock.h"
#include "app/common/future.h"
#include "app/common/null_status_illustration.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/app_runs.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/null_status_illustrations.h"
#include "app/common/ui/openers.h"
#include "app/common/ui/state_scope.h"
#include "app/common/ui/rows/list_item.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/small_pieces.h"
#include "app/features/profiles/profile_extension_edits.h"
#include "app/features/profiles/ui/added_rules_section.h"
#include "app/features/profiles/ui/profile_ports.h"
#include "app/l10n/locale.h"
#include "app/providers/config.h"
#include "app/providers/custom_profile_state.h"
#include "app/providers/profile_state.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/progress/activity_indicator.h"
#include "app/tavik_ui/status/null_status.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

namespace {

// What an apply of the profile depends on that this page edits.
struct ExtendInputs {
  // Compared as a whole by the defaulted operator==, so a field added here takes part in the
  // decision to offer an apply without further code.
  std::optional<qint64> scriptId;
  OrderedMap<QString, QString> exitTargets;
  QList<Rule> addedRules;
  QList<qint64> disabledRuleIds;  // the global rules the profile switches off
  bool operator==(const ExtendInputs&) const = default;
};

// The script choice: none, then the stored scripts in their order; a script that is gone reads
// as none. Writes the profile at once.
WidgetRef scriptSection(tk::BuildContext& context, qint64 profileId, std::optional<qint64> scriptId, const QList<Script>& scripts) {
  const AppLocalizations t = AppLocalizations::of(context);
  // The empty choice always comes first, so choices is never empty and choices[1], where it
  // exists, is the first stored script.
  std::vector<std::optional<qint64>> choices{std::nullopt};
  QHash<qint64, QString> labels;
  for (const Script& s : scripts) {
    choices.push_back(s.id);
    labels.insert(s.id, s.label);
  }
  // Only what is shown falls back to none; the stored id is left as it is. With scripts 3 and 5
  // and a stored id of 7, labels lacks 7 and shown is empty.
  const std::optional<qint64> shown = scriptId && labels.contains(*scriptId) ? scriptId : std::nullopt;
  std::set<std::optional<qint64>> sectionStarts;
  // Starts a section at the first script, which sets none apart from the scripts. Without scripts
  // there is no second choice to index, hence the size check.
  if (choices.size() > 1) sectionStarts.insert(choices[1]);
  // Captures the container and the id rather than the build context, as the choice is made after
  // this build has returned.
  auto choose = [container = &StateScope::containerOf(context), profileId](const std::optional<qint64>& choice) {
    setProfileScript(*container, profileId, choice);
  };
  // The labels are copied into the lambda because the local hash ends with this function. Each id
  // in choices was given a label in the same loop, so the lookup finds one.
  auto textOf = [labels, none = t.none()](const std::optional<qint64>& id) { return id ? labels.value(*id) : none; };
  auto options = ListItem::options<std::optional<qint64>>(choose, choices, textOf, tk::make<tk::Text>(t.extendScript()), shown,
                                                          sectionStarts);
  auto open = ListItem::open(tk::make<tk::Text>(t.goToConfigureScript()), screenOpeners().scriptsPage());
  tavik::SectionOptions section;
  section.title = t.script();
  return tavik::generateSection({options, open}, section);
}

// Whether the current inputs are applied; a check that fails counts as not applied.
QCoro::Task<bool> inputsAppliedOrFalse() {
  // Named tasks: GCC 12 mishandles temporaries inside co_await.
  auto asking = profilesPorts().inputsApplied();
  // An exception from the check surfaces at the co_await, so the await has to stay inside the try.
  // Callers make sure the port is set before they start this task.
  try {
    const bool applied = co_await std::move(asking);
    co_return applied;
  } catch (...) {
    co_return false;
  }
}

// The setup action's apply under safeRun (none when it failed there), lasting at least `least`
// so that a quick apply is seen as busy.
QCoro::Task<std::optional<bool>> applyForAtLeast(std::chrono::milliseconds least) {
  // The timer starts before the apply, so the two waits overlap and do not add up. With a least of
  // 600 ms, an apply of 200 ms ends after 600 ms and one of 900 ms after 900 ms.
  Completer<void> waited;
  TimerHandle timer = appClock().startTimer(least, [waited]() mutable { waited.complete(); });
  auto apply = []() { return profilesPorts().applyProfile(); };
  auto applying = appRuns().safeRun(std::move(apply));
  const std::optional<bool> ok = co_await std::move(applying);
  co_await waited.future();
  co_return ok;
}

// Holds the baseline and the busy state across rebuilds. The inputs themselves are not stored:
// each build reads them again from the providers.
class ExtendViewState final : public tk::State<ExtendView> {
 public:
  void initState() override {
    // A plain read, not a watch: the check belongs to the opening of the page and is not repeated
    // if another profile becomes current later.
    const std::optional<qint64> current = StateScope::containerOf(context()).read(currentProfileIdProvider);
    if (current != widget().profileId || !profilesPorts().inputsApplied) return;
    // The answer arrives after the first build, so it goes through setState to make the button
    // appear. A positive answer changes nothing.
    _guard.run(inputsAppliedOrFalse(), [this](bool applied) {
      if (!applied) setState([this] { _notAppliedOnOpen = true; });
    });
  }
  void dispose() override {
    // Runs whichever profile the page edited and whether or not anything changed; the decision to
    // re-apply is left to the port. An empty port is skipped.
    if (const auto& apply = profilesPorts().autoApplyProfile) apply();
  }

  WidgetRef build(tk::BuildContext& context) override {
    const qint64 id = widget().profileId;
    // Of the profile only what an apply depends on that this page edits.
    const auto [scriptId, exitTargets] = _watches.select(context, profileProvider(id), [](const std::optional<Profile>& p) {
      return p ? std::pair(p->scriptId, p->exitTargets) : std::pair(std::optional<qint64>(), OrderedMap<QString, QString>{});
    });
    const std::optional<QList<Rule>> rules = _watches.watch(context, profileRulesProvider(id));
    const std::optional<QList<qint64>> disabled = _watches.watch(context, profileDisabledRuleIdsProvider(id));
    // Global rules and scripts fall back to empty lists, so the page does not wait for them. The
    // two profile lists above stay optional because an apply decision needs their real values.
    const QList<Rule> globalRules = _watches.watch(context, globalRulesProvider).value_or(QList<Rule>{});
    const std::optional<qint64> current = _watches.watch(context, currentProfileIdProvider);
    const QList<Script> scripts = _watches.watch(context, scriptsProvider).value_or(QList<Script>{});
    const AppLocalizations t = AppLocalizations::of(context);

    std::optional<ExtendInputs> inputs;
    // Until both lists are there, inputs stays empty: the page shows the activity indicator and
    // offers no apply.
    if (rules && disabled)
      inputs = ExtendInputs{scriptId, exitTargets, *rules, *disabled};
    // Taken once, from the first complete inputs, and before the comparison below, so the opening
    // values never count as a change.
    if (inputs && !_baseline) _baseline = inputs;
    // Compares values, not edits: opening with script 3 and choosing 5 offers the apply, and going
    // back to 3 withdraws it. When the check at opening found the inputs not applied, the offer
    // stays regardless.
    const bool wanted = current == id && inputs && (_notAppliedOnOpen || inputs != _baseline);

    WidgetRef body;
    if (!inputs) {
      body = tk::make<tk::Center>(tk::make<tavik::ActivityIndicator>());
    } else {
      auto leading = tk::make<tk::Column>(std::vector<WidgetRef>{tk::make<tk::SizedBox>(std::nullopt, sectionsTopPadding(context)),
                                                                 scriptSection(context, id, inputs->scriptId, scripts)});
      leading->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
      // The added rules end the page and own its scrolling, so their rows can be dragged.
      body = tk::make<AddedRulesContent>(id, inputs->addedRules, globalRules, inputs->disabledRuleIds, leading,
                                         tk::make<tk::SizedBox>(std::nullopt, tavik::BuildContextExtension::bottomInset(context)));
    }
    auto scaffold = tk::make<Scaffold>(tk::make<ProfileIdProvider>(id, body));
    scaffold->title = t.extend();
    scaffold->loading = _applying;
    // While applying, the button stays in place but press is left empty, so a second apply cannot
    // be started from it.
    if (wanted || _applying) {
      std::function<void()> press;
      // Copies the inputs of this build, so the apply later records what was on screen when the
      // button was pressed.
      if (!_applying && inputs) press = [this, pressed = *inputs] { applyNow(pressed); };
      scaffold->actionViews.push_back(tk::make<tavik::FilledButton>(press, tk::make<tk::Text>(t.applyNow())));
    }
    return scaffold;
  }

  // Marks the page busy, applies, then settles the result. An edit made during the apply differs
  // from the pressed inputs that become the baseline, so the button is offered again for it.
  void applyNow(ExtendInputs pressed) {
    setState([&] { _applying = true; });
    _guard.run(applyForAtLeast(ExtendView::kMinimumApply), [this, pressed](std::optional<bool> ok) {
      setState([&] {
        _applying = false;
        // Both false and an empty result count as failure: the baseline and the opening flag stay,
        // and the button remains for another try.
        if (ok == true) {
          _baseline = pressed;
          _notAppliedOnOpen = false;
        }
      });
      if (ok == true) dialogs().showBanner(currentAppLocalizations().applied(), tavik::BannerLevel::success);
    });
  }

 private:
  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
  // The inputs taken as applied: those first seen on this page, then those of the last successful
  // apply. Empty until the first complete inputs arrive.
  std::optional<ExtendInputs> _baseline;
  // Covers what the baseline cannot show: changes that were already unapplied when the page
  // opened. Cleared only by a successful apply.
  bool _notAppliedOnOpen = false;
  bool _applying = false;
};

}  // namespace

std::unique_ptr<tk::StateBase> ExtendView::createState() const { return std::make_unique<ExtendViewState>(); }

}  // namespace ov
