#include "app/models/protected_password.h"

#include <QByteArray>
#include <QStringDecoder>
#include <array>

#include "app/common/data_protection.h"
#include "app/common/record.h"

namespace ov {

namespace {

// The mask with which older versions scrambled the WebDAV password. It unscrambles stored
// documents only; nothing is scrambled with it any more.
constexpr std::array<unsigned char, 16> kV1Mask{0x52, 0x04, 0xf9, 0x5f, 0x78, 0x7a, 0x2d, 0xe5,
                                                0x0c, 0xd2, 0x18, 0x1b, 0xdd, 0x1d, 0x98, 0x1d};

std::optional<QString> optionalText(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string())
    throw JsonReadError(QString::fromLatin1(key),
                        QStringLiteral("expected a text, got ") + jsonTypeName(*it));
  return fromUtf8(it->get<std::string>());
}

std::optional<QByteArray> base64Url(const QString& text) {
  const auto decoded = QByteArray::fromBase64Encoding(
      text.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return decoded.decoded;
}

StoredPassword fromSealed(const QString& sealed) {
  if (sealed.isEmpty()) return {};
  if (auto plain = openText(sealed)) return {*plain, {}};
  return {{}, sealed};
}

}  // namespace

std::optional<QString> unscrambleV1Password(const QString& text) {
  const QStringList parts = text.split(u'.');
  if (parts.size() != 3 || parts[0] != QLatin1StringView("v1")) return std::nullopt;
  const auto nonce = base64Url(parts[1]);
  const auto body = base64Url(parts[2]);
  if (!nonce || nonce->size() != 16 || !body || body->isEmpty()) return std::nullopt;
  QByteArray plain(body->size(), '\0');
  for (qsizetype i = 0; i < body->size(); ++i)
    plain[i] = char(uchar(body->at(i)) ^ uchar(nonce->at(i % 16)) ^ kV1Mask[size_t(i % 16)]);
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  QString out = decoder(plain);
  if (decoder.hasError()) return std::nullopt;
  return out;
}

StoredPassword readStoredPassword(const Json& object, bool allowScrambled) {
  const auto sealed = optionalText(object, "protectedPassword");
  const auto older = optionalText(object, "password");
  if (sealed) return fromSealed(*sealed);
  if (!older || older->isEmpty()) return {};
  if (allowScrambled) {
    if (auto plain = unscrambleV1Password(*older)) return {*plain, {}};
  }
  return {*older, {}};
}

StoredPassword readStoredSecret(const Json& object, const char* sealedKey, const char* olderKey) {
  if (const auto sealed = optionalText(object, sealedKey)) return fromSealed(*sealed);
  return {optionalText(object, olderKey).value_or(QString()), {}};
}

QString storedPasswordText(const QString& password, const QString& locked) {
  if (!password.isEmpty()) return sealText(password);
  return locked;
}

bool hasOlderPassword(const Json& object) {
  if (!object.is_object()) return false;
  const auto sealed = object.find("protectedPassword");
  if (sealed != object.end() && !sealed->is_null()) return false;
  const auto it = object.find("password");
  return it != object.end() && it->is_string() && !it->get_ref<const std::string&>().empty();
}

}  // namespace ov
