/*
 * Finds the names of rule sets and proxies that settings mention inside other texts, and rewrites
 * these and the names of groups and proxy providers after a rename. Finders and renamers share the
 * same patterns, ranges and member tables, so a new place for a name is added once for both. The
 * finders count only overrides whose key is switched on, while the renamers also rewrite the
 * others, so that those hold current names if they are switched on later. Renamers return a
 * changed copy and leave a name alone when the map does not hold it.
 */
#include "app/models/references.h"

#include "app/common/http_headers.h"
#include "app/common/string.h"

#include <QRegularExpression>
#include <QSet>

#include <variant>

namespace ov {

namespace {

// ECMAScript's \s, which the stored patterns were written against (PCRE's \s is narrower).
#define OV_JS_SPACE "[\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]"

// Matches a rule set inside a logical rule. In "((RULE-SET,ads),(NETWORK,udp))" group 1 is
// "(RULE-SET,", group 2 the name "ads" and group 3 the closing ")". The name is matched lazily so
// that whitespace after it falls into group 3 and is kept by a rename but not taken as part of the
// name.
const QRegularExpression& nestedRuleSet() {
  static const QRegularExpression re(
      QStringLiteral("(\\(" OV_JS_SPACE "*RULE-SET" OV_JS_SPACE "*," OV_JS_SPACE "*)([^,()]+?)(" OV_JS_SPACE "*[,)])"),
      QRegularExpression::CaseInsensitiveOption);
  return re;
}

// Matches a rule set that opens the text without a parenthesis, as in "RULE-SET,ads,DIRECT", where
// group 2 is "ads". The name ends at the next comma or at the very end of the text.
const QRegularExpression& leadingRuleSet() {
  static const QRegularExpression re(
      QStringLiteral("^(" OV_JS_SPACE "*RULE-SET" OV_JS_SPACE "*," OV_JS_SPACE "*)([^,]+?)(" OV_JS_SPACE "*(?:,|\\z))"),
      QRegularExpression::CaseInsensitiveOption);
  return re;
}

#undef OV_JS_SPACE

// The result is not looked up again, so a map with a to b and b to a swaps the two names instead
// of chaining them.
QString lookup(const RenameMap& map, const QString& name) {
  const QString* renamed = map.find(name);
  return renamed ? *renamed : name;
}

// Offsets into a text, with `end` being one past the last character.
struct Range {
  qsizetype start;
  qsizetype end;
};

// The names of "rule-set:a,b" (prefix in any case). In a DNS policy key the list runs to the
// end when it holds no ","; otherwise to the first ":" after the prefix (a policy key may go on
// after it) or the end.
std::optional<Range> _ruleSetRange(const QString& text, bool policyKey) {
  static const QString prefix = QStringLiteral("rule-set:");
  if (text.size() < prefix.size()) return std::nullopt;
  for (qsizetype i = 0; i < prefix.size(); ++i) {
    char16_t c = text[i].unicode();
    // Folds ASCII letters only, which is enough because the prefix has no others, and avoids a
    // lower-cased copy of the text.
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    if (c != prefix[i].unicode()) return std::nullopt;
  }
  const qsizetype start = prefix.size();
  // The prefix takes 9 characters. As a policy key, "rule-set:a:b" gives 9 to 12 and the one name
  // "a:b", while "rule-set:a,b:c" holds a comma and stops at the colon, giving the names "a" and
  // "b".
  if (policyKey && text.indexOf(u',', start) < 0) return Range{start, text.size()};
  const qsizetype colon = text.indexOf(u':', start);
  return Range{start, colon < 0 ? text.size() : colon};
}

QList<QString> _ruleSetsIn(const QString& text, bool policyKey = false) {
  const auto range = _ruleSetRange(text, policyKey);
  if (!range) return {};
  return text.mid(range->start, range->end - range->start).split(u',');
}

// Only the names between the range's ends change. With a renamed to x, "Rule-Set:a,b" becomes
// "Rule-Set:x,b": the prefix keeps its case, and whatever follows the range is put back as it was.
QString _renamedRuleSetsIn(const QString& text, const RenameMap& map, bool policyKey = false) {
  const auto range = _ruleSetRange(text, policyKey);
  if (!range) return text;
  QStringList pieces = text.mid(range->start, range->end - range->start).split(u',');
  for (QString& piece : pieces) piece = lookup(map, piece);
  return text.left(range->start) + pieces.join(u',') + text.mid(range->end);
}

// Works with both patterns, since each has the name in group 2 and the text to preserve in groups
// 1 and 3.
QString _renamedRuleText(const QRegularExpressionMatch& m, const RenameMap& map) {
  return m.captured(1) + lookup(map, m.captured(2)) + m.captured(3);
}

// Every match of `re` in `text` replaced by its renamed form; `firstOnly` stops after one.
QString renamedMatches(const QString& text, const QRegularExpression& re, const RenameMap& map,
                       bool firstOnly = false) {
  QString out;
  // End of the previous match in the original text. Match positions refer to `text`, not to `out`,
  // so names of a different length do not shift them, and a name just put in is not scanned again.
  qsizetype last = 0;
  auto it = re.globalMatch(text);
  while (it.hasNext()) {
    const auto m = it.next();
    out += QStringView(text).mid(last, m.capturedStart() - last);
    out += _renamedRuleText(m, map);
    last = m.capturedEnd();
    if (firstOnly) break;
  }
  out += QStringView(text).mid(last);
  return out;
}

// A text that cannot be decoded counts as a plain name, so a name with a stray "%" is still found.
QString _decodedOrSelf(const QString& text) { return percentDecodedUtf8(text).value_or(text); }

// The host of a server whose scheme is a mesh network's ("ts", "tailscale", "et", "easytier"):
// after "://" up to the first "/" or "?" or the end.
std::optional<Range> _proxyHostRange(const QString& address) {
  const qsizetype sep = address.indexOf(QStringLiteral("://"));
  // Rejects both a missing "://" (-1) and an empty scheme in front of it (0).
  if (sep <= 0) return std::nullopt;
  const QString scheme = address.left(sep).toLower();
  if (scheme != u"ts" && scheme != u"tailscale" && scheme != u"et" && scheme != u"easytier")
    return std::nullopt;
  const qsizetype start = sep + 3;
  qsizetype end = start;
  while (end < address.size() && address[end] != u'/' && address[end] != u'?') ++end;
  return Range{start, end};
}

// The split gives either a list or, for a value that is not a list, the text itself; both are
// returned as a list so that callers need one loop.
QList<QString> _policyServers(const QString& value) {
  const auto split = splitByMultipleSeparators(value);
  if (const auto* list = std::get_if<QStringList>(&split)) return *list;
  return {std::get<QString>(split)};
}

QString _renamedPolicyServers(const QString& value, const RenameMap& map) {
  const QList<QString> servers = _policyServers(value);
  QStringList renamed;
  bool changed = false;
  for (const QString& server : servers) {
    renamed.append(renamedDnsServer(server, map));
    changed = changed || renamed.last() != server;
  }
  // Joining would replace the user's own separators by ", ", so a value in which no server changed
  // is returned exactly as it was.
  return changed ? renamed.join(QStringLiteral(", ")) : value;
}

// Ties a list of DNS servers to the key that switches its override on. The table built from it
// drives both dnsProxies() and renamedProxies().
struct ServerList {
  QList<QString> Dns::*member;
  DnsOverrideKey key;
};
constexpr ServerList _serverLists[] = {
    {&Dns::defaultNameserver, DnsOverrideKey::defaultNameserver},
    {&Dns::nameserver, DnsOverrideKey::nameserver},
    {&Dns::fallback, DnsOverrideKey::fallback},
    {&Dns::proxyServerNameserver, DnsOverrideKey::proxyServerNameserver},
    {&Dns::directNameserver, DnsOverrideKey::directNameserver},
};

// The same pairing for the DNS policies, whose keys may name rule sets and whose values may name
// proxies; both kinds of finder and renamer go through this table.
struct Policy {
  DnsPolicy Dns::*member;
  DnsOverrideKey key;
};
constexpr Policy _policies[] = {
    {&Dns::nameserverPolicy, DnsOverrideKey::nameserverPolicy},
    {&Dns::proxyServerNameserverPolicy, DnsOverrideKey::proxyServerNameserverPolicy},
};

// Sniffer lists whose entries may have the "rule-set:" form.
struct SnifferMatcher {
  QList<QString> Sniffer::*member;
  SnifferOverrideKey key;
};
constexpr SnifferMatcher _snifferMatchers[] = {
    {&Sniffer::forceDomain, SnifferOverrideKey::forceDomain},
    {&Sniffer::skipDomain, SnifferOverrideKey::skipDomain},
    {&Sniffer::skipSrcAddress, SnifferOverrideKey::skipSrcAddress},
    {&Sniffer::skipDstAddress, SnifferOverrideKey::skipDstAddress},
};

// The characters a parameter cannot hold as they stand: the escape itself, the separators of
// policy values and of parameters, and the start of the parameters.
QString encodeParameter(const QString& name) {
  QString out;
  for (const QChar c : name) {
    // "%" has to be escaped too, or a name that holds "%20" literally would be decoded to a space.
    // "HK 1&2" becomes "HK%201%262".
    switch (c.unicode()) {
      case u'%': out += QStringLiteral("%25"); break;
      case u' ': out += QStringLiteral("%20"); break;
      case u',': out += QStringLiteral("%2C"); break;
      case u';': out += QStringLiteral("%3B"); break;
      case u'&': out += QStringLiteral("%26"); break;
      case u'=': out += QStringLiteral("%3D"); break;
      case u'#': out += QStringLiteral("%23"); break;
      default: out += c;
    }
  }
  return out;
}

// Inside the authority every ASCII character but the unreserved ones may end or change it;
// other characters stay as they are (the core reads the host percent-decoded).
QString encodeHost(const QString& name) {
  QString out;
  for (const QChar c : name) {
    const char16_t u = c.unicode();
    const bool unreserved = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                            (u >= u'0' && u <= u'9') || u == u'-' || u == u'.' || u == u'_' || u == u'~';
    // The first "%" of the format is literal and "%1" takes two hex digits padded with a zero: "/"
    // (0x2F) becomes "%2F" and a tab "%09". toUpper() touches only the hex digits.
    if (u >= 0x80 || unreserved)
      out += c;
    else
      out += QStringLiteral("%%1").arg(int(u), 2, 16, QChar(u'0')).toUpper();
  }
  return out;
}

void insertAll(OrderedSet<QString>& out, const QList<QString>& names) {
  for (const QString& n : names) out.insert(n);
}

}  // namespace

// ---- rules ----------------------------------------------------------------------------------------

QList<QString> RuleReferences::ruleSets(const Rule& rule) {
  // A plain RULE_SET rule keeps its name in `ruleProvider`; a rule that nests others has the names
  // inside its content text, where one name may occur several times. Other rules name none.
  if (rule.ruleAction == RuleAction::RULE_SET) {
    if (rule.ruleProvider) return {*rule.ruleProvider};
    return {};
  }
  if (!nestsRules(rule.ruleAction)) return {};
  QList<QString> out;
  auto it = nestedRuleSet().globalMatch(rule.content.value_or(QString()));
  while (it.hasNext()) out.append(it.next().captured(2));
  return out;
}

// Mirrors ruleSets(): what that method reads is what gets renamed here, and a rule without a
// provider or content comes back unchanged.
Rule RuleReferences::renamedRuleSets(const Rule& rule, const RenameMap& map) {
  Rule out = rule;
  if (rule.ruleAction == RuleAction::RULE_SET) {
    if (rule.ruleProvider) out.ruleProvider = lookup(map, *rule.ruleProvider);
  } else if (nestsRules(rule.ruleAction) && rule.content) {
    out.content = renamedMatches(*rule.content, nestedRuleSet(), map);
  }
  return out;
}

// ---- overrides --------------------------------------------------------------------------------------

OrderedSet<QString> ProfileOverridesReferences::ruleSets(const ProfileOverrides& overrides) {
  OrderedSet<QString> out;
  const Dns& dns = overrides.dns;
  for (const Policy& p : _policies) {
    if (!overrides.dnsOverrideKeys.contains(p.key)) continue;
    // A policy key may itself contain colons after the prefix, hence the policy form of the range.
    for (const QString& key : (dns.*p.member).keys()) insertAll(out, _ruleSetsIn(key, true));
  }
  if (overrides.dnsOverrideKeys.contains(DnsOverrideKey::fakeIpFilter)) {
    // Entries are parsed as rules only when the mode is itself overridden and set to `rule`; a
    // stored mode whose key is off does not count, and the entries are then read in the
    // "rule-set:" form.
    const bool ruleMode = overrides.dnsOverrideKeys.contains(DnsOverrideKey::fakeIpFilterMode) &&
                          dns.fakeIpFilterMode == FakeIpFilterMode::rule;
    for (const QString& entry : dns.fakeIpFilter)
      insertAll(out, ruleMode ? RuleReferences::ruleSets(Rule::parse(entry, 0)) : _ruleSetsIn(entry));
  }
  for (const SnifferMatcher& m : _snifferMatchers) {
    if (!overrides.snifferOverrideKeys.contains(m.key)) continue;
    for (const QString& text : overrides.sniffer.*m.member) insertAll(out, _ruleSetsIn(text));
  }
  return out;
}

OrderedSet<QString> ProfileOverridesReferences::dnsProxies(const ProfileOverrides& overrides) {
  OrderedSet<QString> out;
  const Dns& dns = overrides.dns;
  for (const ServerList& l : _serverLists) {
    if (!overrides.dnsOverrideKeys.contains(l.key)) continue;
    for (const QString& server : dns.*l.member) insertAll(out, dnsServerProxies(server));
  }
  for (const Policy& p : _policies) {
    if (!overrides.dnsOverrideKeys.contains(p.key)) continue;
    // A policy value may list several servers, so it is split before each server is searched for
    // proxies.
    for (const QString& value : (dns.*p.member).values())
      for (const QString& server : _policyServers(value)) insertAll(out, dnsServerProxies(server));
  }
  return out;
}

// An empty dialer proxy means none, so callers never get an empty name.
std::optional<QString> ProfileOverridesReferences::ntpProxy(const ProfileOverrides& overrides) {
  if (!overrides.ntpOverrideKeys.contains(NtpOverrideKey::dialerProxy)) return std::nullopt;
  if (overrides.ntp.dialerProxy.isEmpty()) return std::nullopt;
  return overrides.ntp.dialerProxy;
}

ProfileOverrides ProfileOverridesReferences::renamedRuleSets(const ProfileOverrides& overrides,
                                                             const RenameMap& map) {
  ProfileOverrides out = overrides;
  for (const Policy& p : _policies) {
    DnsPolicy renamed;  // keys that become equal keep the first place and the later value
    for (const auto& [key, value] : overrides.dns.*p.member)
      renamed.insert(_renamedRuleSetsIn(key, map, true), value);
    out.dns.*p.member = renamed;
  }
  QList<QString> filter;
  for (const QString& entry : overrides.dns.fakeIpFilter) {
    // The mode is not consulted; all three written forms are tried in turn. The first two exclude
    // each other, because the leading prefix is followed by ":" in one and by "," in the other.
    // The third reaches rule sets inside logical rules.
    QString text = _renamedRuleSetsIn(entry, map);
    text = renamedMatches(text, leadingRuleSet(), map, true);
    text = renamedMatches(text, nestedRuleSet(), map);
    filter.append(text);
  }
  out.dns.fakeIpFilter = filter;
  for (const SnifferMatcher& m : _snifferMatchers) {
    QList<QString> texts;
    for (const QString& text : overrides.sniffer.*m.member) texts.append(_renamedRuleSetsIn(text, map));
    out.sniffer.*m.member = texts;
  }
  return out;
}

ProfileOverrides ProfileOverridesReferences::renamedProxies(const ProfileOverrides& overrides,
                                                            const RenameMap& map) {
  ProfileOverrides out = overrides;
  for (const ServerList& l : _serverLists) {
    QList<QString> servers;
    for (const QString& server : overrides.dns.*l.member) servers.append(renamedDnsServer(server, map));
    out.dns.*l.member = servers;
  }
  for (const Policy& p : _policies) {
    DnsPolicy renamed;
    // Policy keys hold no proxy names and stay as they are; only the servers in the values are
    // rewritten.
    for (const auto& [key, value] : overrides.dns.*p.member) renamed.insert(key, _renamedPolicyServers(value, map));
    out.dns.*p.member = renamed;
  }
  out.ntp.dialerProxy = lookup(map, overrides.ntp.dialerProxy);
  return out;
}

ProfileOverrides ProfileOverridesReferences::renamedProxyProviders(const ProfileOverrides& overrides,
                                                                   const RenameMap& map) {
  ProfileOverrides out = overrides;
  // Building a new map in the old order keeps each provider's place and lets two providers swap
  // names without one overwriting the other halfway.
  OrderedMap<QString, ProxyProviderOptions> providers;
  for (const auto& [name, options] : overrides.proxyProviders) providers.insert(lookup(map, name), options);
  out.proxyProviders = providers;
  return out;
}

// ---- picks and groups ---------------------------------------------------------------------------------

Profile ProfileReferences::renamedPicks(const Profile& profile, const RenameMap& map, bool groupsRenamed,
                                        const OrderedMap<QString, QList<QString>>& membersBefore) {
  Profile out = profile;
  OrderedMap<QString, QString> picks;
  for (const auto& [group, pick] : profile.selectedMap) {
    // `membersBefore` goes by the group names from before the rename, so the old `group` is the
    // key even when groups are renamed too.
    const QList<QString>* members = membersBefore.find(group);
    // A pick is renamed only if it was a member of its group. With HK renamed to HK2, a group that
    // had HK as a member moves its pick to HK2, while a group missing from `membersBefore` keeps
    // its pick.
    const QString newPick = members && members->contains(pick) ? lookup(map, pick) : pick;
    picks.insert(groupsRenamed ? lookup(map, group) : group, newPick);
  }
  out.selectedMap = picks;
  // These two hold group names, so they change only when the map is about groups.
  if (groupsRenamed) {
    if (profile.currentGroupName) out.currentGroupName = lookup(map, *profile.currentGroupName);
    OrderedSet<QString> unfold;
    for (const QString& name : profile.unfoldSet) unfold.insert(lookup(map, name));
    out.unfoldSet = unfold;
  }
  return out;
}

// Optional parts that are absent stay absent, so a group without a default or fallback does not
// gain one.
ProxyGroup ProxyGroupReferences::renamedProxies(const ProxyGroup& group, const RenameMap& map) {
  ProxyGroup out = group;
  if (group.proxies) {
    QList<QString> members;
    for (const QString& name : *group.proxies) members.append(lookup(map, name));
    out.proxies = members;
  }
  if (group.defaultSelected) out.defaultSelected = lookup(map, *group.defaultSelected);
  if (group.emptyFallback) out.emptyFallback = lookup(map, *group.emptyFallback);
  return out;
}

// ---- DNS servers ------------------------------------------------------------------------------------------

QList<QString> dnsServerProxies(const QString& server) {
  const qsizetype hash = server.indexOf(u'#');
  const QString address = hash < 0 ? server : server.left(hash);
  QList<QString> out;
  if (const auto host = _proxyHostRange(address); host && host->end > host->start)
    out.append(_decodedOrSelf(address.mid(host->start, host->end - host->start)));
  if (hash >= 0) {
    // Split before decoding: an encoded "&" or "=" belongs to the name.
    std::optional<QString> proxy;
    for (const QString& piece : server.mid(hash + 1).split(u'&'))
      if (!piece.contains(u'=')) proxy = piece;
    if (proxy) {
      const QString decoded = _decodedOrSelf(*proxy);
      // A bare "#" or a doubled "&" leaves an empty piece, which names no proxy.
      if (!decoded.isEmpty()) out.append(decoded);
    }
  }
  return out;
}

QString renamedDnsServer(const QString& server, const RenameMap& map) {
  const qsizetype hash = server.indexOf(u'#');
  QString address = hash < 0 ? server : server.left(hash);
  if (const auto host = _proxyHostRange(address)) {
    // The map holds plain names, so the host is decoded for the lookup and the new name encoded
    // again; a host that is not in the map keeps its original spelling.
    const QString name = _decodedOrSelf(address.mid(host->start, host->end - host->start));
    if (const QString* renamed = map.find(name))
      address = address.left(host->start) + encodeHost(*renamed) + address.mid(host->end);
  }
  // A server without "#" must not gain one.
  if (hash < 0) return address;
  QStringList parameters = server.mid(hash + 1).split(u'&');
  // With "HK A" renamed to "JP&B", "HK%20A&h3=true" becomes "JP%26B&h3=true". Pieces with "=" are
  // settings and pass through untouched, as do names the map lacks.
  for (QString& parameter : parameters) {
    if (parameter.contains(u'=')) continue;
    if (const QString* renamed = map.find(_decodedOrSelf(parameter))) parameter = encodeParameter(*renamed);
  }
  return address + u'#' + parameters.join(u'&');
}

OrderedSet<QString> proxyNamesInUse(const OrderedSet<QString>& names, const QList<QString>& dialerTargets,
                                    const QList<ProxyGroup>& groups, const ProfileOverrides& overrides,
                                    const QList<QString>& ruleTargets) {
  // Gathers the references from all sources first, in no particular order; they may include names
  // that are not in `names`.
  QSet<QString> used;
  for (const ProxyGroup& group : groups) {
    if (group.proxies)
      for (const QString& member : *group.proxies) used.insert(member);
    if (group.defaultSelected) used.insert(*group.defaultSelected);
  }
  for (const QString& t : ruleTargets) used.insert(t);
  for (const QString& t : dialerTargets) used.insert(t);
  for (const QString& p : ProfileOverridesReferences::dnsProxies(overrides)) used.insert(p);
  if (const auto ntp = ProfileOverridesReferences::ntpProxy(overrides)) used.insert(*ntp);
  OrderedSet<QString> out;
  // Walking `names` rather than `used` gives the result the order of `names` and drops references
  // to anything else.
  for (const QString& name : names)
    if (used.contains(name)) out.insert(name);
  return out;
}

}  // namespace ov
