#include "app/database/rules_dao.h"

#include "app/common/indexing.h"
#include "app/database/table_ops.h"
#include "app/models/references.h"

#include <sqlite3.h>

#include <algorithm>
#include <bit>

namespace ov {

namespace {

const QStringList kColumns = {QStringLiteral("id"),         QStringLiteral("profile_id"), QStringLiteral("rule_action"),
                              QStringLiteral("content"),    QStringLiteral("rule_target"), QStringLiteral("rule_provider"),
                              QStringLiteral("sub_rule"),   QStringLiteral("no_resolve"),  QStringLiteral("src"),
                              QStringLiteral("order"),      QStringLiteral("custom_exit")};

const QString& upsertRule() {
  static const QString sql = upsertSql(QStringLiteral("rules"), kColumns, {QStringLiteral("id")});
  return sql;
}

const QString& upsertDisabled() {
  static const QString sql = upsertSql(QStringLiteral("disabled_rules"),
                                       {QStringLiteral("profile_id"), QStringLiteral("rule_id")},
                                       {QStringLiteral("profile_id"), QStringLiteral("rule_id")});
  return sql;
}

const QString kSelect = QStringLiteral(
    "SELECT \"id\", \"profile_id\", \"rule_action\", \"content\", \"rule_target\", \"rule_provider\", \"sub_rule\", "
    "\"no_resolve\", \"src\", \"order\", \"custom_exit\" FROM \"rules\"");
const QString kListOrder = QStringLiteral(" ORDER BY \"order\" IS NULL, \"order\"");

// Targets, providers and sub-rules repeat across a list's rules: each distinct one is decoded
// once per read. Contents and order keys are mostly unique, decoded on their own.
void readRule(const SqlRow& row, Rule& r, SqlTextPool& repeated) {
  r.id = row.integer(0);
  r.profileId = row.optionalInteger(1);
  r.ruleAction = enumColumn<RuleAction>(row, 2);
  r.content = row.optionalText(3);
  r.ruleTarget = row.optionalText(4, repeated);
  r.ruleProvider = row.optionalText(5, repeated);
  r.subRule = row.optionalText(6, repeated);
  r.noResolve = row.boolean(7);
  r.src = row.boolean(8);
  r.order = row.optionalText(9);
  r.customExit = row.boolean(10);
}

void appendRules(SqliteConnection& c, const QString& sql, const QList<SqlValue>& values, QList<Rule>& out,
                 SqlTextPool& repeated) {
  // A plain select: a row that cannot be read fails the whole read.
  c.select(sql, values, [&](const SqlRow& row) { readRule(row, out.emplaceBack(), repeated); });
}

void appendRules(SqliteConnection& c, const QString& sql, const QList<SqlValue>& values, QList<Rule>& out) {
  SqlTextPool repeated;
  appendRules(c, sql, values, out, repeated);
}

QList<Rule> rulesOf(SqliteConnection& c, const QString& sql, const QList<SqlValue>& values) {
  QList<Rule> out;
  appendRules(c, sql, values, out);
  return out;
}

// Several statements read from one snapshot: the savepoint opens a deferred (reading)
// transaction when none is open, and nests inside the caller's otherwise.
class ReadSnapshot {
 public:
  explicit ReadSnapshot(SqliteConnection& c) : _c(c) { _c.exec(QStringLiteral("SAVEPOINT rules_read")); }
  ~ReadSnapshot() {
    try {
      _c.exec(QStringLiteral("RELEASE rules_read"));
    } catch (...) {  // nothing was written: a failed release loses nothing
    }
  }
  ReadSnapshot(const ReadSnapshot&) = delete;
  ReadSnapshot& operator=(const ReadSnapshot&) = delete;

 private:
  SqliteConnection& _c;
};

// The coarse preselection of rows that may nest a RULE-SET part naming `name`: LIKE ignores
// ASCII case and reads "%" and "_" as wildcards, so the caller decides on the parsed rule.
const QString kNestingRuleSet =
    QStringLiteral("\"rule_action\" IN ('AND', 'OR', 'NOT', 'SUB_RULE') AND \"content\" LIKE ?");

SqlValue nestingPattern(const QString& name) { return u'%' + name + u'%'; }

// The stored name of a rule type, made once per type rather than once per row.
const QString& actionName(RuleAction action) {
  static const QHash<RuleAction, QString> names = [] {
    QHash<RuleAction, QString> out;
    for (const auto& entry : EnumTraits<RuleAction>::entries) out.insert(entry.value, enumName(entry.value));
    return out;
  }();
  static const QString none;
  const auto it = names.constFind(action);
  return it == names.cend() ? none : *it;
}

// Binds the rule's values in column order.
void bindValues(SqlBinder& b, const Rule& r, std::optional<qint64> profileId, const std::optional<QString>& order) {
  b.integer(r.id);
  b.optionalInteger(profileId);
  b.text(actionName(r.ruleAction));
  b.optionalText(r.content);
  b.optionalText(r.ruleTarget);
  b.optionalText(r.ruleProvider);
  b.optionalText(r.subRule);
  b.boolean(r.noResolve);
  b.boolean(r.src);
  b.optionalText(order);
  b.boolean(r.customExit);
}

void upsert(SqliteConnection& c, const Rule& r, std::optional<qint64> profileId, const std::optional<QString>& order) {
  c.runBound(upsertRule(), [&](SqlBinder& b) { bindValues(b, r, profileId, order); });
}

// Rows per multi-row upsert: as many as the connection's limit of bound values allows, up to 512
// (an SQLite built with the old default of 999 takes 90). One statement per row cost the opening
// and closing of the table's and both indexes' cursors per row; each statement also keeps a
// statement journal (the foreign key to the profiles asks for one), a copy of every page it
// changes, so fewer, longer statements copy each rule-target index page fewer times.
qsizetype rowsPerUpsert(SqliteConnection& c) {
  constexpr qsizetype kMostRows = 512;
  const qsizetype boundValues = sqlite3_limit(c.handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1);
  return std::clamp<qsizetype>(boundValues / kColumns.size(), 1, kMostRows);
}

// An upsert of `rows` rules. A row already stored with equal values is left as it is: rewriting
// it would delete and insert its entries in both indexes for nothing.
QString upsertRulesSql(qsizetype rows) {
  QString sql = QStringLiteral("INSERT INTO \"rules\" (");
  QString stored, given;
  for (qsizetype i = 0; i < kColumns.size(); ++i) {
    const QString quoted = u'"' + kColumns[i] + u'"';
    sql += (i ? QStringLiteral(", ") : QString()) + quoted;
    if (i == 0) continue;  // the id, the conflict's key
    stored += (stored.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("\"rules\".") + quoted;
    given += (given.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("excluded.") + quoted;
  }
  sql += QStringLiteral(") VALUES ");
  QString row = QStringLiteral("(?");
  for (qsizetype i = 1; i < kColumns.size(); ++i) row += QStringLiteral(", ?");
  row += u')';
  for (qsizetype i = 0; i < rows; ++i) sql += (i ? QStringLiteral(", ") : QString()) + row;
  const QString single = upsertRule();
  sql += single.mid(single.indexOf(QStringLiteral(" ON CONFLICT")));
  return sql + QStringLiteral(" WHERE (") + stored + QStringLiteral(") IS NOT (") + given + u')';
}

// Upserts each rule with `profileOf(rule)` and its key, in list order, as one upsert per rule
// would (an id given twice ends with its last write), in multi-row statements.
template <class ProfileOf>
void upsertAll(SqliteConnection& c, const QList<Rule>& rules, const QList<QString>& keys, ProfileOf profileOf) {
  const qsizetype most = rowsPerUpsert(c);
  // Statement texts made once per size; the statement cache keys on the text. The rows past the
  // last full chunk go in chunks of falling powers of two, so lists of any length share at most a
  // dozen statements (a compiled statement of 512 rows holds about 600 KB).
  static thread_local QHash<qsizetype, QString> texts;
  for (qsizetype start = 0; start < rules.size();) {
    const qsizetype left = rules.size() - start;
    const qsizetype rows = left >= most ? most : qsizetype(std::bit_floor(size_t(left)));
    auto text = texts.constFind(rows);
    if (text == texts.cend()) text = texts.insert(rows, upsertRulesSql(rows));
    c.runBound(*text, [&](SqlBinder& b) {
      for (qsizetype i = start; i < start + rows; ++i) bindValues(b, rules[i], profileOf(rules[i]), keys[i]);
    });
    start += rows;
  }
}

}  // namespace

QList<Rule> RulesDao::queryGlobalRules(SqliteConnection& c) {
  return rulesOf(c, kSelect + QStringLiteral(" WHERE \"profile_id\" IS NULL") + kListOrder, {});
}

QList<Rule> RulesDao::queryProfileRules(SqliteConnection& c, qint64 profileId) {
  // The list order ("order" IS NULL, "order") read without sorting: the rules with a key walk
  // the (profile, order) index in its order, then come those without one (sorting a profile's
  // 50,000 rules took a third of the read). The count, on the same index, sizes the list once:
  // regrowing a list that large moves every rule into freshly faulted memory.
  const ReadSnapshot snapshot(c);
  const QList<SqlValue> profile = {sqlValue(profileId)};
  QList<Rule> out;
  out.reserve(qsizetype(
      c.selectInteger(QStringLiteral("SELECT count(*) FROM \"rules\" WHERE \"profile_id\" = ?"), profile).value_or(0)));
  SqlTextPool repeated;
  appendRules(c, kSelect + QStringLiteral(" WHERE \"profile_id\" = ? AND \"order\" IS NOT NULL ORDER BY \"order\""), profile,
              out, repeated);
  appendRules(c, kSelect + QStringLiteral(" WHERE \"profile_id\" = ? AND \"order\" IS NULL"), profile, out, repeated);
  return out;
}

QList<Rule> RulesDao::queryAddedRules(SqliteConnection& c, qint64 profileId) {
  return rulesOf(c,
                 kSelect + QStringLiteral(" WHERE (\"profile_id\" IS NULL OR \"profile_id\" = ?) AND \"id\" NOT IN "
                                          "(SELECT \"rule_id\" FROM \"disabled_rules\" WHERE \"profile_id\" = ?) "
                                          "ORDER BY \"profile_id\" IS NULL, \"order\" IS NULL, \"order\""),
                 {sqlValue(profileId), sqlValue(profileId)});
}

QList<qint64> RulesDao::queryDisabledRuleIds(SqliteConnection& c, qint64 profileId) {
  QList<qint64> out;
  c.select(QStringLiteral("SELECT \"rule_id\" FROM \"disabled_rules\" WHERE \"profile_id\" = ?"), {sqlValue(profileId)},
           [&](const SqlRow& row) { out.append(row.integer(0)); });
  return out;
}

QList<Rule> RulesDao::queryAll(SqliteConnection& c) { return rulesOf(c, kSelect + kListOrder, {}); }

QList<DisabledRule> RulesDao::queryAllDisabled(SqliteConnection& c) {
  QList<DisabledRule> out;
  c.select(QStringLiteral("SELECT \"profile_id\", \"rule_id\" FROM \"disabled_rules\""), {},
           [&](const SqlRow& row) { out.append(DisabledRule{row.integer(0), row.integer(1)}); });
  return out;
}

void RulesDao::putRule(SqliteConnection& c, const Rule& rule, std::optional<qint64> profileId) {
  upsert(c, rule, profileId ? profileId : rule.profileId, rule.order);
}

void RulesDao::order(SqliteConnection& c, const QString& orderKey, qint64 ruleId) {
  c.run(QStringLiteral("UPDATE \"rules\" SET \"order\" = ? WHERE \"id\" = ?"), {sqlValue(orderKey), sqlValue(ruleId)});
}

void RulesDao::delRules(SqliteConnection& c, const QSet<qint64>& ruleIds) {
  QList<SqlValue> keys;
  for (qint64 id : ruleIds) keys.append(sqlValue(id));
  deleteInChunks(c, QStringLiteral("rules"), QStringLiteral("id"), keys);
}

void RulesDao::putDisabled(SqliteConnection& c, qint64 profileId, qint64 ruleId) {
  c.run(upsertDisabled(), {sqlValue(profileId), sqlValue(ruleId)});
}

void RulesDao::delDisabled(SqliteConnection& c, qint64 profileId, qint64 ruleId) {
  c.run(QStringLiteral("DELETE FROM \"disabled_rules\" WHERE \"profile_id\" = ? AND \"rule_id\" = ?"),
        {sqlValue(profileId), sqlValue(ruleId)});
}

void RulesDao::setProfileRulesWithBatch(SqliteConnection& c, qint64 profileId, const QList<Rule>& rules) {
  const QList<QString> keys = indexing().generateNKeys(int(rules.size()));
  const QList<SqlValue> profile = {sqlValue(profileId)};
  // Ends as deleting the profile's rules and upserting the list would, without deleting the rows
  // the list writes again: each deleted rule made SQLite scan all of disabled_rules (nothing
  // indexes its rule ids) to cascade, and a row written anew moves in both indexes even when
  // nothing changed. The switch-offs of the profile's rules go as that delete would take them.
  QList<qint64> held;
  c.select(QStringLiteral("SELECT \"id\" FROM \"rules\" WHERE \"profile_id\" = ?"), profile,
           [&](const SqlRow& row) { held.append(row.integer(0)); });
  if (!held.isEmpty()) {
    c.run(QStringLiteral("DELETE FROM \"disabled_rules\" WHERE EXISTS (SELECT 1 FROM \"rules\" WHERE \"rules\".\"id\" = "
                         "\"disabled_rules\".\"rule_id\" AND \"rules\".\"profile_id\" = ?)"),
          profile);
    QSet<qint64> listed;
    listed.reserve(rules.size());
    for (const Rule& r : rules) listed.insert(r.id);
    QList<SqlValue> gone;
    for (qint64 id : held)
      if (!listed.contains(id)) gone.append(sqlValue(id));
    deleteInChunks(c, QStringLiteral("rules"), QStringLiteral("id"), gone);
  }
  upsertAll(c, rules, keys, [profileId](const Rule&) { return std::optional<qint64>(profileId); });
}

void RulesDao::putAllWithBatch(SqliteConnection& c, const QList<Rule>& rules, const QList<DisabledRule>& disabled) {
  upsertAll(c, rules, indexing().generateNKeys(int(rules.size())), [](const Rule& r) { return r.profileId; });
  for (const DisabledRule& d : disabled) putDisabled(c, d.profileId, d.ruleId);
}

void RulesDao::setAllWithBatch(SqliteConnection& c, const QList<Rule>& rules, const QList<DisabledRule>& disabled) {
  c.run(deleteAllSql(QStringLiteral("disabled_rules")));
  c.run(deleteAllSql(QStringLiteral("rules")));
  putAllWithBatch(c, rules, disabled);
}

qint64 RulesDao::renameRuleTarget(SqliteConnection& c, qint64 profileId, const QString& newName, const QString& oldName) {
  return c.run(QStringLiteral("UPDATE \"rules\" SET \"rule_target\" = ? WHERE \"profile_id\" = ? AND \"rule_target\" = ?"),
               {sqlValue(newName), sqlValue(profileId), sqlValue(oldName)});
}

qint64 RulesDao::renameRuleProvider(SqliteConnection& c, const QList<qint64>& profileIds, const QString& newName,
                                   const QString& oldName) {
  if (profileIds.isEmpty()) return 0;
  const SqlValue ids = jsonArrayValue(profileIds);
  const QString inProfiles = QStringLiteral("\"profile_id\" IN (SELECT value FROM json_each(?))");
  qint64 changed = c.run(QStringLiteral("UPDATE \"rules\" SET \"rule_provider\" = ? WHERE ") + inProfiles +
                             QStringLiteral(" AND \"rule_action\" = 'RULE_SET' AND \"rule_provider\" = ?"),
                         {sqlValue(newName), ids, sqlValue(oldName)});
  const QList<Rule> nesting = rulesOf(c, kSelect + QStringLiteral(" WHERE ") + inProfiles + QStringLiteral(" AND ") + kNestingRuleSet,
                                      {ids, nestingPattern(oldName)});
  RenameMap map;
  map.insert(oldName, newName);
  for (const Rule& rule : nesting) {
    if (!RuleReferences::ruleSets(rule).contains(oldName)) continue;
    const Rule renamed = RuleReferences::renamedRuleSets(rule, map);
    c.run(QStringLiteral("UPDATE \"rules\" SET \"content\" = ? WHERE \"id\" = ?"),
          {sqlValue(renamed.content), sqlValue(rule.id)});
    ++changed;
  }
  return changed;
}

QSet<qint64> RulesDao::profileIdsUsingRuleProvider(SqliteConnection& c, const QString& name) {
  QSet<qint64> out;
  c.select(QStringLiteral("SELECT DISTINCT \"rules\".\"profile_id\", \"rules\".\"rule_action\", \"rules\".\"content\", "
                          "\"rules\".\"rule_provider\" FROM \"rules\" INNER JOIN \"profiles\" ON \"profiles\".\"id\" = "
                          "\"rules\".\"profile_id\" WHERE \"profiles\".\"type\" = 'custom' AND ((\"rules\".\"rule_action\" "
                          "= 'RULE_SET' AND \"rules\".\"rule_provider\" = ?) OR (") +
               kNestingRuleSet + QStringLiteral("))"),
           {sqlValue(name), nestingPattern(name)}, [&](const SqlRow& row) {
             Rule rule;
             rule.id = -1;
             rule.ruleAction = enumColumn<RuleAction>(row, 1);
             rule.content = row.optionalText(2);
             rule.ruleProvider = row.optionalText(3);
             if (RuleReferences::ruleSets(rule).contains(name)) out.insert(row.integer(0));
           });
  return out;
}

QHash<qint64, QSet<QString>> RulesDao::targetsNaming(SqliteConnection& c, const QSet<QString>& names) {
  QHash<qint64, QSet<QString>> out;
  if (names.isEmpty()) return out;
  // The names travel as one bound JSON array, so the statement text never varies.
  Json array = Json::array();
  for (const QString& n : names) array.push_back(toUtf8(n));
  c.select(QStringLiteral("SELECT DISTINCT \"profile_id\", \"rule_target\" FROM \"rules\" WHERE \"profile_id\" IS NOT "
                          "NULL AND \"rule_target\" IN (SELECT value FROM json_each(?))"),
           {sqlValue(QString::fromStdString(array.dump()))},
           [&](const SqlRow& row) { out[row.integer(0)].insert(row.text(1)); });
  return out;
}

}  // namespace ov
