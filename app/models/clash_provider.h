#pragma once

// A rule provider (rule set) kept in the app: its source file lies in the providers' "rules"
// folder; the core reads it, or its compiled ".mrs" form for domain and IP sets.

#include <QString>
#include <optional>

#include "app/common/json.h"
#include "app/common/record.h"
#include "app/enum/core_config.h"
#include "app/enum/provider.h"
#include "app/models/file_info.h"

namespace ov {

struct ClashProvider {
  qint64 id = 0;
  QString label;  // the name rules and profiles refer to
  QString url;    // empty for a local provider
  RuleProviderBehavior behavior = RuleProviderBehavior::classical;
  RuleProviderFormat format = RuleProviderFormat::yaml;
  std::optional<qint64> order;  // place in the user's list

  OV_RECORD(ClashProvider, field("id", &ClashProvider::id), field("label", &ClashProvider::label),
            field("url", &ClashProvider::url), field("behavior", &ClashProvider::behavior),
            field("format", &ClashProvider::format), field("order", &ClashProvider::order))

  // A new provider: fresh id, classical rules in YAML, no order.
  static ClashProvider create(const QString& label, const std::optional<QString>& url = std::nullopt);

  bool isRemote() const { return !url.isEmpty(); }
  // Domain and IP sets that are not already in the binary format are compiled by the core.
  bool isCompiled() const {
    return format != RuleProviderFormat::mrs && behavior != RuleProviderBehavior::classical;
  }
  // MD5 of "<id>@<url>" in lower-case hex: a new url names a new file.
  QString fileName() const;
  // The source file, its compiled form, and the one the core reads.
  QString path() const;
  QString compiledPath() const { return path() + QStringLiteral(".mrs"); }
  QString corePath() const { return isCompiled() ? compiledPath() : path(); }
  // The rule-provider entry of the core's configuration for the file at `path`.
  Json definition(const QString& path) const;
  // Size and modification time of the source file; nothing while it does not exist.
  std::optional<FileInfo> fileInfo() const { return getFileInfo(path()); }
  QString updatingKey() const { return QStringLiteral("rule_provider_") + QString::number(id); }
};

}  // namespace ov
