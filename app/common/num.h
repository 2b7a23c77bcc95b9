#pragma once

#include <QSize>
#include <QString>

#include "app/enum/proxies_view.h"

namespace ov {

// The display form of a byte count: a number of at most one decimal and its unit.
struct TrafficShow {
  QString value;
  QString unit;  // "B", "KB", "MB", "GB" or "TB"
  bool operator==(const TrafficShow&) const = default;
};

// The number in the short compact form of the default locale at first use ("1.2K" in English).
QString compact(qint64 value);

// A byte count divided by 1024 while it is at least 1024, at most into terabytes.
TrafficShow traffic(double bytes);

// The number rounded to the nearest tenth (ties away from zero), without trailing zeros:
// 2 → "2", 1.26 → "1.3", 10.04 → "10".
QString fixed(double value);

// ---- layout numbers -------------------------------------------------------------------------------

// Profile cards per row: ⌊(width + spacing) ÷ (cardWidth + spacing)⌋, 1 to 3.
int getProfilesColumns(double width, double cardWidth, double spacing);

// Proxy cards per row: the larger of ⌈width ÷ 250⌉ and 2, one more when tight, one less when loose.
int getProxiesColumns(ProxiesLayout layout, double width);

// A caption button of the custom title bar, in logical pixels.
inline QSize getCaptionButtonSize() { return QSize(46, 32); }

}  // namespace ov
