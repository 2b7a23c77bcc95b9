#pragma once

// A profile's added rules in its extension view: an entry to the page that edits the profile's
// own rules (added, edited, quick-added from presets, deleted, reordered), an entry to the page
// that switches the global added rules on and off for the profile, and the exits the rules use.

#include <QList>

#include "app/models/rule.h"
#include "toolkit/widgets/component.h"

namespace ov {

// The section; `rules` are the profile's own, `disabledIds` the global rules it switches off.
tk::WidgetRef addedRulesSection(tk::BuildContext& context, qint64 profileId, const QList<Rule>& rules,
                                const QList<Rule>& globalRules, const QList<qint64>& disabledIds);

// The page over the profile's own rules.
class ProfileAddedRulesPage final : public tk::StatefulWidget {
 public:
  explicit ProfileAddedRulesPage(qint64 profileId, tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)), profileId(profileId) {}
  qint64 profileId;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The page on which each global added rule is switched on or off for the profile.
class EditGlobalAddedRules final : public tk::StatefulWidget {
 public:
  explicit EditGlobalAddedRules(qint64 profileId, tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)), profileId(profileId) {}
  qint64 profileId;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov
