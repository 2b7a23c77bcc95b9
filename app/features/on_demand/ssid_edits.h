#pragma once

// The on-demand page's decisions: the check of a typed SSID, the list after an add, an edit, a
// move or a delete, the selection after select all, and the steps of a permission request.
// SSIDs are identified by their text exactly as typed: blanks and letter case count.

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

#include "app/l10n/l10n.h"
#include "app/orvane_api/records.h"

namespace ov {

inline constexpr int kSsidMaxLength = 32;

// Empty, then already in the list and not the SSID being edited (none: adding).
std::optional<QString> ssidIssue(const QString& text, const QList<QString>& list, const std::optional<QString>& editing,
                                 const AppLocalizations& t);

// The list without repeats and without `editing`, then `text` last; the list unchanged when
// `text` is what is being edited.
QList<QString> withSsidSaved(const QList<QString>& list, const std::optional<QString>& editing, const QString& text);
QList<QString> withoutSsids(const QList<QString>& list, const QSet<QString>& selected);
// Everything selected already: nothing; else every SSID of the list.
QSet<QString> ssidsAfterSelectAll(const QList<QString>& list, const QSet<QString>& selected);

// What pressing the authorise button does first, from the permission read then.
enum class SsidPermissionStep { nothing, askSystem, offerSettings };
SsidPermissionStep ssidPermissionStepOf(WifiSsidPermission state);
// After the system answered (none: no answer, a request was already open).
bool ssidPermissionOffersSettingsAfter(const std::optional<WifiSsidPermission>& answer);

}  // namespace ov
