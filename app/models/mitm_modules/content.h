#pragma once

// What reading one MITM module yields: its MITM lists, routing rules, rule providers and network
// edits for the core, the resources and inline scripts the module store must keep, what the
// consent check needs, and the lines that were not used. Plain immutable data that crosses
// background workers.

#include <QList>
#include <QString>
#include <optional>

#include "app/common/json.h"
#include "app/common/ordered_map.h"
#include "app/models/mitm.h"

namespace ov {

// An edit of a list the user's configuration already has (a DNS server list, a route list).
struct MitmListEdit {
  bool replace = false;  // throw the base list away
  QList<QString> prepend;
  QList<QString> append;

  QList<QString> values() const { return prepend + append; }
  // prepend, then the base unless replaced, then append; each value once, at its first place.
  QList<QString> applyTo(const QList<QString>& base) const;
  // This edit followed by `next`: applying it equals applying both in turn (duplicates are
  // removed once, by applyTo).
  MitmListEdit then(const MitmListEdit& next) const;

  friend bool operator==(const MitmListEdit&, const MitmListEdit&) = default;
};
size_t qHash(const MitmListEdit& edit, size_t seed = 0);

enum class MitmNetworkKey {
  nameserver,
  defaultNameserver,
  fakeIpFilter,
  nameserverPolicy,
  hosts,
  routeAddress,
  routeExcludeAddress,
  bypassDomain
};

// One change a module makes to the network, as the consent dialog lists it.
struct MitmNetworkChange {
  MitmNetworkKey key = MitmNetworkKey::nameserver;
  std::optional<QString> name;        // the domain or host of a policy or hosts entry
  QList<QString> values;              // empty for list edits
  std::optional<MitmListEdit> edit;   // set for list keys
  friend bool operator==(const MitmNetworkChange&, const MitmNetworkChange&) = default;
};

// A module's DNS, hosts and route edits on top of the user's own settings.
struct MitmNetwork {
  std::optional<MitmListEdit> nameserver;
  std::optional<MitmListEdit> defaultNameserver;
  std::optional<MitmListEdit> fakeIpFilter;
  OrderedMap<QString, QList<QString>> nameserverPolicy;  // domain pattern to DNS servers
  OrderedMap<QString, QList<QString>> hosts;             // name to addresses or names
  QList<QString> routeAddress;                           // CIDR routes the TUN device takes
  std::optional<MitmListEdit> routeExcludeAddress;
  std::optional<MitmListEdit> bypassDomain;

  // The networks of several modules in module order: list edits composed, later map entries
  // replacing earlier ones in place, routes each once.
  static MitmNetwork merge(const QList<MitmNetwork>& networks);
  QList<MitmNetworkChange> changes() const;
  bool isEmpty() const { return changes().isEmpty(); }
  // Edits "nameserver", "default-nameserver", "fake-ip-filter" and "nameserver-policy" of the
  // core's DNS map; hosts and routes are applied elsewhere.
  void applyToDns(Json& dns) const;

  // Map key order does not count (OrderedMap equality).
  friend bool operator==(const MitmNetwork&, const MitmNetwork&) = default;
};
size_t qHash(const MitmNetwork& network, size_t seed = 0);

// The core's form of a DNS server spec, or none when it cannot be used.
std::optional<QString> mitmDnsServer(const QString& spec);
// "system://", or an address with an optional port.
bool isMitmPlainDnsServer(const QString& spec);
// A CIDR route; a bare address gets its full prefix. None for anything else.
std::optional<QString> mitmRoute(const QString& text);

// One line or entry of a module that was not used.
struct MitmModuleSkip {
  QString section;  // as written; empty before the first section
  QString line;
  friend bool operator==(const MitmModuleSkip&, const MitmModuleSkip&) = default;
};

enum class MitmModuleArgumentType { input, select, toggle };

// An argument a module declares and the user can set.
struct MitmModuleArgument {
  QString name;
  QString defaultValue;
  MitmModuleArgumentType type = MitmModuleArgumentType::input;
  std::optional<QString> label;
  bool numeric = false;  // written as a JSON number inside object arguments
};

struct MitmModuleContent {
  std::optional<QString> name;
  std::optional<QString> description;
  std::optional<QString> system;
  QList<QString> hostnameInsert;  // hosts to decrypt, put in front of the user's
  QList<QString> hostnameAppend;  // hosts to decrypt, after the user's
  QList<QString> urlRewrite;
  QList<QString> headerRewrite;
  QList<QString> bodyRewrite;
  QList<QString> mapLocal;
  QList<QString> requestBodyMock;
  QList<QString> clientSourceAddress;
  QList<QString> skipVerifyHostname;
  QList<QString> script;
  QList<QString> scriptDeclarations;  // raw script lines before substitution; their count is the script count
  QList<QString> rules;
  OrderedMap<QString, Json> ruleProviders;  // name to the core's provider map
  OrderedSet<QString> exits;                // policy names of rules that are not built in
  MitmNetwork network;
  OrderedSet<QString> resourceUrls;               // http(s) resources the store must download
  OrderedMap<QString, QString> inlineScripts;     // "inline:" reference to script text
  QList<MitmModuleSkip> skipped;
  bool h2 = false;

  // The nine lists; the hostname list is the inserted hosts, then the appended ones.
  MitmRules mitm() const;
  // The nine lists concatenated in list order.
  QList<QString> lines() const;
  // Nothing usable and nothing skipped. Rule providers, exits, declarations and h2 do not count.
  bool isEmpty() const;
  // The module edits the network, skips certificate checks or sets client source addresses.
  bool asksConsent() const;
};

}  // namespace ov
