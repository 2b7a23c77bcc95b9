#include "app/database/rules_dao.h"

#include "app/common/indexing.h"
#include "app/database/table_ops.h"
#include "app/models/references.h"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <stdexcept>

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

// "INSERT INTO "rules" (<columns>) " and the upsert's conflict clause. A row already stored with
// equal values is left as it is: rewriting it would delete and insert its entries in both
// indexes for nothing.
QString upsertRulesHead() {
  QString sql = QStringLiteral("INSERT INTO \"rules\" (");
  for (qsizetype i = 0; i < kColumns.size(); ++i)
    sql += (i ? QStringLiteral(", ") : QString()) + u'"' + kColumns[i] + u'"';
  return sql + QStringLiteral(") ");
}

QString upsertRulesTail() {
  QString stored, given;
  for (qsizetype i = 1; i < kColumns.size(); ++i) {  // past the id, the conflict's key
    const QString quoted = u'"' + kColumns[i] + u'"';
    stored += (stored.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("\"rules\".") + quoted;
    given += (given.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("excluded.") + quoted;
  }
  const QString single = upsertRule();
  return single.mid(single.indexOf(QStringLiteral(" ON CONFLICT"))) + QStringLiteral(" WHERE (") + stored +
         QStringLiteral(") IS NOT (") + given + u')';
}

// An upsert of `rows` rules.
QString upsertRulesSql(qsizetype rows) {
  QString sql = upsertRulesHead() + QStringLiteral("VALUES ");
  QString row = QStringLiteral("(?");
  for (qsizetype i = 1; i < kColumns.size(); ++i) row += QStringLiteral(", ?");
  row += u')';
  for (qsizetype i = 0; i < rows; ++i) sql += (i ? QStringLiteral(", ") : QString()) + row;
  return sql + upsertRulesTail();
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

namespace {

using RuleKeys = QList<std::pair<qint64, QByteArray>>;

// Whether the row of kSelect reads back as it is stored: each value of the type the Rule's
// write gives it, a known type name, texts that decode without replacement.
bool readsBackAsStored(sqlite3_stmt* row) {
  const auto type = [&](int column) { return sqlite3_column_type(row, column); };
  const auto utf8 = [&](int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
    return std::string_view(text ? text : "", size_t(sqlite3_column_bytes(row, column)));
  };
  const auto flag = [&](int column) {
    return type(column) == SQLITE_INTEGER && (sqlite3_column_int64(row, column) & ~1) == 0;
  };
  if (type(0) != SQLITE_INTEGER || (type(1) != SQLITE_NULL && type(1) != SQLITE_INTEGER) || type(2) != SQLITE_TEXT)
    return false;
  if (!enumFromName<RuleAction>(utf8(2))) return false;
  for (int column = 3; column <= 6; ++column) {  // content, target, provider, sub-rule
    if (type(column) == SQLITE_NULL) continue;
    if (type(column) != SQLITE_TEXT || !QByteArrayView(utf8(column)).isValidUtf8()) return false;
  }
  return flag(7) && flag(8) && flag(10);
}

[[noreturn]] void failed(SqliteConnection& c, int code) {
  throw SqliteError(code, QString::fromUtf8(sqlite3_errmsg(c.handle())));
}

}  // namespace

std::optional<RuleKeys> RulesDao::keysIfStoredAsWritten(SqliteConnection& c) {
  // Another encoding cannot be attached to the app's database.
  std::optional<QString> encoding;
  c.select(QStringLiteral("PRAGMA encoding"), {}, [&](const SqlRow& row) { encoding = row.text(0); });
  if (encoding != QStringLiteral("UTF-8")) return std::nullopt;
  // queryAll's own statement, so that rules of equal keys come in its order; stepped here, since
  // a row's stored types decide.
  const QByteArray sql = (kSelect + kListOrder).toUtf8();
  sqlite3_stmt* prepared = nullptr;
  if (const int code = sqlite3_prepare_v2(c.handle(), sql.constData(), int(sql.size()), &prepared, nullptr))
    failed(c, code);
  const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(prepared, sqlite3_finalize);
  QList<qint64> ids;
  int code = SQLITE_ROW;
  while ((code = sqlite3_step(prepared)) == SQLITE_ROW) {
    if (!readsBackAsStored(prepared)) return std::nullopt;
    ids.append(sqlite3_column_int64(prepared, 0));
  }
  if (code != SQLITE_DONE) failed(c, code);
  const QList<QString> keys = indexing().generateNKeys(int(ids.size()));
  RuleKeys out;
  out.reserve(ids.size());
  for (qsizetype i = 0; i < ids.size(); ++i) out.append({ids[i], keys[i].toLatin1()});
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // An id twice: the list's last write would win.
  if (std::adjacent_find(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first == b.first; }) !=
      out.end())
    return std::nullopt;
  return out;
}

namespace {

// ov_restore_key(id): the rule's key from the list the function was made with. The insert reads
// its source in id order, so the next entry is the usual answer.
struct KeyLookup {
  const RuleKeys& keys;
  qsizetype next = 0;
  const QByteArray* find(qint64 id) {
    if (next >= keys.size() || keys[next].first != id) {
      const auto below = [](const auto& entry, qint64 value) { return entry.first < value; };
      const auto at = std::lower_bound(keys.begin(), keys.end(), id, below);
      if (at == keys.end() || at->first != id) return nullptr;
      next = at - keys.begin();
    }
    return &keys[next++].second;
  }
};

void restoreKeyOf(sqlite3_context* context, int, sqlite3_value** values) {
  const QByteArray* key = static_cast<KeyLookup*>(sqlite3_user_data(context))->find(sqlite3_value_int64(values[0]));
  if (!key) return sqlite3_result_error(context, "a restored rule without an order key", -1);
  sqlite3_result_text(context, key->constData(), int(key->size()), SQLITE_STATIC);
}

class RestoreKeyFunction {
 public:
  RestoreKeyFunction(SqliteConnection& c, const RuleKeys& keys) : _c(c), _lookup{keys} {
    const int code = sqlite3_create_function_v2(_c.handle(), kName, 1, SQLITE_UTF8, &_lookup, restoreKeyOf, nullptr,
                                                nullptr, nullptr);
    if (code != SQLITE_OK) throw SqliteError(code, QStringLiteral("cannot make the restore's key function"));
  }
  ~RestoreKeyFunction() {
    sqlite3_create_function_v2(_c.handle(), kName, 1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  RestoreKeyFunction(const RestoreKeyFunction&) = delete;
  RestoreKeyFunction& operator=(const RestoreKeyFunction&) = delete;

 private:
  static constexpr const char* kName = "ov_restore_key";
  SqliteConnection& _c;
  KeyLookup _lookup;
};

}  // namespace

void RulesDao::putAllFromAttached(SqliteConnection& c, const QString& schema, const RuleKeys& keys) {
  const auto plain = [](QChar ch) { return ch == u'_' || (ch >= u'a' && ch <= u'z'); };
  if (schema.isEmpty() || !std::all_of(schema.begin(), schema.end(), plain))
    throw std::invalid_argument("not a plain schema name: " + schema.toStdString());
  QString columns;
  for (const QString& column : kColumns)
    columns += (columns.isEmpty() ? QString() : QStringLiteral(", ")) +
               (column == QStringLiteral("order") ? QStringLiteral("ov_restore_key(\"id\")") : u'"' + column + u'"');
  const RestoreKeyFunction function(c, keys);
  // "WHERE true" tells SQLite that the ON CONFLICT belongs to the insert, not to a join.
  c.run(upsertRulesHead() + QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM \"") + schema +
        QStringLiteral("\".\"rules\" WHERE true") + upsertRulesTail());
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
