#pragma once

// The building blocks of the configuration schema's constant tree: shared leaf nodes, the
// named value sets, and short constructors that keep the tree's tables readable.

#include <QList>
#include <QString>

#include <initializer_list>
#include <utility>

#include "app/features/editor/yaml_schema.h"

namespace ov::detail {

using SchemaField = std::pair<QString, YamlSchemaPtr>;
using SchemaVariant = std::pair<QString, std::initializer_list<SchemaField>>;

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
YamlSchemaPtr node(std::initializer_list<SchemaField> fields, std::initializer_list<SchemaVariant> variants = {});

struct ListenerProxySchema {
  YamlSchemaPtr listener;  // an item of `listeners`
  YamlSchemaPtr proxy;     // an item of `proxies` and of a provider's `payload`
};
// Built once; the nodes are shared by every caller.
const ListenerProxySchema& listenerProxySchema();

}  // namespace ov::detail
