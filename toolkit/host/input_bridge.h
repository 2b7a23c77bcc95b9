#pragma once
#include "toolkit/focus/focus_node.h"
#include "toolkit/host/host_window.h"

class QInputMethodEvent;

namespace tk {

// The editable text that has focus receives input-method events through this.
class TextInputClient {
 public:
  virtual ~TextInputClient() = default;
  virtual void inputMethodEvent(const QInputMethodEvent& e) = 0;
};

// Connects a host window's input to the toolkit: pointer events (mouse, touch, tablet,
// wheel) go through the gesture binding with the window's view as hit tester; key events go
// to the focus manager; input-method events go to `client` when one is set.
class InputBridge final {
 public:
  InputBridge(HostWindow& window, FocusManager& focus);
  ~InputBridge();
  TextInputClient* client = nullptr;

 private:
  bool onEvent(QEvent* e);
  HostWindow& _window;
  FocusManager& _focus;
};

}  // namespace tk
