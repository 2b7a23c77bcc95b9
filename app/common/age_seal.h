#pragma once

#include <QByteArray>
#include <QString>

namespace ov {

// `plain` encrypted again for the identity of `secretKey` ("AGE-SECRET-KEY-1…"), as the
// armoured age text the profiles are stored in. Throws std::runtime_error on a malformed key
// or a failing cipher; its message never holds the key.
QByteArray sealArmoredForIdentity(const QByteArray& plain, const QString& secretKey);

}  // namespace ov
