#pragma once

// The rules and disabled_rules tables. A rule with no profile id is global; a disabled_rules
// row switches one rule off in one profile. "List order" is `order` ascending, NULL last.

#include "app/database/sqlite.h"
#include "app/models/profile.h"
#include "app/models/rule.h"

#include <QHash>
#include <QList>
#include <QSet>

namespace ov {

struct RulesDao {
  static QList<Rule> queryGlobalRules(SqliteConnection& c);
  static QList<Rule> queryProfileRules(SqliteConnection& c, qint64 profileId);
  // The profile's own rules, then the global ones it has not switched off, each in list order.
  static QList<Rule> queryAddedRules(SqliteConnection& c, qint64 profileId);
  static QList<qint64> queryDisabledRuleIds(SqliteConnection& c, qint64 profileId);
  // Every rule of every profile and every global one, in list order; every switch-off row.
  static QList<Rule> queryAll(SqliteConnection& c);
  static QList<DisabledRule> queryAllDisabled(SqliteConnection& c);
  // Upserts the rule; `profileId` wins over the rule's own when given.
  static void putRule(SqliteConnection& c, const Rule& rule, std::optional<qint64> profileId = std::nullopt);
  static void order(SqliteConnection& c, const QString& orderKey, qint64 ruleId);
  // Deletes in chunks of 900 ids; their switch-off rows go by cascade. Run in a transaction.
  static void delRules(SqliteConnection& c, const QSet<qint64>& ruleIds);
  static void putDisabled(SqliteConnection& c, qint64 profileId, qint64 ruleId);
  static void delDisabled(SqliteConnection& c, qint64 profileId, qint64 ruleId);
  // Replaces the profile's rules with `rules`, keyed afresh in list order.
  static void setProfileRulesWithBatch(SqliteConnection& c, qint64 profileId, const QList<Rule>& rules);
  // One run of fresh keys over the whole list, each rule with its own profile id.
  static void putAllWithBatch(SqliteConnection& c, const QList<Rule>& rules, const QList<DisabledRule>& disabled);
  static void setAllWithBatch(SqliteConnection& c, const QList<Rule>& rules, const QList<DisabledRule>& disabled);
  // The fresh key putAllWithBatch gives each rule of queryAll's list, by rule id (ascending),
  // when every row reads back as it is stored (integer ids and profile ids, a known type, texts
  // in valid UTF-8, flags 0 or 1) in a UTF-8 database; none when a row would change on its way
  // through a Rule.
  static std::optional<QList<std::pair<qint64, QByteArray>>> keysIfStoredAsWritten(SqliteConnection& c);
  // putAllWithBatch of the rules of the attached database `schema` (a plain lower-case name),
  // keyed by keysIfStoredAsWritten over it (every rule needs a key), in one INSERT … SELECT.
  static void putAllFromAttached(SqliteConnection& c, const QString& schema,
                                 const QList<std::pair<qint64, QByteArray>>& keys);
  // Exact, case-sensitive; never touches global rules. Returns the rows changed.
  static qint64 renameRuleTarget(SqliteConnection& c, qint64 profileId, const QString& newName, const QString& oldName);
  // Renames a rule provider in the rules of the listed profiles: RULE-SET rules naming it, and
  // RULE-SET parts nested in AND, OR, NOT and SUB-RULE payloads. Returns the rules changed.
  static qint64 renameRuleProvider(SqliteConnection& c, const QList<qint64>& profileIds, const QString& newName,
                                   const QString& oldName);
  // The custom profiles with a rule that uses the rule provider, directly or nested; exact, with
  // case.
  static QSet<qint64> profileIdsUsingRuleProvider(SqliteConnection& c, const QString& name);
  // Profile id to the names among `names` that its rules target; global rules never count.
  static QHash<qint64, QSet<QString>> targetsNaming(SqliteConnection& c, const QSet<QString>& names);
};

}  // namespace ov
