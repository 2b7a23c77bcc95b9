#pragma once

// The building blocks of the configuration schema's constant tree: shared leaf nodes, the
// named value sets, and short constructors that keep the tree's tables readable.

#include <QList>
#include <QString>

#include <initializer_list>
#include <utility>
#include <vector>

#include "app/common/editor/yaml_schema.h"

namespace ov::detail {

using SchemaField = std::pair<QString, YamlSchemaPtr>;
using SchemaFields = std::vector<SchemaField>;
using SchemaVariant = std::pair<QString, SchemaFields>;

struct SchemaLeaves {
  YamlSchemaPtr text;  // free text, no values
  YamlSchemaPtr flag;  // "true" | "false"
  YamlSchemaPtr resolver;
  YamlSchemaPtr ntpServer;
  YamlSchemaPtr delayTestUrl;
  YamlSchemaPtr ipVersions;
  YamlSchemaPtr clientAuthTypes;
  YamlSchemaPtr bbrProfiles;
  YamlSchemaPtr clientFingerprints;
  YamlSchemaPtr quicCongestionControllers;
  YamlSchemaPtr tunCongestionControllers;
  YamlSchemaPtr versions13;
  YamlSchemaPtr versions12;
  YamlSchemaPtr placements;
  YamlSchemaPtr httpMaskModes;
  YamlSchemaPtr tlsVersions;
  YamlSchemaPtr openVpnCiphers;
};
const SchemaLeaves& schemaLeaves();

YamlSchemaPtr oneOf(QList<QString> values);
YamlSchemaPtr styled(YamlScalar style);
YamlSchemaPtr list(YamlSchemaPtr item);
YamlSchemaPtr mapOf(YamlSchemaPtr item);
YamlSchemaPtr node(const SchemaFields& fields, std::initializer_list<SchemaVariant> variants = {});
// `head`'s keys, then `tail`'s: a node's own keys in front of a set it shares with another.
SchemaFields joined(std::initializer_list<SchemaField> head, const SchemaFields& tail);
SchemaFields joined(const SchemaFields& head, std::initializer_list<SchemaField> tail);

// The options of a TUN device, alike in the `tun` section and in a `tun` listener.
SchemaFields tunFields();

struct ListenerProxySchema {
  YamlSchemaPtr listener;  // an item of `listeners`
  YamlSchemaPtr proxy;     // an item of `proxies` and of a provider's `payload`
};
// Built once; the nodes are shared by every caller.
const ListenerProxySchema& listenerProxySchema();

}  // namespace ov::detail
