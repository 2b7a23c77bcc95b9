/*
 * Turns a caret position in a YAML configuration into ranked suggestions. The call operator parses
 * the line up to the caret, asks the document's lines for the path of enclosing keys and list
 * items, and walks the schema along that path. The schema node it reaches decides the rest: a
 * mapping offers its unused keys, a scalar its usual values or the names the document defines, and
 * a rule entry is taken apart at its commas and parentheses. Where the path leads to no schema
 * node, the document's words are matched instead. Parsed lines and names are cached by request
 * version.
 */
#include "app/common/editor/clash_completion_source.h"

#include "app/enum/rule.h"
#include "app/common/editor/completion_ranking.h"

#include <QRegularExpression>

namespace ov {

namespace {

const QString kExampleDomain = QStringLiteral("example.com");

struct RuleType {
  RuleAction action;
  QString name;  // the keyword
  QString detail;
};

// An example payload shown beside each rule keyword.
QString examplePayload(RuleAction action) {
  switch (action) {
    case RuleAction::DOMAIN:
    case RuleAction::DOMAIN_SUFFIX: return kExampleDomain;
    case RuleAction::DOMAIN_KEYWORD: return QStringLiteral("example");
    case RuleAction::DOMAIN_WILDCARD: return QStringLiteral("*.") + kExampleDomain;
    // The constant is copied before replace, which changes its string in place. The result is
    // ^.*\.example\.com$ with the dots of the domain escaped.
    case RuleAction::DOMAIN_REGEX: return QStringLiteral("^.*\\.") + QString(kExampleDomain).replace(u'.', QStringLiteral("\\.")) + u'$';
    case RuleAction::GEOSITE: return QStringLiteral("cn");
    case RuleAction::IP_CIDR: return QStringLiteral("192.168.0.0/16");
    case RuleAction::IP_CIDR6: return QStringLiteral("fc00::/7");
    case RuleAction::IP_SUFFIX: return QStringLiteral("8.8.8.8/24");
    case RuleAction::IP_ASN:
    case RuleAction::SRC_IP_ASN: return QStringLiteral("13335");
    case RuleAction::GEOIP:
    case RuleAction::SRC_GEOIP: return QStringLiteral("CN");
    case RuleAction::SRC_IP_CIDR: return QStringLiteral("192.168.1.0/24");
    case RuleAction::SRC_IP_SUFFIX: return QStringLiteral("192.168.1.1/24");
    case RuleAction::DST_PORT: return QStringLiteral("443");
    case RuleAction::SRC_PORT: return QStringLiteral("7777");
    case RuleAction::IN_PORT: return QStringLiteral("7890");
    case RuleAction::IN_TYPE: return QStringLiteral("SOCKS/HTTP");
    case RuleAction::IN_USER: return QStringLiteral("user");
    case RuleAction::IN_NAME: return QStringLiteral("listener");
    case RuleAction::REMATCH_NAME: return QStringLiteral("rematch");
    case RuleAction::PROCESS_NAME: return QStringLiteral("curl");
    case RuleAction::PROCESS_NAME_REGEX: return QStringLiteral(".*telegram.*");
    case RuleAction::PROCESS_NAME_WILDCARD: return QStringLiteral("*telegram*");
    case RuleAction::PROCESS_PATH: return QStringLiteral("/usr/bin/curl");
    case RuleAction::PROCESS_PATH_REGEX: return QStringLiteral(".*bin/curl");
    case RuleAction::PROCESS_PATH_WILDCARD: return QStringLiteral("/usr/bin/*");
    case RuleAction::UID: return QStringLiteral("1001");
    case RuleAction::NETWORK: return QStringLiteral("udp");
    case RuleAction::DSCP: return QStringLiteral("4");
    case RuleAction::RULE_SET: return QStringLiteral("provider");
    case RuleAction::SUB_RULE: return QStringLiteral("(NETWORK,tcp)");
    case RuleAction::AND:
    case RuleAction::OR: return QStringLiteral("((DOMAIN,…),(NETWORK,udp))");
    case RuleAction::NOT: return QStringLiteral("((DOMAIN,…))");
    case RuleAction::MATCH: return QString();
  }
  return QString();
}

// Every rule type by its keyword, in the order suggestions list them.
const QList<RuleType>& ruleTypes() {
  using enum RuleAction;
  // Built once, on the first call. Its keywords are compared with upper-cased input in ruleParts
  // and takesOptions, and the order of the list below is the order in which candidates are handed
  // on.
  static const QList<RuleType> types = [] {
    QList<RuleType> out;
    for (RuleAction a : {DOMAIN, DOMAIN_SUFFIX, DOMAIN_KEYWORD, DOMAIN_WILDCARD, DOMAIN_REGEX, GEOSITE, IP_CIDR, IP_CIDR6,
                         IP_SUFFIX, IP_ASN, GEOIP, SRC_GEOIP, SRC_IP_ASN, SRC_IP_CIDR, SRC_IP_SUFFIX, DST_PORT, SRC_PORT,
                         IN_PORT, IN_TYPE, IN_USER, IN_NAME, REMATCH_NAME, PROCESS_NAME, PROCESS_NAME_REGEX,
                         PROCESS_NAME_WILDCARD, PROCESS_PATH, PROCESS_PATH_REGEX, PROCESS_PATH_WILDCARD, UID, NETWORK, DSCP,
                         RULE_SET, SUB_RULE, AND, OR, NOT, MATCH})
      out.append({a, ruleActionKeyword(a), examplePayload(a)});
    return out;
  }();
  return types;
}

// Common payloads by rule keyword. The keys are in upper case because ruleParts looks them up with
// an upper-cased head; a keyword without an entry gets an empty list.
const QHash<QString, QList<QString>>& payloadSuggestions() {
  static const QHash<QString, QList<QString>> table{
      {"GEOSITE", {"cn", "geolocation-!cn", "geolocation-cn", "private", "category-ads-all", "gfw", "google", "youtube",
                   "github", "microsoft", "apple", "openai", "anthropic", "telegram", "twitter", "facebook", "netflix",
                   "spotify", "steam", "tiktok", "bilibili"}},
      {"GEOIP", {"CN", "private", "LAN", "telegram", "google", "netflix", "facebook", "twitter", "cloudflare"}},
      {"SRC-GEOIP", {"CN", "private", "LAN"}},
      {"NETWORK", {"tcp", "udp"}},
      {"IN-TYPE", {"HTTP", "HTTPS", "SOCKS4", "SOCKS5", "REDIR", "TPROXY", "TUN", "INNER", "SOCKS", "SHADOWSOCKS", "SNELL",
                   "VMESS", "VLESS", "TROJAN", "TUNNEL", "TUIC", "HYSTERIA2", "ANYTLS", "MIERU", "SUDOKU", "TRUSTTUNNEL",
                   "SHADOWQUIC"}},
  };
  return table;
}

// Whether the rule keyword takes options after its target.
bool takesOptions(const QString& keyword) {
  for (const RuleType& type : ruleTypes())
    if (type.name == keyword) return hasParams(type.action);
  return false;
}

QList<CompletionSuggestion> plain(const QList<QString>& labels) {
  QList<CompletionSuggestion> out;
  out.reserve(labels.size());
  for (const QString& label : labels) out.append({label, std::nullopt, std::nullopt});
  return out;
}

// Puts a backslash before the characters that have a meaning in snippet syntax, so that a key
// containing them is inserted literally: a$b becomes a\$b.
QString escapeSnippet(const QString& text) {
  QString out;
  for (const QChar c : text) {
    if (c == u'$' || c == u'}' || c == u'\\') out += u'\\';
    out += c;
  }
  return out;
}

// Strips the left side alone, because spaces at the end are part of what has been typed before the
// caret.
QString trimStart(const QString& s) {
  qsizetype i = 0;
  while (i < s.size() && s[i].isSpace()) ++i;
  return s.mid(i);
}

}  // namespace

// Walks back from the end over letters, digits, "_" and "-". For "mode: ab-1" the prefix is
// "ab-1"; text ending in any other character gives an empty prefix.
std::optional<CompletionResult> completeWord(const QString& before, const QList<QString>& words) {
  qsizetype start = before.size();
  while (start > 0 && (before[start - 1].isLetterOrNumber() || before[start - 1] == u'_' || before[start - 1] == u'-')) --start;
  return completeFrom(before.mid(start), plain(words));
}

ClashCompletionSource::ClashCompletionSource(YamlSchemaPtr schema) : _schema(std::move(schema)) {}

// Rebuilds the line model when the request carries another version than the cached one. The
// returned reference holds until a call with a different version replaces the model.
const YamlDocumentLines& ClashCompletionSource::linesOf(const CompletionRequest& request) {
  if (!_lines || _linesVersion != request.version) {
    _lines.emplace(request.lineCount, request.lineAt);
    _linesVersion = request.version;
  }
  return *_lines;
}

std::optional<CompletionResult> ClashCompletionSource::operator()(const CompletionRequest& request) {
  const QString before = request.lineText.left(request.caretColumn);
  // Inside a comment there is nothing to complete, so neither the schema nor the document's words
  // are consulted.
  if (before.contains(QStringLiteral(" #")) || trimStart(before).startsWith(u'#')) return std::nullopt;
  // A blank line (comments were sent away above) stands at its spaces.
  const auto line = YamlLine::parse(before);
  const int indent = line ? line->indent : int(before.size());
  const bool isItem = line && line->isItem;
  // The distance from the dash to the content after it: "  - na" has indent 2 and column 4, which
  // gives 2. It is 0 on a line that is not a list item.
  const int dash = line ? line->column - line->indent : 0;
  const QString typed = line ? line->content : QString();

  const auto scope = linesOf(request).mappingScope(request.caretLine, indent + dash, indent, isItem);
  const YamlSchema* node = nullptr;
  if (scope) {
    node = _schema.get();
    // Follows the path from the schema root, one step per enclosing key or list item. A step that
    // does not fit the node's kind, or for which the schema has no entry, ends with a null node
    // and so with the word fallback below.
    for (const YamlStep& step : scope->path) {
      if (!node) break;
      if (const auto* key = std::get_if<YamlKeyStep>(&step); key && node->kind == YamlKind::map) {
        // No type is passed for the enclosing keys, as the path gives just their names. A key that
        // is not a known field falls back to the item schema, which describes the values of
        // mappings with free keys.
        const YamlSchemaPtr* next = node->field(key->key, std::nullopt);
        node = next ? next->get() : node->item.get();
      } else if (std::holds_alternative<YamlItemStep>(step) && node->kind == YamlKind::list) {
        node = node->item.get();
      } else {
        node = nullptr;
      }
    }
  }
  if (!node) return completeWord(before, request.words);
  const QString after = request.lineText.mid(request.caretColumn);

  // A scalar node here means that the caret stands in the entry itself, for example a line of a
  // rules list, and not after a key.
  if (node->kind == YamlKind::scalar) return scalarItem(*node, typed, request);
  if (node->kind != YamlKind::map) return std::nullopt;

  // The type already written in the same mapping selects which fields apply, both for looking up a
  // value's schema and for listing keys.
  const QString* found = scope->siblings.find(QStringLiteral("type"));
  const std::optional<QString> type = found ? std::optional<QString>(*found) : std::nullopt;
  if (const auto v = yamlTypedValue(typed)) {
    const YamlSchemaPtr* field = node->field(v->key, type);
    const YamlSchema* target = field ? field->get() : node->item.get();
    if (!target) return completeWord(before, request.words);
    return value(*target, v->typed, request);
  }
  // Unicode properties let \w match letters outside ASCII. The pattern accepts empty text too,
  // hence the separate check below: a blank position offers no keys.
  static const QRegularExpression keyTyped(QStringLiteral(R"(^[\w.-]*$)"), QRegularExpression::UseUnicodePropertiesOption);
  if (!typed.isEmpty() && keyTyped.match(typed).hasMatch()) {
    const YamlFields fields = node->fieldsFor(type);
    if (fields.isEmpty()) return completeWord(before, request.words);
    // Snippets add a colon and possibly new lines, so they are offered just when nothing but
    // spaces follows the caret. Otherwise the key alone is suggested, which leaves an existing ":
    // value" intact.
    const bool withSnippet = after.trimmed().isEmpty();
    // A key after "- " starts further right than the dash. The padding adds that width, two spaces
    // for "- na", so that the nested line is indented from the key and not from the dash.
    const QString pad(isItem ? dash : 0, u' ');
    QList<CompletionSuggestion> suggestions;
    for (const auto& [key, field] : fields) {
      // A mapping may hold each key once, so those already present are left out.
      if (scope->siblings.contains(key)) continue;
      CompletionSuggestion s{key, field->hint(), std::nullopt};
      if (withSnippet) {
        switch (field->kind) {
          case YamlKind::scalar: s.snippet = escapeSnippet(key + QStringLiteral(": ")); break;
          case YamlKind::map: s.snippet = escapeSnippet(key + QStringLiteral(":\n") + pad + u'\t'); break;
          case YamlKind::list: s.snippet = escapeSnippet(key + QStringLiteral(":\n") + pad + QStringLiteral("\t- ")); break;
        }
      }
      suggestions.append(std::move(s));
    }
    return CompletionResult{typed, rankSuggestions(typed, suggestions)};
  }
  return std::nullopt;
}

// Completes what follows "key:" on the same line. Block mappings and lists continue on later
// lines, so apart from a flow list opened with "[" just scalars get suggestions here.
std::optional<CompletionResult> ClashCompletionSource::value(const YamlSchema& node, const QString& typed,
                                                             const CompletionRequest& request) {
  if (typed.startsWith(u'[')) {
    if (node.kind != YamlKind::list || !node.item) return std::nullopt;
    // The current element starts after the last bracket or comma. In "[a, b" the comma is at 2, so
    // the rest is " b" and the prefix becomes "b".
    const qsizetype cut = std::max(typed.lastIndexOf(u'['), typed.lastIndexOf(u','));
    return scalar(*node.item, trimStart(typed.mid(cut + 1)), request);
  }
  if (node.kind != YamlKind::scalar) return std::nullopt;
  // The opening quote is dropped because the candidates carry none: 'sel is matched as sel.
  const bool quoted = typed.startsWith(u'\'') || typed.startsWith(u'"');
  return scalar(node, quoted ? typed.mid(1) : typed, request);
}

// Rules are split into parts just when they stand as entries of their own. After a key or in a
// flow list, value goes directly to scalar, which treats them like plain text.
std::optional<CompletionResult> ClashCompletionSource::scalarItem(const YamlSchema& node, const QString& typed,
                                                                  const CompletionRequest& request) {
  if (node.scalar == YamlScalar::rule) return rule(typed, true, request);
  if (node.scalar == YamlScalar::rulePayload) return rule(typed, false, request);
  return scalar(node, typed, request);
}

std::optional<CompletionResult> ClashCompletionSource::scalar(const YamlSchema& node, const QString& typed,
                                                              const CompletionRequest& request) {
  if (typed.isEmpty()) return std::nullopt;
  QList<CompletionSuggestion> candidates;
  switch (node.scalar) {
    case YamlScalar::plain:
    case YamlScalar::rule:
    case YamlScalar::rulePayload:
      candidates = plain(node.values);
      // The document's words step in just when the schema lists no values of its own.
      if (node.values.isEmpty()) candidates += plain(request.words);
      break;
    case YamlScalar::policy: candidates = policies(false, request); break;
    case YamlScalar::outbound: candidates = policies(true, request); break;
    case YamlScalar::proxyProvider: candidates = plain(namesOf(request).proxyProviders); break;
    case YamlScalar::ruleProvider: candidates = plain(namesOf(request).ruleProviders); break;
    case YamlScalar::subRule: candidates = plain(namesOf(request).subRules); break;
  }
  return completeFrom(typed, candidates);
}

// Collects possible targets with groups first, then proxies, then the built-in names. A built-in
// name is skipped when a group already has it, so the group's entry with its type is the one
// shown.
QList<CompletionSuggestion> ClashCompletionSource::policies(bool withGlobal, const CompletionRequest& request) {
  const DocumentNames& names = namesOf(request);
  QList<CompletionSuggestion> out;
  for (const auto& [name, type] : names.groups) out.append({name, type, std::nullopt});
  for (const auto& [name, type] : names.proxies) out.append({name, type, std::nullopt});
  for (const QString& target : withGlobal ? ruleTargetNames() : baseTargetNames())
    if (!names.groups.contains(target)) out.append({target, std::nullopt, std::nullopt});
  return out;
}

// Handles three states of the text: without parentheses it is a simple rule, with an unclosed one
// the caret is inside a nested condition, and with all closed just the target can follow.
std::optional<CompletionResult> ClashCompletionSource::rule(const QString& typed, bool targetsAllowed,
                                                            const CompletionRequest& request) {
  const QString head = typed.section(u',', 0, 0).trimmed().toUpper();
  if (!typed.contains(u'(')) return ruleParts(typed, targetsAllowed, false, request);
  // The innermost condition is completed as a rule without a target. For "AND,((DOMAIN,a),(NET"
  // the text passed on is "NET", which is matched against the rule keywords.
  if (typed.count(u'(') > typed.count(u')')) return ruleParts(typed.mid(typed.lastIndexOf(u'(') + 1), false, true, request);
  const QString tail = typed.mid(typed.lastIndexOf(u')') + 1);
  // The tail is the text after the last closing parenthesis. In
  // "AND,((DOMAIN,a),(NETWORK,udp)),PR" it is ",PR" and the prefix "PR"; a second comma lies past
  // the target and gives nothing.
  if (targetsAllowed && tail.startsWith(u',') && !tail.mid(1).contains(u',')) {
    const QString prefix = trimStart(tail.mid(1));
    // A SUB-RULE points to a named set of rules, not to a policy.
    if (head == QStringLiteral("SUB-RULE")) return completeFrom(prefix, plain(namesOf(request).subRules));
    return completeFrom(prefix, policies(true, request));
  }
  return std::nullopt;
}

// The number of comma-separated parts tells which one is being typed.
// "DOMAIN-SUFFIX,example.com,Pro" has three, so with targets allowed "Pro" is matched against the
// policies. An empty text still splits into one part, so the first and last part exist.
std::optional<CompletionResult> ClashCompletionSource::ruleParts(const QString& typed, bool targetsAllowed, bool nested,
                                                                 const CompletionRequest& request) {
  const QStringList parts = typed.split(u',');
  const QString prefix = trimStart(parts.back());
  const QString head = parts.front().trimmed().toUpper();
  QList<CompletionSuggestion> candidates;
  switch (parts.size()) {
    case 1:
      for (const RuleType& type : ruleTypes()) {
        // MATCH and SUB-RULE both need a target, so they are not offered where none can be given.
        if (type.name == QStringLiteral("MATCH") && (nested || !targetsAllowed)) continue;
        if (type.name == QStringLiteral("SUB-RULE") && !targetsAllowed) continue;
        const bool logic = type.name == QStringLiteral("AND") || type.name == QStringLiteral("OR") || type.name == QStringLiteral("NOT");
        // For the logic keywords the caret ends up between the inner parentheses, at $0, ready for
        // the first condition. Other keywords are followed by a comma that leads on to their
        // payload.
        candidates.append({type.name, type.detail, type.name + (logic ? QStringLiteral(",(($0))") : QStringLiteral(","))});
      }
      break;
    case 2:
      // MATCH has no payload, so its second part is already the target.
      if (head == QStringLiteral("MATCH")) {
        if (!targetsAllowed) return std::nullopt;
        candidates = policies(true, request);
      } else if (head == QStringLiteral("RULE-SET")) {
        candidates = plain(namesOf(request).ruleProviders);
      } else {
        candidates = plain(payloadSuggestions().value(head));
      }
      break;
    case 3:
      if (targetsAllowed && !nested) {
        candidates = policies(true, request);
        break;
      }
      [[fallthrough]];
    case 4:
      if (!takesOptions(head)) return std::nullopt;
      candidates = plain({QStringLiteral("no-resolve"), QStringLiteral("src")});
      break;
    default: return std::nullopt;
  }
  return completeFrom(prefix, candidates);
}

}  // namespace ov
