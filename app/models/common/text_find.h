#pragma once

#include <QStringView>

namespace ov {

// Whether `needle` occurs in `text`, comparing UTF-16 code units exactly. The lists filter
// thousands of records per keystroke and per poll; this scans eight units at a time for the
// needle's first and last unit before comparing the rest, several times faster than
// QStringView::contains on short needles.
bool containsUnits(QStringView text, QStringView needle);

}  // namespace ov
