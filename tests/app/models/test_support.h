#pragma once

// Helpers of the model tests: readable QString output and a capture of the warning log.

#include <QList>
#include <QString>
#include <ostream>

#include "app/common/print.h"

// gtest prints texts as UTF-8 rather than as arrays of code units.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace ov::test {

class WarningCapture final {
 public:
  WarningCapture() {
    commonPrint().attach([this](const CommonPrint::Entry& e) {
      if (e.level == LogLevel::warning) _lines.append(e.payload);
    });
  }
  ~WarningCapture() { commonPrint().detach(); }
  WarningCapture(const WarningCapture&) = delete;
  WarningCapture& operator=(const WarningCapture&) = delete;

  const QList<QString>& lines() const { return _lines; }

 private:
  QList<QString> _lines;
};

// The part of a salvage warning before the first failure's text.
inline QString salvagePrefix(const QString& kind, const QString& paths) {
  return QStringLiteral("[APP] Discarded damaged ") + kind + QStringLiteral(" values ") + paths +
         QStringLiteral(": ");
}

}  // namespace ov::test
