#pragma once

// The figures of the dashboard's cards, in English whatever the interface language.

#include <QString>

namespace ov {

// Up to 99,999 with grouping ("12,345"); above, the short compact form ("100K").
QString dashboardCount(qint64 n);
// A byte amount with at most one decimal and its unit: "1.5 KB", "0 B", "1023 B"; at most TB.
QString dashboardTraffic(double bytes);

}  // namespace ov
