#pragma once

// What the intranet IP card's Copy puts on the clipboard.

#include <QString>

#include <optional>

namespace ov {

// The address, with ":" and the mixed port while LAN access is on; none without an address
// (absent while a lookup runs, empty without a network).
std::optional<QString> intranetCopyText(const std::optional<QString>& address, bool allowLan, qint64 mixedPort);

}  // namespace ov
