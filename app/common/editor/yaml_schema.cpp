/*
 * Answers what a schema node allows: the hint beside a key and the fields of a map for a given
 * type; it also builds the nodes. fieldsFor and field follow the same precedence in two ways, by
 * merging and by searching, so a change to one needs the same change in the other.
 */
#include "app/common/editor/yaml_schema.h"

#include <QStringList>

namespace ov {

using namespace Qt::StringLiterals;

QString YamlSchema::hint() const {
  switch (kind) {
    case YamlKind::map: return u"{…}"_s;
    case YamlKind::list: return u"[…]"_s;
    case YamlKind::scalar: break;
  }
  // Four values a, b, c, d give "a | b | c | …"; exactly three are shown without the mark, and no
  // values give an empty hint.
  if (values.size() > 3) return QStringList(values.mid(0, 3)).join(u" | "_s) + u" | …"_s;
  return QStringList(values).join(u" | "_s);
}

YamlFields YamlSchema::fieldsFor(const std::optional<QString>& type) const {
  if (variants.isEmpty()) return fields;
  YamlFields out = fields;
  if (type) {
    // A known type adds its own variant alone; an unknown one, such as a half-typed name, falls
    // through to the merge below, just like no type.
    if (const YamlFields* chosen = variants.find(*type)) {
      for (const auto& [key, schema] : *chosen) out.insert(key, schema);
      return out;
    }
  }
  // OrderedMap::insert keeps a key's first place and takes the later value.
  for (const auto& [name, extra] : variants) {
    for (const auto& [key, schema] : extra) out.insert(key, schema);
  }
  return out;
}

const YamlSchemaPtr* YamlSchema::field(const QString& key, const std::optional<QString>& type) const {
  if (type) {
    if (const YamlFields* chosen = variants.find(*type)) {
      const YamlSchemaPtr* in = chosen->find(key);
      return in ? in : fields.find(key);
    }
  }
  // As the merge of every variant: the last variant that has the key wins.
  for (auto it = variants.end(); it != variants.begin();) {
    --it;
    if (const YamlSchemaPtr* in = it->second.find(key)) return in;
  }
  return fields.find(key);
}

YamlSchemaPtr YamlSchema::scalarNode(QList<QString> values, YamlScalar style) {
  // Filled while still mutable, then returned as a pointer to const, so holders of the node cannot
  // change it.
  auto node = std::make_shared<YamlSchema>();
  node->values = std::move(values);
  node->scalar = style;
  return node;
}

YamlSchemaPtr YamlSchema::listOf(YamlSchemaPtr item) {
  auto node = std::make_shared<YamlSchema>();
  node->kind = YamlKind::list;
  node->item = std::move(item);
  return node;
}

YamlSchemaPtr YamlSchema::mapNode(YamlFields fields, OrderedMap<QString, YamlFields> variants, YamlSchemaPtr item) {
  auto node = std::make_shared<YamlSchema>();
  node->kind = YamlKind::map;
  node->fields = std::move(fields);
  node->variants = std::move(variants);
  node->item = std::move(item);
  return node;
}

}  // namespace ov
