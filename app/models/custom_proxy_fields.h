#pragma once

// The field model of custom proxies as data: per proxy type its account fields, the keys the core
// requires and the options it always offers; the options that depend on other values (transport
// by network, plugin options by plugin, the hysteria2 obfuscation password); the choices of each
// choice field. CustomProxy reads these tables; nothing here switches on a type.

#include <QList>
#include <QString>

#include <bitset>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/common/json.h"
#include "app/enum/proxy_field.h"

namespace ov {

inline constexpr size_t kProxyFieldCount = EnumTraits<ProxyField>::entries.size();
using ProxyFieldSet = std::bitset<kProxyFieldCount>;

inline size_t fieldIndex(ProxyField field) { return size_t(field); }
inline ProxyField fieldAt(size_t index) { return EnumTraits<ProxyField>::entries[index].value; }

struct ProxyTypeSpec {
  std::string_view word;             // the value of "type"; empty for the generic row
  QList<ProxyField> fields;          // account fields, in order
  QList<QString> requiredKeys;       // top-level keys the core needs
  ProxyFieldSet options;             // offered whatever the proxy's other values are
  QList<std::pair<ProxyField, Json>> defaults;  // filled in by a change to this type
};

// The row of a type word; any word the model does not name (and "direct") gets the generic row:
// no account fields, no required keys, and tfo, mptcp, interfaceName, routingMark, ipVersion.
const ProxyTypeSpec& proxyTypeSpec(std::string_view type);

// The 28 type words the editor offers, in its order.
const QList<QString>& proxyTypeWords();

// What makes a field offered beyond its type's row.
enum class OfferCondition {
  network,       // the value at "network" is `arg` and is one of the type's network choices
  wsUpgrade,     // network "ws" in use and "ws-opts"."v2ray-http-upgrade" is true
  pluginReads,   // type "ss" and the plugin at "plugin" reads the last key of the field's path
  valuePresent,  // type `type` and a value is present at the top-level key `arg`
};

struct DynamicOffer {
  ProxyField field;
  OfferCondition condition;
  std::string_view type;  // required type word; empty for any
  std::string_view arg;
};

const std::vector<DynamicOffer>& dynamicOffers();

// The keys of "plugin-opts" that a plugin reads; empty for a plugin the model does not know.
const QList<QString>& pluginReadKeys(const QString& plugin);

// The choices of a field for a type word, in order; empty when the field is free for that type.
const QList<QString>& fieldChoices(ProxyField field, std::string_view type);

// The field's key path as UTF-8 keys, outermost first.
const std::vector<std::string>& fieldPathUtf8(ProxyField field);

// Fields whose values are credentials: every secret-kind field and the uuid.
bool isCredentialField(ProxyField field);

// The account fields that identify an account: username, password, uuid, psk, key, privateKey,
// authStr.
bool isAccountKey(ProxyField field);

}  // namespace ov
