#pragma once

// Readable gtest output for Qt texts and the app's records.

#include <QString>
#include <QStringList>
#include <ostream>

#include "app/common/record.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
  *os << '[';
  for (qsizetype i = 0; i < l.size(); ++i) *os << (i ? ", \"" : "\"") << l[i].toStdString() << '"';
  *os << ']';
}
QT_END_NAMESPACE

namespace ov {
template <class R>
  requires Record<R>
void PrintTo(const R& r, std::ostream* os) {
  *os << textOf(r).toStdString();
}
}  // namespace ov
