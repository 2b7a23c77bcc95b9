#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace ov {

// Key order matters everywhere the app reads or writes JSON.
using Json = nlohmann::ordered_json;

// UTF-8 both ways for JSON texts, keys and values, keeping every code point. Qt's own
// conversions from UTF-8 drop a leading U+FEFF, which in a JSON value is a character like any
// other ("\uFEFFbom" is not "bom"). Bytes that are not UTF-8 become U+FFFD.
inline QString fromUtf8(std::string_view utf8) {
  // Qt drops only a BOM at the very start; any other text converts the same either way.
  if (!utf8.starts_with("\xEF\xBB\xBF"))
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  return decoder(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
}

inline std::string toUtf8(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), size_t(bytes.size()));
}

}  // namespace ov
