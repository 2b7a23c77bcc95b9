#include "app/features/on_demand/ssid_edits.h"

namespace ov {

std::optional<QString> ssidIssue(const QString& text, const QList<QString>& list, const std::optional<QString>& editing,
                                 const AppLocalizations& t) {
  const QString ssid = QStringLiteral("SSID");
  if (text.isEmpty()) return t.emptyTip(ssid).trimmed();
  if (list.contains(text) && text != editing) return t.existsTip(ssid).trimmed();
  return std::nullopt;
}

QList<QString> withSsidSaved(const QList<QString>& list, const std::optional<QString>& editing, const QString& text) {
  if (text == editing) return list;
  QList<QString> out;
  for (const QString& s : list)
    if (s != editing && s != text && !out.contains(s)) out.append(s);
  out.append(text);
  return out;
}

QList<QString> withoutSsids(const QList<QString>& list, const QSet<QString>& selected) {
  QList<QString> out;
  for (const QString& s : list)
    if (!selected.contains(s)) out.append(s);
  return out;
}

QSet<QString> ssidsAfterSelectAll(const QList<QString>& list, const QSet<QString>& selected) {
  const QSet<QString> all(list.begin(), list.end());
  return selected.contains(all) ? QSet<QString>{} : all;
}

SsidPermissionStep ssidPermissionStepOf(WifiSsidPermission state) {
  switch (state) {
    case WifiSsidPermission::granted: return SsidPermissionStep::nothing;
    case WifiSsidPermission::permanentlyDenied: return SsidPermissionStep::offerSettings;
    case WifiSsidPermission::denied: return SsidPermissionStep::askSystem;
  }
  return SsidPermissionStep::nothing;
}

bool ssidPermissionOffersSettingsAfter(const std::optional<WifiSsidPermission>& answer) {
  return answer && *answer != WifiSsidPermission::granted;
}

}  // namespace ov
