#pragma once

// The operations that need the window system or a script engine (window, tray, hot keys,
// script evaluation) live in the shared library's Qt part; the plain operation table reaches
// them through this hook. Without an installed hook (the proxy core, which links the table
// without Qt) they answer as an unavailable facility.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/native/wire.h"

namespace ovplat::native {

class GuiOperations {
public:
  virtual ~GuiOperations() = default;
  // True for the wire ids this hook answers.
  virtual bool handles(int32_t id) const = 0;
  // A synchronous operation's reply, on the calling thread.
  virtual std::vector<uint8_t> runSync(int32_t id, WireIn& in) = 0;
  // Starts an asynchronous or stream operation; it posts its reply to `channel` itself.
  virtual void startAsync(int32_t id, int64_t channel, std::vector<uint8_t> request) = 0;
  virtual void shutdown() = 0;
};

// Installed once by the shared library before its first dispatch; null otherwise.
void installGuiOperations(GuiOperations* operations);
GuiOperations* guiOperations();

}  // namespace ovplat::native
