#pragma once
#include <QRectF>
#include "toolkit/text/text_input_type.h"
#include <functional>

class QInputMethodEvent;

namespace tk {

// The editable text that has focus receives input-method events through this.
class TextInputClient {
 public:
  virtual ~TextInputClient() = default;
  virtual void inputMethodEvent(const QInputMethodEvent& e) = 0;
  // Where the caret is, in window coordinates (the input method places its popup there).
  virtual QRectF cursorRect() const { return {}; }
  // What the text is, for the input method's hints and enter key.
  virtual TextInputConfiguration inputConfiguration() const { return {}; }
};

// Which editable text the host's input method talks to: the focused one attaches itself and
// detaches when it loses focus. The host's bridge listens to follow the changes.
class TextInput final {
 public:
  static TextInput& instance();
  void attach(TextInputClient* client);
  // Only the attached client detaches itself; a late detach of an earlier one is ignored.
  void detach(TextInputClient* client);
  TextInputClient* current() const { return _client; }
  std::function<void()> onClientChanged;

 private:
  TextInput() = default;
  TextInputClient* _client = nullptr;
};

}  // namespace tk
