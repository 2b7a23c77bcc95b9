#pragma once

// Converts a settings document of local data format 0, which kept the user's scripts, added
// rules and profiles inside it under text identifiers, into format-1 settings and records with
// numeric identifiers, ready for the database. Each script's text goes into its own file and
// each profile's file is copied to its new name.
//
// The identifier map can be seeded with the one an earlier, interrupted run stored beside its
// records: a second run then hands out the same identifiers, so its records replace those of
// the first instead of adding copies.

#include "app/common/json.h"
#include "app/models/state_inputs.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>

namespace ov {

using LegacyIdMap = QMap<QString, qint64>;  // old text identifier to new identifier

struct LegacyConversion {
  MigrationData data;
  LegacyIdMap ids;  // every identifier handed out or reused
};

// The conversion; `configMap` is its own copy. Old identifiers that become file names must be
// plain file-name components: a profile whose old identifier is not has its file copy skipped,
// with a warning. Throws on a value of the wrong kind, a rule without a text id, a file that
// cannot be written, or a profile that cannot be read.
LegacyConversion migrateLegacyConfig(Json configMap, const QString& sourcePath, const QString& targetPath,
                                     LegacyIdMap knownIds = {});

// The conversion in a background worker, with the app's data folder as source and target.
QCoro::Task<LegacyConversion> oldToNowTask(Json configMap, LegacyIdMap knownIds);

}  // namespace ov
