/*
 * Turns an old settings document into records with numeric ids, writing script files and copying
 * profile files on the way. One converter object serves one conversion: it rewrites the document
 * in place, collects records in `_out`, and keeps the old-to-new id map in `_ids`. Scripts and
 * global rules are handled before profiles, because profiles refer to them by old id and those
 * references resolve only through ids already in the map. Errors are thrown, and files written
 * before the throw stay on disk.
 */
#include "app/database/legacy_migration.h"

#include "app/common/async.h"
#include "app/common/datetime.h"
#include "app/common/file.h"
#include "app/common/path.h"
#include "app/common/print.h"
#include "app/common/snowflake.h"

#include <QDir>

namespace ov {

namespace {

class Converter {
 public:
  Converter(const QString& source, const QString& target, LegacyIdMap known)
      : _source(source), _target(target), _ids(std::move(known)) {}

  LegacyConversion run(Json map) {
    // The order of these steps matters. `scripts` and `globalRules` fill the id map that
    // `profiles` looks references up in, and the global ids must be gathered before `profiles`
    // appends its own added rules to the same `_out.rules` list.
    settingsKeys(map);
    scripts(map);
    globalRules(map);
    QList<qint64> globalIds;
    for (const Rule& rule : _out.rules) globalIds << rule.id;
    profiles(map, globalIds);
    if (map.contains("currentProfileId")) {
      const Json& old = map["currentProfileId"];
      // A current profile whose old id is not in the map, or is not text, becomes null rather than
      // getting a fresh id that no record carries.
      const std::optional<qint64> id = old.is_string() ? lookup(fromUtf8(old.get<std::string>())) : std::nullopt;
      map["currentProfileId"] = id ? Json(*id) : Json(nullptr);
    }
    _out.configMap = std::move(map);
    // Both members are moved out, so `run` can be used once per object.
    return {std::move(_out), std::move(_ids)};
  }

 private:
  // Hands out an id on first sight and repeats it afterwards. One map covers scripts, rules and
  // profiles, so the same old text gives the same number wherever it appears. Use `lookup` for
  // references, since it never adds an entry.
  qint64 idOf(const QString& old) {
    const auto it = _ids.constFind(old);
    if (it != _ids.constEnd()) return *it;
    const qint64 id = snowflake().id();
    _ids.insert(old, id);
    return id;
  }
  std::optional<qint64> lookup(const QString& old) const {
    const auto it = _ids.constFind(old);
    return it == _ids.constEnd() ? std::nullopt : std::optional<qint64>(*it);
  }

  static const Json& object(const Json& value, const char* what) {
    if (!value.is_object()) throw std::runtime_error(std::string("Legacy settings: ") + what + " is not an object");
    return value;
  }
  static const Json& list(const Json& parent, const char* key) {
    // Static because the function returns a reference, which must stay valid after the call.
    static const Json empty = Json::array();
    const auto it = parent.find(key);
    if (it == parent.end() || it->is_null()) return empty;
    if (!it->is_array()) throw std::runtime_error(std::string("Legacy settings: ") + key + " is not a list");
    return *it;
  }
  // A text member; none when absent or null; a value of another kind is an error.
  static std::optional<QString> text(const Json& parent, const char* key) {
    const auto it = parent.find(key);
    if (it == parent.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw std::runtime_error(std::string("Legacy settings: ") + key + " is not a text");
    return fromUtf8(it->get<std::string>());
  }

  void settingsKeys(Json& map) {
    const bool hasVpn = map.contains("vpnProps") && !map["vpnProps"].is_null();
    // Called for its check alone: it throws if the value is not an object, before the code below
    // indexes into it by key.
    if (hasVpn) object(map["vpnProps"], "vpnProps");
    if (map.contains("accessControl") && !map["accessControl"].is_null()) {
      // Works on a copy, which gains the separate on/off flag as `enable` and is then stored in
      // both places. A top-level `accessControl` therefore replaces the one inside `vpnProps`.
      Json access = object(map["accessControl"], "accessControl");
      access["enable"] = map.contains("isAccessControl") ? map["isAccessControl"] : Json(nullptr);
      map["accessControl"] = access;
      if (hasVpn) map["vpnProps"]["accessControl"] = access;
    }
    if (hasVpn) {
      Json& vpn = map["vpnProps"];
      // Must follow the block above, so that the new key receives the merged value.
      vpn["accessControlProps"] = vpn.contains("accessControl") ? vpn["accessControl"] : Json(nullptr);
    }
    // From here on the old keys stay in the document and their values are repeated under the new
    // names, with null standing for an absent one.
    map["davProps"] = map.contains("dav") ? map["dav"] : Json(nullptr);
    Json appSetting = Json::object();
    if (map.contains("appSetting") && !map["appSetting"].is_null()) appSetting = object(map["appSetting"], "appSetting");
    appSetting["restoreStrategy"] = appSetting.contains("recoveryStrategy") ? appSetting["recoveryStrategy"] : Json(nullptr);
    map["appSettingProps"] = appSetting;
    map["proxiesStyleProps"] = map.contains("proxiesStyle") ? map["proxiesStyle"] : Json(nullptr);
  }

  void scripts(const Json& map) {
    const Json* entries = &list(map, "scripts");
    // The nested list is consulted only when the top-level one is absent, null or empty; the two
    // are not merged.
    if (entries->empty() && map.contains("scriptProps") && map["scriptProps"].is_object())
      entries = &list(map["scriptProps"], "scripts");
    for (const Json& entry : *entries) {
      object(entry, "a script");
      const auto old = text(entry, "id");
      const auto content = text(entry, "content");
      const auto label = text(entry, "label");
      // An incomplete script is dropped before `idOf`, so it adds no id, and a profile naming it
      // gets a null `scriptId` unless the seeded map already had one.
      if (!old || !content || !label) continue;
      const qint64 id = idOf(*old);
      // The new name is numeric, so it stays in the scripts folder.
      safeWriteAsString(AppPath::scriptPathIn(QDir(_target).filePath(QStringLiteral("scripts")), QString::number(id)),
                        *content);
      Script script;
      script.id = id;
      script.label = *label;
      script.lastUpdateTime = DateTime::now();
      _out.scripts << script;
    }
  }

  Rule rule(const Json& entry, qint64 id) {
    const QString value = text(entry, "value").value_or(QString());
    return Rule::parse(value, id);
  }

  void globalRules(Json& map) {
    if (!map.contains("rules") || map["rules"].is_null()) return;
    // The result is ignored; the call is there to throw if `rules` is not an array.
    list(map, "rules");
    for (Json& entry : map["rules"]) {
      object(entry, "a rule");
      const auto old = text(entry, "id");
      if (!old) throw std::runtime_error("Legacy settings: a rule has no text id");
      const qint64 id = idOf(*old);
      entry["id"] = id;
      _out.rules << rule(entry, id);
    }
  }

  void profiles(Json& map, const QList<qint64>& globalIds) {
    if (!map.contains("profiles") || map["profiles"].is_null()) return;
    list(map, "profiles");
    for (Json& entry : map["profiles"]) {
      object(entry, "a profile");
      const auto old = text(entry, "id");
      // Unlike a rule, a profile without an id is passed over: it yields no record and its entry
      // stays as it was.
      if (!old) continue;
      const qint64 id = idOf(*old);
      entry["id"] = id;
      if (entry.contains("overwrite") && entry["overwrite"].is_object()) {
        const Json& overwrite = entry["overwrite"];
        const bool isScript = overwrite.contains("type") && overwrite["type"] == "script";
        if (overwrite.contains("standardOverwrite") && overwrite["standardOverwrite"].is_object()) {
          const Json& standard = overwrite["standardOverwrite"];
          // Added rules are kept for both kinds of overwrite. They carry the profile's id, which
          // sets them apart from the global rules.
          for (const Json& added : list(standard, "addedRules")) {
            object(added, "an added rule");
            const auto addedOld = text(added, "id");
            if (!addedOld) throw std::runtime_error("Legacy settings: a rule has no text id");
            Rule r = rule(added, idOf(*addedOld));
            r.profileId = id;
            _out.rules << r;
          }
          if (!isScript) {
            for (const Json& disabled : list(standard, "disabledRuleIds")) {
              if (!disabled.is_string()) continue;
              // An id that the map does not know is dropped, so no record points at a rule that
              // was never converted.
              if (const auto ruleId = lookup(fromUtf8(disabled.get<std::string>())))
                _out.disabledRules << DisabledRule{id, *ruleId};
            }
          }
        }
        if (isScript) {
          // A script profile takes none of the global rules, expressed as one record per rule:
          // with global rules 11 and 12, profile 5 yields the pairs (5, 11) and (5, 12).
          for (qint64 ruleId : globalIds) _out.disabledRules << DisabledRule{id, ruleId};
          if (overwrite.contains("scriptOverwrite") && overwrite["scriptOverwrite"].is_object()) {
            const Json& script = overwrite["scriptOverwrite"];
            if (script.contains("scriptId") && script["scriptId"].is_string()) {
              const auto scriptId = lookup(fromUtf8(script["scriptId"].get<std::string>()));
              entry["scriptId"] = scriptId ? Json(*scriptId) : Json(nullptr);
            }
          }
        }
      }
      const bool hasUrl = entry.contains("url") && entry["url"].is_string() && !entry["url"].get<std::string>().empty();
      entry["type"] = hasUrl ? "url" : "file";
      copyProfileFile(*old, id);
      // Reads the rewritten entry, so the new `id`, `scriptId` and `type` must be in place by now.
      _out.profiles << Profile::fromJson(entry);
    }
  }

  void copyProfileFile(const QString& old, qint64 id) {
    try {
      checkedPathName(QStringLiteral("profile id"), old);
    } catch (const UnsafePathNameException&) {
      // The name would leave the profiles folder: nothing is read from there.
      commonPrint().log(QStringLiteral("Skipped the file of legacy profile ") + QString::number(id) +
                            QStringLiteral(": its old id is not a plain file name"),
                        LogLevel::warning);
      return;
    }
    const QString from = QDir(_source).filePath(QStringLiteral("profiles/") + old + QStringLiteral(".yaml"));
    const QString to = QDir(_target).filePath(QStringLiteral("profiles/") + QString::number(id) + QStringLiteral(".yaml"));
    try {
      safeCopy(from, to);
    } catch (const FileSystemException& error) {
      // A profile whose file is gone is still converted; it gets its file at its next update.
      if (error.kind() != FileSystemException::Kind::pathNotFound) throw;
    }
  }

  QString _source;
  QString _target;
  LegacyIdMap _ids;
  MigrationData _out;
};

}  // namespace

LegacyConversion migrateLegacyConfig(Json configMap, const QString& sourcePath, const QString& targetPath,
                                     LegacyIdMap knownIds) {
  return Converter(sourcePath, targetPath, std::move(knownIds)).run(std::move(configMap));
}

QCoro::Task<LegacyConversion> oldToNowTask(Json configMap, LegacyIdMap knownIds) {
  // Source and target are the same folder, so files under new numeric names land beside the old
  // ones.
  const QString home = appPath().homeDirPath();
  // Plain function pointer and named task: see the GCC 12 note on moved captures.
  QCoro::Task<LegacyConversion> task =
      compute(&migrateLegacyConfig, std::move(configMap), home, home, std::move(knownIds));
  LegacyConversion result = co_await std::move(task);
  co_return result;
}

}  // namespace ov
