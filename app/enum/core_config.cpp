/*
 * Converts core configuration values to their texts and keys, and parses geodata keys back.
 */
#include "app/enum/core_config.h"

#include <stdexcept>

namespace ov {

QString externalControllerText(ExternalControllerStatus status) { return enumWire(status); }

QString geoResourceKey(GeoResource resource) { return enumName(resource).toLower(); }

GeoResource geoResourceFromJson(const QString& text) {
  if (text == u"mmdb") return GeoResource::MMDB;
  if (text == u"asn") return GeoResource::ASN;
  // The hyphenated spellings are accepted on reading only; geoResourceKey gives "geoip".
  if (text == u"geoip" || text == u"geo-ip") return GeoResource::GEOIP;
  if (text == u"geosite" || text == u"geo-site") return GeoResource::GEOSITE;
  throw std::invalid_argument("Invalid geo resource: " + text.toStdString());
}

// Keeps the name's upper case, unlike geoResourceKey.
QString updatingKey(GeoResource resource) {
  return QStringLiteral("geo_resource_") + enumName(resource);
}

}  // namespace ov
