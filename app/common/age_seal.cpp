/*
 * Parses the secret key into an identity and encrypts to that identity's own recipient key, so the
 * same secret key opens the result again.
 */
#include "app/common/age_seal.h"

#include "platform/age/age_file.h"

namespace ov {

QByteArray sealArmoredForIdentity(const QByteArray& plain, const QString& secretKey) {
  const QByteArray key = secretKey.toUtf8();
  const ovage::Identity identity = ovage::Identity::parse(std::string_view(key.constData(), size_t(key.size())));
  const std::string sealed =
      ovage::encrypt(std::string_view(plain.constData(), size_t(plain.size())), identity.recipientKey(), true);
  return QByteArray(sealed.data(), qsizetype(sealed.size()));
}

}  // namespace ov
