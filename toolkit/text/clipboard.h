#pragma once
#include <QString>

namespace tk {

// Where copy, cut and paste go; the app's window uses the system clipboard, tests a fake.
// setText answers whether the clipboard took the text; a refused write leaves the caller's
// content as it was.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual QString text() const = 0;
  virtual bool setText(const QString& text) = 0;
};

class SystemClipboard final : public Clipboard {
 public:
  QString text() const override;
  bool setText(const QString& text) override;
};

class MemoryClipboard final : public Clipboard {
 public:
  QString text() const override { return _text; }
  bool setText(const QString& text) override {
    _text = text;
    return true;
  }

 private:
  QString _text;
};

}  // namespace tk
