#pragma once
#include <QString>

namespace tk {

// Where copy, cut and paste go; the app's window uses the system clipboard, tests a fake.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual QString text() const = 0;
  virtual void setText(const QString& text) = 0;
};

class SystemClipboard final : public Clipboard {
 public:
  QString text() const override;
  void setText(const QString& text) override;
};

class MemoryClipboard final : public Clipboard {
 public:
  QString text() const override { return _text; }
  void setText(const QString& text) override { _text = text; }

 private:
  QString _text;
};

}  // namespace tk
