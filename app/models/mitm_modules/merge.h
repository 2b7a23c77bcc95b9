#pragma once

// The enabled modules' contents merged into one contribution to the core's configuration.

#include <QList>
#include <QString>
#include <functional>

#include "app/common/json.h"
#include "app/common/ordered_map.h"
#include "app/models/mitm.h"
#include "app/models/mitm_modules/content.h"

namespace ov {

// What all modules add to the core's configuration.
struct MitmModulesMerge {
  OrderedSet<QString> exitNames;            // exits that module rules name as their target
  MitmRules rules;                          // starts with the configured hostnames
  MitmNetwork network;                      // every module's network edits, in module order
  OrderedMap<QString, Json> ruleProviders;  // name to definition
  QList<QString> ruleLines;
};

// `hostnames`: the user's hosts to decrypt. Lists are concatenated in module order (the
// hostname list: the user's, every module's inserted hosts, then every module's appended ones);
// two inline providers of one name share one payload, each entry once.
MitmModulesMerge mergeMitmModules(const QList<QString>& hostnames, const QList<MitmModuleContent>& contents);

// Each line whose target (the last field, or the one before a final "no-resolve") is one of
// `exits` gets the resolver's answer in its place; other lines stay as they are.
QList<QString> mitmRulesWithExits(const QList<QString>& lines, const OrderedSet<QString>& exits,
                                  const std::function<QString(const QString&)>& resolve);

}  // namespace ov
