#pragma once

// Passwords in the settings document: plain only in memory, sealed by the installed data
// protection (app/common/data_protection.h) under "protectedPassword" in JSON.
//
// A sealed value that this account or machine cannot open (a backup restored elsewhere) is not
// dropped: it is kept as it was stored (`locked`) and written back unchanged until the user
// enters a new password, so saving never turns it into an empty password.

#include <QString>
#include <optional>

#include "app/common/json.h"

namespace ov {

struct StoredPassword {
  QString password;  // plain; empty when there is none or it could not be opened
  QString locked;    // the stored sealed text that did not open; empty otherwise

  bool needsReentry() const { return password.isEmpty() && !locked.isEmpty(); }
};

// Reads the password of an object: "protectedPassword" when present (a text or null), else the
// older plain "password" (a text or null). Throws JsonReadError when either is present with
// another type. With `allowScrambled`, an older "password" of the form "v1.<nonce>.<bytes>" is
// unscrambled once (it must then be stored again at once); one that does not unscramble is kept
// as the literal text it is.
StoredPassword readStoredPassword(const Json& object, bool allowScrambled);

// Reads a secret stored like the passwords under other keys: the sealed text under `sealedKey`
// when present (a text or null), else the older plain text under `olderKey` (a text or null).
// Throws JsonReadError when the value read has another type.
StoredPassword readStoredSecret(const Json& object, const char* sealedKey, const char* olderKey);

// The text to store under "protectedPassword": the empty text for no password, the sealed
// password, or the locked text unchanged when the password could not be opened and no new one
// was entered. Throws DataProtectionError when a password cannot be sealed.
QString storedPasswordText(const QString& password, const QString& locked);

// Whether the object still carries a password in an older form ("password" without
// "protectedPassword"), which the settings must store again, sealed.
bool hasOlderPassword(const Json& object);

// The older scrambled form of a WebDAV password, read only: none when the text is not of that
// form or does not unscramble (nonce not 16 bytes, bad base64url, bad UTF-8, empty result).
std::optional<QString> unscrambleV1Password(const QString& text);

}  // namespace ov
