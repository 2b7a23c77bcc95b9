#pragma once

#include <QString>

#include "app/common/record.h"

namespace ov {

// The WebDAV backup settings. The password is plain in memory only and sealed in JSON.
struct DAVProps {
  QString uri;
  QString user;
  QString password;
  QString fileName = QStringLiteral("backup.zip");
  // The stored sealed password when this account or machine could not open it: written back
  // unchanged until a new password is entered (withPassword), so that saving loses nothing.
  QString lockedPassword;

  OV_RECORD(DAVProps, field("uri", &DAVProps::uri), field("user", &DAVProps::user),
            field("password", &DAVProps::password, kSecret), field("fileName", &DAVProps::fileName),
            field("lockedPassword", &DAVProps::lockedPassword, kSecret | kNoJson))

  // "uri" and "user" are required texts. The password comes from "protectedPassword", else from
  // the older "password" (plain, or the older scrambled "v1" form, unscrambled once); a text in
  // the older key must be stored again, sealed, at once.
  static DAVProps fromJson(const Json& json);
  // "uri", "user", "protectedPassword", "fileName"; never a plain "password".
  Json toJson() const;
  // DAVProps(uri: …, user: …, password: ***, fileName: …)
  QString toText() const;

  DAVProps withPassword(const QString& newPassword) const;
  bool passwordNeedsReentry() const { return password.isEmpty() && !lockedPassword.isEmpty(); }
};

}  // namespace ov
