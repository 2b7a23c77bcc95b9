/*
 * Turns the answers of several public IP-information services into an IpInfo. The JSON readers go
 * through textAt, which throws unless the key holds a text, so a record is built only once both
 * texts are in hand. The trace reader splits its text into lines, gathers the pairs in a hash and
 * then takes the two it needs. No reader checks that the texts look like an address or a country;
 * an empty text passes.
 */
#include "app/models/common/ip_info.h"

#include <QHash>

#include "app/models/common/format_exception.h"

namespace ov {

namespace {

const QString kInvalidJson = QStringLiteral("invalid json");

QString textAt(const Json& object, const char* key) {
  if (!object.is_object()) throw FormatException(kInvalidJson);
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) throw FormatException(kInvalidJson);
  return fromUtf8(it->get_ref<const std::string&>());
}

IpInfo read(const Json& json, const char* countryKey) {
  return IpInfo{textAt(json, "ip"), textAt(json, countryKey)};
}

}  // namespace

// These services put both texts at the top level and differ only in the name of the country key.
IpInfo IpInfo::fromIdentMeJson(const Json& json) { return read(json, "cc"); }
IpInfo IpInfo::fromCountryIsJson(const Json& json) { return read(json, "country"); }
IpInfo IpInfo::fromIpInfoIoJson(const Json& json) { return read(json, "country"); }
IpInfo IpInfo::fromGeoJsJson(const Json& json) { return read(json, "country_code"); }
IpInfo IpInfo::fromIpWhoIsJson(const Json& json) { return read(json, "country_code"); }
IpInfo IpInfo::fromIpSbJson(const Json& json) { return read(json, "country_code"); }

IpInfo IpInfo::fromIpQueryJson(const Json& json) {
  // Reading "ip" first also establishes that json is an object before "location" is looked up in
  // it.
  const QString ip = textAt(json, "ip");
  const auto location = json.find("location");
  if (location == json.end() || !location->is_object()) throw FormatException(kInvalidJson);
  return IpInfo{ip, textAt(*location, "country_code")};
}

IpInfo IpInfo::fromCloudflareTrace(const QString& text) {
  QHash<QString, QString> values;
  qsizetype start = 0;
  const qsizetype n = text.size();
  // When the text ends in a line break, start equals n for one last empty line, which adds
  // nothing.
  while (start <= n) {
    qsizetype end = start;
    while (end < n && text[end] != u'\n' && text[end] != u'\r') ++end;
    const QStringView line = QStringView(text).mid(start, end - start);
    const qsizetype eq = line.indexOf(u'=');
    // Only the first "=" splits, so a value may hold more of them. A line without one (-1) or with
    // nothing before it (0) is skipped, and a repeated key keeps its last value. With
    // "loc=DE\r\n", eq is 3 and the next line starts at 8.
    if (eq > 0) values.insert(line.left(eq).toString(), line.mid(eq + 1).toString());
    if (end >= n) break;
    // "\r\n" is one break; a lone "\r" or "\n" is one too.
    start = (text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n') ? end + 2 : end + 1;
  }
  const auto ip = values.constFind(QStringLiteral("ip"));
  const auto loc = values.constFind(QStringLiteral("loc"));
  if (ip == values.cend() || loc == values.cend()) throw FormatException(QStringLiteral("invalid trace"));
  return IpInfo{*ip, *loc};
}

}  // namespace ov
