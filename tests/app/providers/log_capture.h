#pragma once

#include <QList>
#include <QString>

#include "app/common/print.h"

namespace ov::testing {

// Collects the app log's lines for the life of the scope.
class LogCapture final {
 public:
  LogCapture() {
    commonPrint().attach([this](const CommonPrint::Entry& entry) { lines.append(entry.payload); });
  }
  ~LogCapture() { commonPrint().detach(); }
  bool contains(const QString& text) const {
    for (const QString& line : lines)
      if (line.contains(text)) return true;
    return false;
  }
  QList<QString> lines;
};

}  // namespace ov::testing
