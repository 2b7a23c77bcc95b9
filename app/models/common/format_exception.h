#pragma once

#include <QString>
#include <stdexcept>

namespace ov {

// A document or service answer that is not of the expected form ("invalid json",
// "Not an icon set"). The message is the short English text the callers match or show.
class FormatException : public std::runtime_error {
 public:
  explicit FormatException(const QString& message)
      : std::runtime_error(message.toStdString()), _message(message) {}
  const QString& message() const noexcept { return _message; }

 private:
  QString _message;
};

}  // namespace ov
