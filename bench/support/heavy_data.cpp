/*
 * Makes the same heavy data set in several forms: YAML text, JSON answers and database rows.
 * Everything is computed from running indexes, so the subscription's file and the answers about it
 * agree only while both use the same names, modulo rules and constants. heavyRows() gathers the
 * two profiles with their groups, proxies and rules, and writeHeavyDataFolder() stores those rows
 * and puts the YAML at the subscription profile's path. The app's home must be set before that
 * last call, since the path comes from appPath().
 */
#include "bench/support/heavy_data.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <string>

#include "app/common/path.h"
#include "app/models/profile.h"
#include "bench/support/await_task.h"
#include "bench/support/many_custom_groups.h"

namespace ov::bench {

namespace {

// 20,000 / 500 = 40 with no remainder, so group g holds nodes g * 40 to g * 40 + 39 and each proxy
// falls in exactly one group; the last group ends at node 19999.
constexpr int kHeavyMembersPerGroup = kHeavyProxies / kHeavyGroups;

// The subscription's proxy types in turn: the file's name, the core's name.
struct HeavyProxyKind {
  const char* file;
  const char* core;
};
// The order is tied to n % 3 elsewhere: the YAML switch picks each type's fields by it, and the
// proxy list answer picks udp by it. Reordering this table means changing both.
constexpr HeavyProxyKind kHeavyProxyKinds[] = {{"ss", "Shadowsocks"}, {"vmess", "Vmess"}, {"trojan", "Trojan"}};

const HeavyProxyKind& heavyKindOf(int n) { return kHeavyProxyKinds[n % 3]; }

// The rule kinds of both rule lists in turn, naming `target`.
QString heavyRuleLine(int r, const QString& target) {
  switch (r % 4) {
    case 0: return QStringLiteral("DOMAIN-SUFFIX,site%1.example.com,%2").arg(r).arg(target);
    case 1: return QStringLiteral("DOMAIN,host%1.cdn.example.net,%2").arg(r).arg(target);
    case 2: return QStringLiteral("DOMAIN-KEYWORD,keyword%1,%2").arg(r).arg(target);
    default: return QStringLiteral("IP-CIDR,10.%1.%2.0/24,%3,no-resolve").arg(r / 256 % 256).arg(r % 256).arg(target);
  }
}

std::string utf8(const QString& text) { return text.toStdString(); }

// Appends a key known to be new: the ordered object's own insertion looks for it first, which
// over 20,000 keys is quadratic.
void appendNewKey(Json& object, std::string key, Json value) {
  // Going through the underlying container skips the lookup, so a key given twice would be stored
  // twice. get_ref throws unless the value is already an object, which is why callers start from
  // Json::object().
  auto& entries = static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
  entries.emplace_back(std::move(key), std::move(value));
}

}  // namespace

// heavySubscriptionYaml() spells the proxy and group names out itself, so a change to either
// format has to be made there too.
QString heavyProxyName(int n) { return QStringLiteral("node %1").arg(n); }
QString heavyGroupName(int g) { return QStringLiteral("Group %1").arg(g); }

QByteArray heavySubscriptionYaml() {
  QByteArray out;
  // Reserves 8 MiB up front, so that the many small appends below need not keep growing the
  // buffer.
  out.reserve(8 << 20);
  out += "mixed-port: 7890\nallow-lan: false\nmode: rule\nlog-level: info\nipv6: true\n"
         "dns:\n  enable: true\n  enhanced-mode: fake-ip\n  nameserver: [https://dns.example/dns-query, tls://1.1.1.1:853]\n"
         "proxies:\n";
  for (int n = 0; n < kHeavyProxies; ++n) {
    const QByteArray id = QByteArray::number(n);
    out += "  - {name: \"node " + id + "\", type: " + heavyKindOf(n).file + ", server: s" + id + ".relay-" +
           QByteArray::number(n % 40) + ".example.net, port: " + QByteArray::number(443 + n % 100);
    switch (n % 3) {
      case 0: out += ", cipher: aes-128-gcm, password: \"secret-" + id + "\", udp: true}\n"; break;
      // Padding to twelve digits keeps the last part of the uuid at full length: n = 41 ends in
      // 000000000041.
      case 1: out += ", uuid: 2b3c4d5e-0000-4000-8000-" + id.rightJustified(12, '0') + ", alterId: 0, cipher: auto, tls: true}\n"; break;
      default: out += ", password: \"trojan-" + id + "\", sni: cdn" + id + ".example.com, udp: true}\n"; break;
    }
  }
  out += "proxy-groups:\n";
  for (int g = 0; g < kHeavyGroups; ++g) {
    // Groups 4, 9 and so on up to 499 are URL tests, 100 in all. heavyProxyListAnswer() repeats
    // this test and must stay in step.
    out += "  - {name: \"Group " + QByteArray::number(g) + "\", type: " + (g % 5 == 4 ? "url-test" : "select");
    if (g % 5 == 4) out += ", url: \"https://www.example.com/generate_204\", interval: 300";
    out += ", proxies: [";
    for (int m = 0; m < kHeavyMembersPerGroup; ++m) {
      if (m) out += ", ";
      out += "\"node " + QByteArray::number(g * kHeavyMembersPerGroup + m) + '"';
    }
    out += "]}\n";
  }
  out += "rules:\n";
  // One rule fewer than kHeavyRules, because the MATCH line after the loop completes the count
  // that heavyProfileBaseAnswer() reports.
  for (int r = 0; r < kHeavyRules - 1; ++r) out += "  - " + heavyRuleLine(r, heavyGroupName(r % kHeavyGroups)).toUtf8() + '\n';
  out += "  - MATCH,Group 0\n";
  return out;
}

Json heavyProxyListAnswer() {
  Json proxies = Json::object();
  Json all = Json::array();
  for (int n = 0; n < kHeavyProxies; ++n) {
    const std::string name = utf8(heavyProxyName(n));
    appendNewKey(proxies, name, Json{{"name", name}, {"type", heavyKindOf(n).core}, {"udp", n % 3 != 1}, {"history", Json::array()}});
    all.push_back(name);
  }
  Json groups = Json::array();
  for (int g = 0; g < kHeavyGroups; ++g) {
    const std::string name = utf8(heavyGroupName(g));
    Json members = Json::array();
    for (int m = 0; m < kHeavyMembersPerGroup; ++m) members.push_back(utf8(heavyProxyName(g * kHeavyMembersPerGroup + m)));
    // Braced initialisers are evaluated from left to right, so "now" copies the first member
    // before members is moved into "all". Swapping the two entries would read a moved-from array.
    Json group{{"name", name}, {"type", g % 5 == 4 ? "URLTest" : "Selector"}, {"now", members[0]}, {"all", std::move(members)}};
    if (g % 5 == 4) group["testUrl"] = "https://www.example.com/generate_204";
    appendNewKey(proxies, name, std::move(group));
    all.push_back(name);
    groups.push_back(name);
  }
  for (const char* builtIn : {"DIRECT", "REJECT"}) {
    // Plain insertion searches all the keys first, which is affordable for these few entries. The
    // std::string makes the comparison below go by text and not by pointer.
    proxies[builtIn] = Json{{"name", builtIn}, {"type", builtIn == std::string("DIRECT") ? "Direct" : "Reject"}};
    all.push_back(builtIn);
  }
  // GLOBAL offers the 500 group names only, not the single proxies.
  proxies["GLOBAL"] = Json{{"name", "GLOBAL"}, {"type", "Selector"}, {"now", "Group 0"}, {"all", std::move(groups)}};
  all.push_back("GLOBAL");
  return Json{{"proxies", std::move(proxies)}, {"all", std::move(all)}};
}

Json heavyProfileBaseAnswer() {
  Json config{{"mixed-port", 7890},
              {"allow-lan", false},
              {"mode", "rule"},
              {"log-level", "info"},
              {"ipv6", true},
              {"dns",
               {{"enable", true},
                {"enhanced-mode", "fake-ip"},
                {"nameserver", {"https://dns.example/dns-query", "tls://1.1.1.1:853"}}}}};
  // The counts follow the constants, but the digest is fixed text and does not change with them.
  return Json{{"config", std::move(config)},
              {"digest", "heavy-subscription-20000-500-100000"},
              {"match-rules", {"MATCH,Group 0"}},
              {"proxies", kHeavyProxies},
              {"proxy-groups", kHeavyGroups},
              {"rules", kHeavyRules}};
}

QList<CustomProxy> heavyCustomProxies(qint64 firstProxyId) { return manyCustomProxies(kHeavyCustomProxies, firstProxyId); }

QList<ProxyGroup> heavyCustomGroups(qint64 profileId, qint64 firstGroupId) {
  QList<ProxyGroup> groups = manyCustomGroups(profileId, kHeavyCustomGroups, kHeavyCustomProxies, firstGroupId, MemberSpread::runs);
  // Sets the types anew: groups 0, 3, 6 and so on become URL tests, 100 of the 300, and the rest
  // selectors.
  for (int g = 0; g < groups.size(); ++g) groups[g].type = g % 3 ? GroupType::Selector : GroupType::URLTest;
  return groups;
}

QList<Rule> heavyCustomRules(qint64 profileId, qint64 firstRuleId) {
  QList<Rule> out;
  out.reserve(kHeavyRules);
  for (int r = 0; r < kHeavyRules; ++r) {
    Rule rule = Rule::parse(heavyRuleLine(r, heavyGroupName(r % kHeavyCustomGroups)), firstRuleId + r);
    rule.profileId = profileId;
    // Six padded digits make text order equal number order, from a000000 to a099999; unpadded, a10
    // would sort before a2.
    rule.order = QStringLiteral("a%1").arg(r, 6, 10, QChar(u'0'));
    out.append(std::move(rule));
  }
  return out;
}

QList<Rule> heavyGlobalRules(qint64 firstRuleId) {
  // Three targets against four rule kinds give every pairing once in each twelve rules; r = 2 is a
  // keyword rule for Group 0.
  constexpr const char* kTargets[] = {"DIRECT", "REJECT", "Group 0"};
  QList<Rule> out;
  out.reserve(kHeavyGlobalRules);
  for (int r = 0; r < kHeavyGlobalRules; ++r) {
    Rule rule = Rule::parse(heavyRuleLine(r, QString::fromLatin1(kTargets[r % 3])), firstRuleId + r);
    rule.order = QStringLiteral("a%1").arg(r, 6, 10, QChar(u'0'));
    out.append(std::move(rule));
  }
  return out;
}

RestoreData heavyRows() {
  RestoreData rows;
  Profile subscription = Profile::normal(QStringLiteral("Heavy subscription"), QStringLiteral("http://127.0.0.1:9/heavy.yaml"));
  subscription.id = kHeavySubscriptionId;
  Profile custom = Profile::custom(QStringLiteral("Heavy custom"));
  custom.id = kHeavyCustomProfileId;
  rows.profiles = {subscription, custom};
  rows.customProxies = heavyCustomProxies(1);
  rows.proxyGroups = heavyCustomGroups(kHeavyCustomProfileId, 1);
  rows.rules = heavyCustomRules(kHeavyCustomProfileId, 1);
  // Both rule sets go into one list, so the global ids start after the profile's 1 to 100,000, at
  // 100,001.
  rows.rules += heavyGlobalRules(1 + kHeavyRules);
  return rows;
}

void writeHeavyDataFolder(Database& database) {
  const QString file = appPath().getProfilePath(kHeavySubscriptionId);
  // Opening a file for writing does not create its parent folders.
  QDir().mkpath(QFileInfo(file).absolutePath());
  QFile out(file);
  if (out.open(QIODevice::WriteOnly)) out.write(heavySubscriptionYaml());
  // The coroutine takes its inputs as parameters, which live in its own frame; captures would live
  // only as long as the temporary lambda.
  awaitTask([](Database& db, RestoreData rows) -> QCoro::Task<bool> {
    co_await restore(db, std::move(rows));
    co_return true;
  }(database, heavyRows()));
}

}  // namespace ov::bench
