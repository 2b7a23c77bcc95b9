#include "app/models/changelog.h"

namespace ov {

namespace {

// A key that must hold a text: missing and null fail like a wrong type.
void requireText(const Json& json, const char* key) {
  if (!json.is_object()) throwWrongType("an object", json);
  const auto it = json.find(key);
  if (it == json.end() || it->is_null())
    throw JsonReadError(QString::fromLatin1(key), QStringLiteral("missing required text"));
  if (!it->is_string()) {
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
  for (const auto& group : groups)
    if (group.type != ChangelogType::unknown && !group.entries.isEmpty()) out.append(group);
  return out;
}

}  // namespace ov
