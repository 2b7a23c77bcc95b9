#pragma once

// A configuration's geodata: what it names (rules, sub-rules, DNS policies, the fallback filter,
// fake-ip-filter) loaded from the home folder's files and attached where it is matched.

#include "platform/core/lib/config/config.h"
#include "platform/core/lib/geodata/geodata.h"

namespace ovplat::core {

GeoNeeds geoNeeds(const Config& config);
// Loads what `config` names (nothing when it names none) and attaches it to its rules and its
// dns section. Throws ConfigError naming the file and the reason.
void attachGeodata(Config& config);
// A rule read later (the fake-ip filter's rules) given the categories it names, when loaded.
void attachGeodata(Rule& rule, const GeoData& geo);

}  // namespace ovplat::core
