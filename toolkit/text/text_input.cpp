/*
 * Remembers the one client that receives input-method events and calls onClientChanged only when
 * that pointer changes, so attaching the current client again is silent.
 */
#include "toolkit/text/text_input.h"

namespace tk {

TextInput& TextInput::instance() {
  static TextInput t;
  return t;
}

void TextInput::attach(TextInputClient* client) {
  if (client == _client) return;
  _client = client;
  if (onClientChanged) onClientChanged();
}

void TextInput::detach(TextInputClient* client) {
  if (client != _client) return;
  _client = nullptr;
  if (onClientChanged) onClientChanged();
}

}  // namespace tk
