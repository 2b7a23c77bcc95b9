/*
 * Decides the text to copy: an absent and an empty address both give none, so no bare port is ever
 * returned.
 */
#include "app/features/dashboard/intranet_ip.h"

namespace ov {

std::optional<QString> intranetCopyText(const std::optional<QString>& address, bool allowLan, qint64 mixedPort) {
  if (!address || address->isEmpty()) return std::nullopt;
  return allowLan ? QStringLiteral("%1:%2").arg(*address).arg(mixedPort) : *address;
}

}  // namespace ov
