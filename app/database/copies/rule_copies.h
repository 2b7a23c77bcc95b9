#pragma once

// The copies of the rule lists: the global added rules, one profile's rules, and the ids of the
// global rules one profile switches off. Rules stay in the order of their fractional keys, so
// moving one rule rewrites one row.

#include "app/database/copies/optimistic_copy.h"
#include "app/models/rule.h"

#include <QHash>
#include <QList>

#include <optional>

namespace ov {

class RuleListCopy : public OptimisticCopy<QList<Rule>> {
 public:
  // The rule, keyed before the first when it has no key, replaces the one with its id in place,
  // or goes first when new.
  void put(Rule rule);
  // The rules, with fresh keys before the first rule, in front of the list; one transaction.
  void putAll(QList<Rule> rules);
  // Moves one rule and gives it a key between its new neighbours; only that row is written.
  // Throws OrderKeyException, before anything is shown, when the neighbours' keys are out of order.
  void order(int oldIndex, int newIndex);
  void delAll(const QList<qint64>& ids);
  // Each new rule right after the rule whose id is its key; one transaction.
  void insertAfterEach(const QHash<qint64, Rule>& after);

 protected:
  RuleListCopy(CopyWriteRunner run, std::optional<qint64> profileId) : _run(std::move(run)), _profileId(profileId) {}
  Write writeOf(std::function<void(SqliteConnection&)> body) const;
  void persistRule(SqliteConnection& c, const Rule& rule) const;

  CopyWriteRunner _run;
  std::optional<qint64> _profileId;  // none for the global rules
};

// The rules of no profile.
class GlobalRules final : public RuleListCopy {
 public:
  explicit GlobalRules(Database& database);
  GlobalRules(CopyWriteRunner run, Reader reader);
};

// One profile's own rules.
class ProfileRules final : public RuleListCopy {
 public:
  ProfileRules(Database& database, qint64 profileId);
  ProfileRules(qint64 profileId, CopyWriteRunner run, Reader reader);
  qint64 profileId() const { return *_profileId; }
  // The profile's rules become exactly `rules`, keyed afresh in the given order.
  void setAll(QList<Rule> rules);
};

// The global rules one profile switches off; an id put goes first.
class ProfileDisabledRuleIds final : public OptimisticCopy<QList<qint64>> {
 public:
  ProfileDisabledRuleIds(Database& database, qint64 profileId);
  ProfileDisabledRuleIds(qint64 profileId, CopyWriteRunner run, Reader reader);
  // The row is written again even when the id is already listed.
  void put(qint64 ruleId);
  void del(qint64 ruleId);

 private:
  qint64 _profileId;
  CopyWriteRunner _run;
};

}  // namespace ov
