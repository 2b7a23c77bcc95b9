#pragma once

// A custom proxy: one outbound the user builds field by field, kept as a free-form definition in
// the core's format with the field model of custom_proxy_fields over it. Every operation returns
// a new proxy; writers replace only the definition.

#include <QList>
#include <QString>

#include <optional>

#include "app/common/json.h"
#include "app/common/ordered_map.h"
#include "app/common/record.h"
#include "app/enum/proxy_field.h"

namespace ov {

struct CustomProxy {
  qint64 id = 0;
  Json definition = Json::object();  // an object; map keys compare case-insensitively on access
  std::optional<QString> order;
  OrderedSet<ProxyField> emptyOptions;  // options added to the form and left empty

  static constexpr std::string_view recordName() { return "CustomProxy"; }
  static constexpr auto recordFields() {
    return fieldList(field("id", &CustomProxy::id), field("definition", &CustomProxy::definition),
                           field("order", &CustomProxy::order),
                           field("emptyOptions", &CustomProxy::emptyOptions));
  }
  // Maps compare by their entries whatever their order, as for every record.
  friend bool operator==(const CustomProxy& a, const CustomProxy& b);
  friend size_t qHash(const CustomProxy& p, size_t seed) { return hashOf(p, seed); }
  static size_t hashOf(const CustomProxy& p, size_t seed);

  // id: the given one, else a new Snowflake id; the definition is copied (an object is expected;
  // anything else gives an empty definition).
  static CustomProxy fromDefinition(const Json& definition, std::optional<qint64> id = std::nullopt);

  // The text form: the JSON form, with the value of every credential field (passwords, keys,
  // uuids, ...) shown as "***".
  QString toText() const;

  // Top-level keys read exactly as spelled.
  QString name() const;
  QString type() const;
  std::optional<QString> server() const;
  std::optional<qint64> port() const;

  // The type's account fields, in order.
  const QList<ProxyField>& fields() const;
  // The members of fields() that are credentials.
  QList<ProxyField> accountKeys() const;
  // Every non-account field the proxy offers now, in ProxyField order.
  QList<ProxyField> options() const;
  // Name, type and, when present, server.
  QList<QString> searchFields() const;
  // The top-level keys the core needs for the type.
  OrderedSet<QString> requiredKeys() const;

  // The value at the field's path; null when absent.
  Json valueOf(ProxyField field) const;
  Json valueAt(const QList<QString>& path) const;
  // The values the field may take for this proxy; empty when it is free.
  const QList<QString>& choicesOf(ProxyField field) const;
  // The last keys of the fields one level below this field's path ("Host" for the header maps).
  static OrderedSet<QString> ownedKeysOf(ProxyField field);
  // A map field's entries as the editor shows them: owned keys left out, lists joined by ", ".
  OrderedMap<QString, QString> stringMapOf(ProxyField field) const;
  // A list value as texts; a non-empty text as a one-element list; otherwise empty.
  QList<QString> stringsOf(const QList<QString>& path) const;

  // Writing null, "" or an empty map removes the key, and parents that become empty with it.
  CustomProxy withValue(const QString& key, const Json& value) const;
  CustomProxy withValueAt(const QList<QString>& path, const Json& value) const;
  // Writes the field and removes the values of options that stop being offered.
  CustomProxy withField(ProxyField field, const Json& value) const;
  // Writes a map field from the editor's string map; untouched entries keep their stored form.
  CustomProxy withEntries(ProxyField field, const OrderedMap<QString, QString>& entries) const;
  // Changes the type, keeping the values that still fit and filling the type's defaults.
  CustomProxy withType(const QString& type) const;
};

}  // namespace ov
