#pragma once

// What the developer page's tools produce: the four sample banners' texts, in level order, and
// the burst of numbered log lines.

#include <QList>
#include <QStringList>

#include "app/l10n/l10n.h"
#include "app/models/common/log.h"

namespace ov {

inline constexpr int kLogBurstSize = 1000;

// "info: …", "success: …", "warning: …", "error: …" with the sample message.
QStringList messageTestTexts(const AppLocalizations& t);

// `count` info lines "[0]…", "[1]…" in order, each number followed by a random text of 20 to 200
// characters, stamped with the present local time.
QList<Log> logBurst(int count = kLogBurstSize);

}  // namespace ov
