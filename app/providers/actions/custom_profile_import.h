#pragma once

// Reading a whole configuration file (YAML) into the plan of a custom-profile import: the
// providers, custom proxies, dialers, groups, rules and overrides to store, every name made
// unique against what exists and every reference rewritten to the final names. Pure; runs on a
// background worker.

#include <QByteArray>

#include "app/providers/actions/import.h"
#include "app/providers/custom_import.h"

namespace ov {

// Throws CustomImportException: `unreadable` for bytes that are no UTF-8 YAML mapping with a
// known section, `ruleType` for a rule of an unknown type, `entry` for a group, provider or
// override section that does not decode. A rule the rule parser refuses fails with its error.
CustomProfileImport readCustomProfileImport(CustomImportInput input, QByteArray bytes);

// The user's message for an import failure: the file is no importable configuration, the rule
// line with what a rule must start with, or the entry with its failure.
QString customImportMessage(const CustomImportException& failure);

}  // namespace ov
