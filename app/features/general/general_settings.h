#pragma once

// The general page's decisions: the delay test timeouts it offers, the external controller and
// proxy authentication switches with the credentials they draw, the account's normal form, the
// find-process switch, the connection section's footer, and the hosts map as the map editor
// edits it.

#include <QList>
#include <QString>

#include <optional>

#include "app/common/input_entries.h"
#include "app/common/ordered_map.h"
#include "app/l10n/l10n.h"
#include "app/models/network_props.h"
#include "app/models/patch_clash_config.h"

namespace ov {

// Milliseconds, in the order offered.
const QList<qint64>& delayTestTimeoutOptions();
// "8000 ms".
QString delayTestTimeoutText(qint64 milliseconds);

// Controller opened or closed in one change: opened without a secret it gets a fresh
// 16-character one, closed it forgets its secret.
PatchClashConfig withExternalController(const PatchClashConfig& patch, bool open);

// Switched on without a user name, a 4-character user name and an 8-character password are drawn
// together; switching never drops credentials that are there.
AuthenticationProps withAuthenticationEnabled(const AuthenticationProps& authentication, bool enable);
// Trimmed first, then every ":" removed: the core takes "user:password", so a colon ends the name.
std::optional<QString> normalizedAccount(const QString& text);

// The switch shows "always" as on; off stores "strict".
bool alwaysFindsProcess(const PatchClashConfig& patch);
PatchClashConfig withAlwaysFindProcess(const PatchClashConfig& patch, bool always);

// The "Connection" section's footer: with auto close connections off the core still closes
// every connection on a proxy change.
QString connectionFooter(const AppLocalizations& messages);

// The hosts map as the editor's pairs, in order, and back.
QList<InputPair> hostPairsOf(const OrderedMap<QString, QString>& hosts);
OrderedMap<QString, QString> hostsOfPairs(const QList<InputPair>& pairs);

}  // namespace ov
