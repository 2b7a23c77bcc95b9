#pragma once

// The edits the screens make through the tables' copies, in the container the screen reads (a
// sheet's working copy lives in its scope): a rule list (the global added rules or one profile's
// own rules) and a profile's dialers. Each edit does nothing while the table has no copy.

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

#include "app/models/rule.h"
#include "app/providers/state/container.h"

namespace ov {

class ProfileRules;
class RuleListCopy;

class RuleListEdits {
 public:
  static RuleListEdits global(ProviderContainer& container);
  static RuleListEdits ofProfile(ProviderContainer& container, qint64 profileId);

  // The rules once the copy has read them; none while it loads or after a failed read.
  std::optional<QList<Rule>> loaded() const;

  // The rule replaces the one with its id in place, or goes first when new.
  void put(Rule rule) const;
  // The rules in front of the list.
  void putAll(QList<Rule> rules) const;
  void order(int from, int to) const;
  void deleteAll(const QList<qint64>& ids) const;
  // Each new rule right after the rule whose id is its key.
  void insertAfterEach(const QHash<qint64, Rule>& after) const;
  // A profile's rules become exactly `rules` (the global list keeps its own).
  void setAll(QList<Rule> rules) const;

 private:
  RuleListEdits(RuleListCopy* copy, ProfileRules* profile) : _copy(copy), _profile(profile) {}
  RuleListCopy* _copy;
  ProfileRules* _profile;  // the same copy as a profile's, none for the global rules
};

// The proxy `proxyId` of profile `profileId` dials through `target`; none removes its entry.
void setProxyDialer(ProviderContainer& container, qint64 profileId, qint64 proxyId, const std::optional<QString>& target);

}  // namespace ov
