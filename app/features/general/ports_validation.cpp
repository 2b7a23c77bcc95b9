#include "app/features/general/ports_validation.h"

namespace ov {

namespace {

constexpr int portIndexOf(PortField field) { return static_cast<int>(field); }

std::optional<qint64> portValueOfText(const QString& text) {
  bool ok = false;
  const qint64 v = text.trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return v;
}

qint64& portSlotOf(PatchClashConfig& patch, PortField field) {
  switch (field) {
    case PortField::mixed: return patch.mixedPort;
    case PortField::http: return patch.port;
    case PortField::socks: return patch.socksPort;
    case PortField::redir: return patch.redirPort;
    case PortField::tproxy: return patch.tproxyPort;
  }
  return patch.mixedPort;
}

}  // namespace

const std::array<PortFieldInfo, kPortFieldCount>& portFields() {
  static const std::array<PortFieldInfo, kPortFieldCount> fields{{
      {PortField::mixed, &AppLocalizations::mixedPort, false, 7890},
      {PortField::http, &AppLocalizations::port, true, 0},
      {PortField::socks, &AppLocalizations::socksPort, true, 0},
      {PortField::redir, &AppLocalizations::redirPort, true, 0},
      {PortField::tproxy, &AppLocalizations::tproxyPort, true, 0},
  }};
  return fields;
}

const PortFieldInfo& portFieldInfo(PortField field) { return portFields()[portIndexOf(field)]; }

std::optional<QString> validatePort(PortField field, const PortTexts& texts, const AppLocalizations& t) {
  const PortFieldInfo& info = portFieldInfo(field);
  const QString name = (t.*info.label)();
  const QString text = texts[portIndexOf(field)].trimmed();
  if (text.isEmpty()) return t.emptyTip(name);
  const std::optional<qint64> value = portValueOfText(text);
  if (!value) return t.numberTip(name);
  if (*value == 0 && info.optional) return std::nullopt;
  if (*value < kMinPort || *value > kMaxPort) return t.portTip(name);
  for (const PortFieldInfo& other : portFields()) {
    if (other.field == field) continue;
    if (portValueOfText(texts[portIndexOf(other.field)]) == value) return t.portConflictTip();
  }
  return std::nullopt;
}

std::vector<std::pair<PortField, QString>> portIssues(const PortTexts& texts, const AppLocalizations& t) {
  std::vector<std::pair<PortField, QString>> out;
  for (const PortFieldInfo& info : portFields())
    if (std::optional<QString> m = validatePort(info.field, texts, t)) out.emplace_back(info.field, *m);
  return out;
}

PortTexts portTextsOf(const PatchClashConfig& patch) {
  PortTexts out;
  PatchClashConfig copy = patch;
  for (const PortFieldInfo& info : portFields()) out[portIndexOf(info.field)] = QString::number(portSlotOf(copy, info.field));
  return out;
}

PatchClashConfig withPorts(PatchClashConfig patch, const PortTexts& texts) {
  for (const PortFieldInfo& info : portFields())
    if (std::optional<qint64> v = portValueOfText(texts[portIndexOf(info.field)])) portSlotOf(patch, info.field) = *v;
  return patch;
}

PatchClashConfig withDefaultPorts(PatchClashConfig patch) {
  for (const PortFieldInfo& info : portFields()) portSlotOf(patch, info.field) = info.defaultValue;
  return patch;
}

}  // namespace ov
