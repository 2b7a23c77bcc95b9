#pragma once
#include "toolkit/focus/focus_node.h"
#include "toolkit/host/host_window.h"
#include "toolkit/text/text_input.h"

namespace tk {

// Connects a host window's input to the toolkit: pointer events (mouse, touch, tablet,
// wheel) go through the gesture binding with the window's view as hit tester; key events go
// to the focus manager; input-method events go to `client` when one is set, else to the
// editable text attached to TextInput.
class InputBridge final {
 public:
  InputBridge(HostWindow& window, FocusManager& focus);
  ~InputBridge();
  TextInputClient* client = nullptr;

 private:
  bool onEvent(QEvent* e);
  TextInputClient* target() const;
  HostWindow& _window;
  FocusManager& _focus;
};

}  // namespace tk
