#pragma once

// A profile's added rules in its extension view, inline under their header: the header's
// buttons add a rule or pick presets, or, while rules are selected, delete them or select all;
// the rules follow as one reorderable group; then the entry to the page that switches the
// global added rules on and off for the profile, and the exits the rules use. While rules are
// selected, back clears the selection and the page stays.

#include <QList>
#include <QSet>

#include "app/models/rule.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/widgets/component.h"

namespace ov {

// The section, owning the scroll view of the page it ends: `leading` stands above the header
// (the page's inset and its script), `trailing` below the exits (the bottom inset). `rules` are
// the profile's own, `disabledIds` the global rules it switches off.
class AddedRulesContent final : public tk::StatefulWidget {
 public:
  AddedRulesContent(qint64 profileId, QList<Rule> rules, QList<Rule> globalRules, QList<qint64> disabledIds,
                    tk::WidgetRef leading, tk::WidgetRef trailing, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), profileId(profileId), rules(std::move(rules)), globalRules(std::move(globalRules)),
        disabledIds(std::move(disabledIds)), leading(std::move(leading)), trailing(std::move(trailing)) {}
  qint64 profileId;
  QList<Rule> rules;
  QList<Rule> globalRules;
  QList<qint64> disabledIds;
  tk::WidgetRef leading, trailing;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class AddedRulesContentState final : public tk::State<AddedRulesContent> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override;

  // The selected ids of rules still listed.
  QSet<qint64> selection() const;
  void toggleSelected(qint64 ruleId);
  // All rules, or none when all are selected already.
  void selectAll();
  // Asks first; on confirmation the selected rules go and the selection empties.
  void deleteSelected();
  // The form for a new rule or for `rule`; a dismissed form changes nothing.
  void addOrUpdate(std::optional<Rule> rule);
  void quickActions();

 private:
  QSet<qint64> _selection;
  tavik::ViewGuard _guard{this};
};

// The page on which each global added rule is switched on or off for the profile.
class EditGlobalAddedRules final : public tk::StatefulWidget {
 public:
  explicit EditGlobalAddedRules(qint64 profileId, tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)), profileId(profileId) {}
  qint64 profileId;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov
