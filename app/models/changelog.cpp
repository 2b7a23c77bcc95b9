/*
 * Cuts a JSON block out of a release body, decodes it into records and hands back its first
 * version. Entries and versions check their required texts before their fields are read. A
 * decoding failure does not leave parseReleaseChangelog: it becomes a warning and an empty result.
 */
#include "app/models/changelog.h"

#include "app/common/print.h"

namespace ov {

namespace {

// A key that must hold a text: missing and null fail like a wrong type.
void requireText(const Json& json, const char* key) {
  if (!json.is_object()) throwWrongType("an object", json);
  const auto it = json.find(key);
  if (it == json.end() || it->is_null())
    throw JsonReadError(QString::fromLatin1(key), QStringLiteral("missing required text"));
  if (!it->is_string()) {
    // Thrown and caught on the spot because throwWrongType is not told the key; under() adds it.
    try {
      throwWrongType("a text", *it);
    } catch (const JsonReadError& e) {
      throw e.under(QString::fromLatin1(key));
    }
  }
}

}  // namespace

ChangelogEntry ChangelogEntry::fromJson(const Json& json) {
  requireText(json, "id");
  return readRecordFields<ChangelogEntry>(json);
}

ChangelogVersion ChangelogVersion::fromJson(const Json& json) {
  requireText(json, "version");
  requireText(json, "tag");
  return readRecordFields<ChangelogVersion>(json);
}

QList<ChangelogGroup> ChangelogVersion::visibleGroups() const {
  QList<ChangelogGroup> out;
  // A kind the app does not know was read as unknown, so its group is left out here but stays in
  // `groups`.
  for (const auto& group : groups)
    if (group.type != ChangelogType::unknown && !group.entries.isEmpty()) out.append(group);
  return out;
}

std::optional<ChangelogVersion> parseReleaseChangelog(const std::optional<QString>& body) {
  static const QString kOpen = QStringLiteral("<!-- harbex:changelog:json");
  if (!body) return std::nullopt;
  const qsizetype open = body->indexOf(kOpen);
  if (open < 0) return std::nullopt;
  const qsizetype start = open + kOpen.size();
  // Searching from `start` keeps an earlier "-->" in the notes from being taken for the end.
  const qsizetype close = body->indexOf(QStringLiteral("-->"), start);
  if (close < 0) return std::nullopt;
  Changelog changelog;
  try {
    const Json json = Json::parse(toUtf8(body->mid(start, close - start)));
    // A bare list or number is valid JSON too, so the shape is tested inside the try and logged
    // like a parse error.
    if (!json.is_object()) throwWrongType("an object", json);
    changelog = fromJson<Changelog>(json);
  } catch (const std::exception& error) {
    commonPrint().log(QStringLiteral("changelog decode failed ") + compactError(error), LogLevel::warning);
    return std::nullopt;
  }
  if (changelog.schemaVersion != 2) {
    commonPrint().log(QStringLiteral("changelog schema %1 is not supported").arg(changelog.schemaVersion),
                      LogLevel::warning);
    return std::nullopt;
  }
  if (changelog.versions.isEmpty()) return std::nullopt;
  return changelog.versions.first();
}

}  // namespace ov
