#pragma once

// A heavy user's data for the screen benchmarks, deterministic and made in memory: a subscription
// of 20,000 proxies in 500 groups of 40 with 100,000 rules (its file, and the core's answers about
// it), a field-by-field profile with 300 groups and 100,000 rules over 10,000 custom proxies, and
// 100,000 global added rules; and a data folder holding all of it for a backup and a restore.

#include <QByteArray>
#include <QList>
#include <QString>

#include "app/common/json.h"
#include "app/database/database.h"
#include "app/database/restore.h"
#include "app/models/custom_proxy.h"
#include "app/models/proxy_group.h"
#include "app/models/rule.h"

namespace ov::bench {

inline constexpr int kHeavyProxies = 20'000;
inline constexpr int kHeavyGroups = 500;
inline constexpr int kHeavyRules = 100'000;
inline constexpr int kHeavyCustomGroups = 300;
inline constexpr int kHeavyCustomProxies = 10'000;
inline constexpr int kHeavyGlobalRules = 100'000;

// The stored ids of the data folder's two profiles.
inline constexpr qint64 kHeavySubscriptionId = 1;
inline constexpr qint64 kHeavyCustomProfileId = 2;

// "node <n>" and "Group <g>", as the subscription names them.
QString heavyProxyName(int n);
QString heavyGroupName(int g);

// The subscription's file as its server sends it (about 6 MB of YAML): general keys, the proxies
// one flow map a line (Shadowsocks, VMess and Trojan in turn), the groups (every fifth a URL test)
// and the rules, ending with MATCH.
QByteArray heavySubscriptionYaml();

// The core's answers for that file: "proxy.list" (every proxy and group, GLOBAL last) and
// "profile.base" (the general keys, the digest, the match rules and the counts).
Json heavyProxyListAnswer();
Json heavyProfileBaseAnswer();

// The field-by-field profile: 10,000 custom proxies "node-<n>" from `firstProxyId`, 300 groups
// "Group <g>" of runs of them from `firstGroupId`, 100,000 rules naming the groups (ids from
// `firstRuleId`; ids are given, since under a frozen fake clock the id generator would wait for
// the next millisecond once one millisecond's ids are used up).
QList<CustomProxy> heavyCustomProxies(qint64 firstProxyId);
QList<ProxyGroup> heavyCustomGroups(qint64 profileId, qint64 firstGroupId);
QList<Rule> heavyCustomRules(qint64 profileId, qint64 firstRuleId);
// 100,000 global added rules (no profile), ids from `firstRuleId`.
QList<Rule> heavyGlobalRules(qint64 firstRuleId);

// The rows of the data folder: the subscription (a URL profile) and the custom profile, their
// groups and rules, the custom proxies and the global rules.
RestoreData heavyRows();

// Writes the data folder into the app's current home: the rows through the database given, and
// the subscription's file where its profile keeps it.
void writeHeavyDataFolder(Database& database);

}  // namespace ov::bench
