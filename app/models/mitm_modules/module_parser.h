#pragma once

// The reader of one module text, shared by the readers of every format: reader.cpp holds the
// frame (declarations, arguments, dispatch, assembly) and the sectioned sections, and each other
// format's reader is its own source defining its members here. Private to the module readers.

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QRegularExpressionMatch>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

#include "app/common/json.h"
#include "app/common/ordered_map.h"
#include "app/models/mitm_modules/content.h"
#include "app/models/mitm_modules/reader_lexical.h"
#include "app/models/mitm_modules/requirement.h"

namespace ov::mitm_reading {

// How a [General] value edits the user's list: "%INSERT%", "%APPEND%", neither, or replacing.
enum class ListMark { plain, insert, append, replace };

// "http-request", "http-response", "cron", "event", "generic".
const QStringList& scriptTypes();

// Loon line shapes (loon.cpp): a conditional rewrite program, a script called after "then", and
// a script run on a schedule or an event.
const QRegularExpression& loonConditionalPattern();
const QRegularExpression& loonScriptCallPattern();
const QRegularExpression& loonTriggeredScriptPattern();

// A script line's name, KEY=VALUE parameters (keys lower-cased) and type.
struct ScriptLine {
  QString name;
  OrderedMap<QString, QString> params;
  QString type;
};

// One reading of one text; every member is open to the format readers beside it. A reader
// never throws on the module's content: a line it cannot use calls skip().
class ModuleParser {
 public:
  ModuleParser(const MitmRequirementEnvironment& environment, const OrderedMap<QString, QString>& resources,
               const OrderedMap<QString, QString>& argumentValues);

  MitmModuleContent parse(const QString& text);
  static std::optional<QString> sectionName(const QString& trimmed);
  void skip();

  // ---- Declarations and arguments ----

  void readDeclarations(const QStringList& lines);
  void readMeta(const QString& text);
  QString valueOf(const MitmModuleArgument& a) const;
  QString substitute(const QString& line) const;
  std::pair<QString, std::optional<QString>> lineRequirement(const QString& line) const;

  // ---- Dispatch ----

  void readLine(const QString& section, const QString& line, const QString& rawLine);

  // ---- [General], [Host], [MITM] ----

  void editList(const QString& key, ListMark mark, const QList<QString>& values);
  void readGeneral(const QString& line);
  void readHost(const QString& line);
  void readMitm(const QString& line);
  MitmNetwork network() const;

  // ---- Rules ----

  std::optional<QString> target(const QString& policy);

  // The core's rule without its target, and whether ",no-resolve" follows.
  std::optional<std::pair<QString, bool>> translateRule(const QString& rawType, const QString& rawValue,
                                                        const QStringList& options, bool nested, int depth = 0);
  void readRule(const QString& section, const QString& line);

  // ---- Rule sets and resources ----

  void readRuleSet(const QString& section, const QString& source, const QString& policy, const QStringList& options,
                   bool domainSet);
  std::optional<QString> resource(const QString& reference);

  // ---- [Script], [Map Local], [IP Rewrite] ----

  std::optional<ScriptLine> scriptLine(const QString& line) const;
  // scriptLine of the last line asked for again, without reading it twice.
  const std::optional<ScriptLine>& memoScriptLine(const QString& line);
  void declareScript(const QString& type, const QString& line);
  std::optional<QString> objectArgument(const QString& text) const;
  void readScript(const QString& line, const QString& rawLine);
  void addScript(const QString& rawName, const QString& reference, const OrderedMap<QString, QString>& fields,
                 const OrderedMap<QString, QString>& options);
  void readMapLocal(const QString& line);
  void addMapLocal(const QString& urlPattern, OrderedMap<QString, QString> params, const std::optional<QString>& head,
                   bool request);
  void readIpRewrite(const QString& line);

  // A script text written inside a module: stored in the content's inline scripts under
  // "inline:" + 16 hexadecimal digits of its SHA-256 + ".js", which is returned.
  QString inlineScript(const QString& code);

  // ---- Loon sections (loon.cpp) ----

  void readLoonRewrite(const QString& line);
  // `tokens`: the line's tokens from the third on.
  void readLoonMock(const QString& urlPattern, const QList<LexToken>& tokens, bool request);
  void readLoonConditional(const QString& line);
  // `match`: the triggered-script pattern on the substituted line; `writtenLine` before substitution.
  void readLoonTriggeredScript(const QRegularExpressionMatch& match, const QString& writtenLine);
  void readLoonRemoteRule(const QString& sectionName, const QString& line);
  static std::optional<MitmModuleArgument> loonArgument(const QString& line);

  // ---- Quantumult X lines (quantumult_x.cpp) ----

  // True when the line had one of the format's shapes (used or skipped).
  bool readQuantumultX(const QString& line);
  void readQxMitm(const QString& line);
  void readQxFilter(const QString& line);
  void readQxRewrite(const QString& line);
  void readQxTask(const QString& line);
  // The cron expression at the start of a task line and the rest after it.
  std::optional<std::pair<QString, QString>> qxCron(const QString& line) const;

  // ---- Stash overrides (stash.cpp) ----

  MitmModuleContent parseStash(const Json& document, const QString& text);
  QString stashText(const Json& value) const;
  QString stashLine(const Json& value) const;
  void readStashArguments(const Json& value);
  void readStashRuleProviders(const Json& value);
  void readStashDns(const Json& map, const QString& text);
  void readStashHttp(const Json& http, const Json& scriptProviders);
  void readStashUrlRewrite(const QString& text);
  void readStashHeaderRewrite(const QString& text);
  void readStashBodyRewrite(const QString& text);
  void readStashMock(const Json& item);
  void readStashScript(const QString& kind, const Json& item, const Json& scriptProviders);

  // ---- Assembly ----

  std::optional<QString> declaration(const char* key) const;
  MitmModuleContent content();

  // Every substituted line is tried against every argument: outside input may declare only so many.
  static constexpr qsizetype kMaxArguments = 256;
  const MitmRequirementEnvironment& _environment;
  const OrderedMap<QString, QString>& _resources;
  const OrderedMap<QString, QString>& _values;
  MitmModuleContent _c;
  OrderedMap<QString, QString> _declarations;
  QList<MitmModuleArgument> _firstArguments;
  QList<MitmModuleArgument> _secondArguments;  // "input", "select" and Loon arguments
  QList<MitmModuleArgument> _stashArguments;
  OrderedMap<QString, QString> _stashProviders;  // a Stash override's provider name to its core name
  QSet<QString> _declaredRuleSets;
  QList<std::pair<QString, QList<QString>>> _inlineSets;  // in the order their sections first had a line
  QHash<QString, qsizetype> _inlineIndex;
  QSet<QString> _sectionsSeen;
  QSet<QString> _generalKeys;
  QHash<QString, QList<std::pair<ListMark, QList<QString>>>> _listEdits;
  OrderedMap<QString, QList<QString>> _policies;
  OrderedMap<QString, QList<QString>> _hosts;
  QList<QString> _includedRoutes;
  bool _skipsVerification = false;
  MitmModuleSkip _current;  // the line being read, recorded by skip()
  // Per-reading caches of the line pass.
  std::optional<QString> _lineSection;
  QString _lineSectionLower;
  mutable std::optional<QList<std::pair<QString, QString>>> _placeholders;  // placeholder to value
  std::optional<std::pair<QString, std::optional<ScriptLine>>> _scriptMemo;
};

}  // namespace ov::mitm_reading
