#pragma once

// The shape of a Clash configuration as the editor's completion and the YAML repair read it:
// immutable nodes that say whether a value is a map, a list or a scalar, which keys a map holds
// (also per `type` value), which values a scalar usually takes, and where a scalar's
// suggestions come from.

#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include "app/common/ordered_map.h"

namespace ov {

enum class YamlKind { scalar, map, list };

// Where a scalar's suggestions come from.
enum class YamlScalar { plain, rule, rulePayload, policy, outbound, proxyProvider, ruleProvider, subRule };

class YamlSchema;
using YamlSchemaPtr = std::shared_ptr<const YamlSchema>;
using YamlFields = OrderedMap<QString, YamlSchemaPtr>;

class YamlSchema final {
 public:
  YamlKind kind = YamlKind::scalar;
  YamlFields fields;                          // the keys a map holds, in suggestion order
  OrderedMap<QString, YamlFields> variants;   // further keys by the map's `type` value
  YamlSchemaPtr item;                         // a list's items; a map's values under free keys
  QList<QString> values;                      // a scalar's usual values, in suggestion order
  YamlScalar scalar = YamlScalar::plain;

  // The detail beside a key suggestion: "{…}", "[…]", or up to three values joined by " | "
  // (followed by " | …" when there are more).
  QString hint() const;
  // The keys of a map whose `type` is `type`: its fields, then that variant's; for none or an
  // unknown type every variant's, a key keeping its first place and the last variant's schema.
  YamlFields fieldsFor(const std::optional<QString>& type) const;
  // The schema `fieldsFor(type)` holds for `key`, found without merging; null when none.
  const YamlSchemaPtr* field(const QString& key, const std::optional<QString>& type) const;

  static YamlSchemaPtr scalarNode(QList<QString> values = {}, YamlScalar style = YamlScalar::plain);
  static YamlSchemaPtr listOf(YamlSchemaPtr item);
  static YamlSchemaPtr mapNode(YamlFields fields, OrderedMap<QString, YamlFields> variants = {},
                               YamlSchemaPtr item = nullptr);
};

// The part of the schema an editor shows, with the section key it stands under in a whole
// configuration.
enum class EditorSchema { config, dns, ntp, sniffer, proxyGroup, rules, shareLinks, provider };

const YamlSchema& schemaOf(EditorSchema editor);
std::optional<QString> sectionKeyOf(EditorSchema editor);

// The root of a whole configuration.
const YamlSchemaPtr& configSchema();

}  // namespace ov
