#include "app/features/general/general_overrides.h"

#include "app/common/string.h"

namespace ov {

QList<GeneralOverrideKey> generalOverrideKeys() {
  QList<GeneralOverrideKey> out;
  for (GeneralOverrideKey key : enumValues<GeneralOverrideKey>()) out.append(key);
  return out;
}

QString generalOverrideLabel(GeneralOverrideKey key, const AppLocalizations& messages) {
  switch (key) {
    case GeneralOverrideKey::testUrl: return messages.testUrl();
    case GeneralOverrideKey::unifiedDelay: return messages.unifiedDelay();
    case GeneralOverrideKey::tcpConcurrent: return messages.tcpConcurrent();
    case GeneralOverrideKey::ipv6: return QStringLiteral("IPv6");
    case GeneralOverrideKey::geodataLoader: return messages.geodataLoader();
  }
  return {};
}

std::optional<QString> generalOverrideDescription(GeneralOverrideKey key, const AppLocalizations& messages) {
  if (key == GeneralOverrideKey::ipv6) return messages.ipv6Desc();
  return std::nullopt;
}

GeneralOverrideRecord generalOverridesOf(const PatchClashConfig& patch) { return {patch.generalOverrideKeys, patch}; }

PatchClashConfig withGeneralOverrides(const PatchClashConfig&, const GeneralOverrideRecord& record) {
  PatchClashConfig out = record.model;
  out.generalOverrideKeys = record.keys;
  return out;
}

std::optional<QString> validateTestUrl(const std::optional<QString>& text, const AppLocalizations& messages) {
  if (isUrl(text.value_or(QString()))) return std::nullopt;
  return messages.urlTip(messages.testUrl());
}

bool geoLowMemory(const PatchClashConfig& patch) { return patch.geodataLoader == GeodataLoader::memconservative; }

PatchClashConfig withGeoLowMemory(const PatchClashConfig& patch, bool on) {
  PatchClashConfig out = patch;
  out.geodataLoader = on ? GeodataLoader::memconservative : GeodataLoader::standard;
  return out;
}

}  // namespace ov
