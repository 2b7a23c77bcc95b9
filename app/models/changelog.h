#pragma once

// The machine-readable changelog that release notes carry: a document of versions, each with
// its changes grouped by kind.

#include <QList>
#include <QString>
#include <optional>

#include "app/common/record.h"

namespace ov {

// The kind of a change; any name the app does not know reads as `unknown`.
enum class ChangelogType { breaking, feat, fix, perf, revert, unknown };

template <>
struct EnumTraits<ChangelogType> {
  static constexpr std::string_view typeName = "ChangelogType";
  static constexpr std::array<EnumEntry<ChangelogType>, 6> entries{{
      {ChangelogType::breaking, "breaking", "breaking"},
      {ChangelogType::feat, "feat", "feat"},
      {ChangelogType::fix, "fix", "fix"},
      {ChangelogType::perf, "perf", "perf"},
      {ChangelogType::revert, "revert", "revert"},
      {ChangelogType::unknown, "unknown", "unknown"},
  }};
  static constexpr ChangelogType fallback = ChangelogType::unknown;
};

struct ChangelogEntry {
  QString id;  // required
  std::optional<QString> scope;
  QString text;

  OV_RECORD(ChangelogEntry, field("id", &ChangelogEntry::id),
            field("scope", &ChangelogEntry::scope), field("text", &ChangelogEntry::text))

  // Fails (JsonReadError) when "id" is missing, null or not a text.
  static ChangelogEntry fromJson(const Json& json);
};

struct ChangelogGroup {
  ChangelogType type = ChangelogType::unknown;
  QList<ChangelogEntry> entries;

  OV_RECORD(ChangelogGroup, field("type", &ChangelogGroup::type),
            field("entries", &ChangelogGroup::entries))
};

struct ChangelogVersion {
  QString version;  // required
  QString tag;      // required
  QString date;     // as written in the document
  bool prerelease = false;
  QList<ChangelogGroup> groups;

  OV_RECORD(ChangelogVersion, field("version", &ChangelogVersion::version),
            field("tag", &ChangelogVersion::tag), field("date", &ChangelogVersion::date),
            field("prerelease", &ChangelogVersion::prerelease),
            field("groups", &ChangelogVersion::groups))

  // Fails when "version" or "tag" is missing, null or not a text.
  static ChangelogVersion fromJson(const Json& json);

  // The groups of a known kind that have at least one entry, in order.
  QList<ChangelogGroup> visibleGroups() const;
};

struct Changelog {
  qint64 schemaVersion = 0;
  QList<ChangelogVersion> versions;

  OV_RECORD(Changelog, field("schemaVersion", &Changelog::schemaVersion),
            field("versions", &Changelog::versions))
};

// The first version of the structured changelog a release body carries between
// "<!-- harbex:changelog:json" and "-->": none without a body, without the markers, for a
// document that does not decode (logged "changelog decode failed ...") or of a schema other
// than 2 (logged "changelog schema N is not supported"), and for an empty list.
std::optional<ChangelogVersion> parseReleaseChangelog(const std::optional<QString>& body);

}  // namespace ov
