/*
 * Each edit builds the next list from the current value and hands it to `optimistic` together with
 * a write that makes the same change through RulesDao. The writes go through the runner given at
 * construction and hold copies of what they need, not a pointer to the list object. Order keys are
 * settled before the write is built, so the shown list and the stored rows carry the same ones.
 * The constructors that take a Database only supply a runner and a reader; the others pass that
 * reader to `settled`.
 */
#include "app/database/copies/rule_copies.h"

#include "app/common/indexing.h"
#include "app/database/copies/list_ops.h"
#include "app/database/rules_dao.h"

#include <QSet>

namespace ov {

namespace {

// An empty key counts as no key, so `put` keys a rule carrying an empty string just like one with
// none.
std::optional<QString> keyOf(const Rule& rule) {
  if (rule.order && !rule.order->isEmpty()) return rule.order;
  return std::nullopt;
}

}  // namespace

OptimisticCopy<QList<Rule>>::Write RuleListCopy::writeOf(std::function<void(SqliteConnection&)> body) const {
  // The runner is copied into the write instead of being reached through `this`, so the write does
  // not depend on when it runs.
  return [run = _run, body = std::move(body)]() { return run(body); };
}

void RuleListCopy::persistRule(SqliteConnection& c, const Rule& rule) const { RulesDao::putRule(c, rule, _profileId); }

void RuleListCopy::put(Rule rule) {
  const QList<Rule>& list = value();
  // With no lower bound and the first rule's key as the upper one, the new key sorts ahead of the
  // list. A rule that brings its own key keeps it.
  if (!keyOf(rule)) rule.order = indexing().generateKeyBetween(std::nullopt, copies::keyAt(list, 0));
  QList<Rule> next = list;
  bool replaced = false;
  for (Rule& entry : next) {
    if (entry.id != rule.id) continue;
    entry = rule;
    replaced = true;
    break;
  }
  if (!replaced) next.prepend(rule);
  // A local copy, because naming the member in the lambda would capture `this`.
  const std::optional<qint64> profileId = _profileId;
  optimistic(std::move(next), writeOf([rule, profileId](SqliteConnection& c) { RulesDao::putRule(c, rule, profileId); }));
}

void RuleListCopy::putAll(QList<Rule> rules) {
  if (rules.isEmpty()) return;
  const QList<Rule>& list = value();
  // The keys ascend and all lie below the first rule's key: three rules put on a list of two give
  // the three in their given order, then the two. Keys the rules brought are overwritten.
  const QList<QString> keys = indexing().generateNKeysBetween(
      std::nullopt, copies::keyAt(list, 0), int(rules.size()));
  for (qsizetype i = 0; i < rules.size(); ++i) rules[i].order = keys[i];
  QList<Rule> next = rules;
  next.append(list);
  const std::optional<qint64> profileId = _profileId;
  optimistic(std::move(next), writeOf([rules, profileId](SqliteConnection& c) {
               for (const Rule& rule : rules) RulesDao::putRule(c, rule, profileId);
             }));
}

void RuleListCopy::order(int oldIndex, int newIndex) {
  Rule before;
  QString key;
  // `moved` fills `before` with the moved rule and `key` with its new key. Without a result,
  // nothing is shown or written.
  std::optional<QList<Rule>> next = copies::moved(value(), oldIndex, newIndex, before, key);
  if (!next) return;
  const qint64 id = before.id;
  optimistic(std::move(*next), writeOf([key, id](SqliteConnection& c) { RulesDao::order(c, key, id); }));
}

void RuleListCopy::delAll(const QList<qint64>& ids) {
  // The set drops repeated ids. Ids that are not in the list still go to the delete.
  const QSet<qint64> gone(ids.begin(), ids.end());
  optimistic(copies::withoutIds(value(), gone), writeOf([gone](SqliteConnection& c) { RulesDao::delRules(c, gone); }));
}

void RuleListCopy::insertAfterEach(const QHash<qint64, Rule>& after) {
  QList<Rule> added;
  // `added` receives the inserted rules, and the write stores just those rows. When it stays
  // empty, no write is sent.
  QList<Rule> next = copies::insertedAfterEach(value(), after, added, [](Rule&) {});
  if (added.isEmpty()) return;
  const std::optional<qint64> profileId = _profileId;
  optimistic(std::move(next), writeOf([added, profileId](SqliteConnection& c) {
               for (const Rule& rule : added) RulesDao::putRule(c, rule, profileId);
             }));
}

// The reader holds a reference, so the database must outlive its use by this list.
GlobalRules::GlobalRules(Database& database)
    : GlobalRules(databaseWriteRunner(database), [&database]() -> QCoro::Task<QList<Rule>> { return database.readApart([](SqliteConnection& c) { return RulesDao::queryGlobalRules(c); }); }) {}

GlobalRules::GlobalRules(CopyWriteRunner run, Reader reader) : RuleListCopy(std::move(run), std::nullopt) {
  settled(std::move(reader));
}

ProfileRules::ProfileRules(Database& database, qint64 profileId)
    : ProfileRules(profileId, databaseWriteRunner(database), [&database, profileId]() -> QCoro::Task<QList<Rule>> { return database.readApart([profileId](SqliteConnection& c) { return RulesDao::queryProfileRules(c, profileId); }); }) {}

ProfileRules::ProfileRules(qint64 profileId, CopyWriteRunner run, Reader reader)
    : RuleListCopy(std::move(run), profileId) {
  settled(std::move(reader));
}

void ProfileRules::setAll(QList<Rule> rules) {
  const QList<QString> keys = indexing().generateNKeys(int(rules.size()));
  for (qsizetype i = 0; i < rules.size(); ++i) rules[i].order = keys[i];
  // Safe to dereference, since this class's constructors require a profile id.
  const qint64 profileId = *_profileId;
  optimistic(rules, writeOf([rules, profileId](SqliteConnection& c) {
               RulesDao::setProfileRulesWithBatch(c, profileId, rules);
             }));
}

ProfileDisabledRuleIds::ProfileDisabledRuleIds(Database& database, qint64 profileId)
    : ProfileDisabledRuleIds(profileId, databaseWriteRunner(database),
                             [&database, profileId]() -> QCoro::Task<QList<qint64>> { return database.readApart([profileId](SqliteConnection& c) {
                                 return RulesDao::queryDisabledRuleIds(c, profileId);
                               }); }) {}

ProfileDisabledRuleIds::ProfileDisabledRuleIds(qint64 profileId, CopyWriteRunner run, Reader reader)
    : _profileId(profileId), _run(std::move(run)) {
  settled(std::move(reader));
}

void ProfileDisabledRuleIds::put(qint64 ruleId) {
  QList<qint64> next = value();
  // An id already listed keeps its place.
  if (!next.contains(ruleId)) next.prepend(ruleId);
  optimistic(std::move(next), [run = _run, profileId = _profileId, ruleId]() {
    return run([profileId, ruleId](SqliteConnection& c) { RulesDao::putDisabled(c, profileId, ruleId); });
  });
}

void ProfileDisabledRuleIds::del(qint64 ruleId) {
  QList<qint64> next = value();
  // An id that is not listed leaves the list unchanged, yet the delete is still sent.
  next.removeAll(ruleId);
  optimistic(std::move(next), [run = _run, profileId = _profileId, ruleId]() {
    return run([profileId, ruleId](SqliteConnection& c) { RulesDao::delDisabled(c, profileId, ruleId); });
  });
}

}  // namespace ov
