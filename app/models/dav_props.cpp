#include "app/models/dav_props.h"

#include "app/models/json_read.h"
#include "app/models/protected_password.h"

namespace ov {

DAVProps DAVProps::fromJson(const Json& json) {
  detail::requireObject(json);
  DAVProps props;
  for (const char* key : {"uri", "user"}) {
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
      throw JsonReadError(QString::fromLatin1(key), QStringLiteral("required"));
  }
  props.uri = detail::readKey<QString>(json, "uri", {});
  props.user = detail::readKey<QString>(json, "user", {});
  const StoredPassword stored = readStoredPassword(json, /*allowScrambled=*/true);
  props.password = stored.password;
  props.lockedPassword = stored.locked;
  props.fileName = detail::readKey<QString>(json, "fileName", props.fileName);
  return props;
}

Json DAVProps::toJson() const {
  Json out = Json::object();
  out["uri"] = toUtf8(uri);
  out["user"] = toUtf8(user);
  out["protectedPassword"] = toUtf8(storedPasswordText(password, lockedPassword));
  out["fileName"] = toUtf8(fileName);
  return out;
}

QString DAVProps::toText() const {
  return QStringLiteral("DAVProps(uri: %1, user: %2, password: ***, fileName: %3)")
      .arg(uri, user, fileName);
}

DAVProps DAVProps::withPassword(const QString& newPassword) const {
  DAVProps out = *this;
  out.password = newPassword;
  out.lockedPassword.clear();
  return out;
}

}  // namespace ov
