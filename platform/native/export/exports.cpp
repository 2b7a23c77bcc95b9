// The exported C interface of liborvane_api.so over the operation table.

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/native/gui/gui_operations.h"
#include "platform/native/operations.h"
#include "platform/native/orvane_api.h"
#include "platform/native/rope_ops.h"
#include "platform/native/runtime.h"
#include "platform/native/system_proxy.h"

#define ORVANE_EXPORT extern "C" __attribute__((visibility("default")))

using namespace ovplat::native;

namespace {

OrvaneReply toReply(const std::vector<uint8_t>& message) {
  auto* data = static_cast<uint8_t*>(std::malloc(message.size() ? message.size() : 1));
  if (!data) return {nullptr, 0};
  std::memcpy(data, message.data(), message.size());
  return {data, int32_t(message.size())};
}

// The request as bytes; the buffer is the library's from here on and freed.
std::vector<uint8_t> takeRequest(uint8_t* buffer, int32_t capacity, int32_t length) {
  std::vector<uint8_t> request;
  if (buffer && length > 0 && length <= capacity) request.assign(buffer, buffer + length);
  std::free(buffer);
  return request;
}

void shutdownLibrary() { shutdownOperations(); }

// The window, tray, hot-key and script operations join the table when the library is loaded.
[[maybe_unused]] const bool guiInstalled = (ovplat::native::gui::installQtGuiOperations(), true);

}  // namespace

ORVANE_EXPORT int32_t orvane_api_version(void) { return ORVANE_API_VERSION; }

ORVANE_EXPORT void orvane_api_dispatch(int32_t operation, int64_t channel, uint8_t* buffer, int32_t capacity, int32_t length) {
  dispatchAsync(operation, channel, takeRequest(buffer, capacity, length));
}

ORVANE_EXPORT OrvaneReply orvane_api_dispatch_sync(int32_t operation, uint8_t* buffer, int32_t capacity, int32_t length) {
  // Read in place: a synchronous call copies nothing on its way in.
  const bool valid = buffer && length >= 0 && length <= capacity;
  OrvaneReply reply = toReply(dispatchSync(operation, valid ? buffer : nullptr, valid ? size_t(length) : 0));
  std::free(buffer);
  return reply;
}

ORVANE_EXPORT uint8_t* orvane_api_buffer_alloc(int32_t capacity) {
  return static_cast<uint8_t*>(std::malloc(capacity > 0 ? size_t(capacity) : 1));
}

ORVANE_EXPORT uint8_t* orvane_api_buffer_resize(uint8_t* buffer, int32_t, int32_t newCapacity) {
  return static_cast<uint8_t*>(std::realloc(buffer, newCapacity > 0 ? size_t(newCapacity) : 1));
}

ORVANE_EXPORT void orvane_api_reply_free(uint8_t* data, int32_t) { std::free(data); }

ORVANE_EXPORT void orvane_api_set_post_message(OrvanePostMessage post) { Poster::install(post); }

ORVANE_EXPORT int32_t orvane_api_init_host_table(const OrvaneHostTable* table) {
  if (!table || table->size < sizeof(OrvaneHostTable) || table->version != ORVANE_API_VERSION) return -1;
  return 0;
}

ORVANE_EXPORT OrvaneShutdown orvane_api_shutdown_callback(void) { return &shutdownLibrary; }

ORVANE_EXPORT void orvane_api_ipc_server_retain(const void* object) { retainIpcServer(object); }
ORVANE_EXPORT void orvane_api_ipc_server_release(const void* object) { releaseIpcServer(object); }
ORVANE_EXPORT void orvane_api_rope_bridge_retain(const void* object) { retainRopeBridge(object); }
ORVANE_EXPORT void orvane_api_rope_bridge_release(const void* object) { releaseRopeBridge(object); }
ORVANE_EXPORT void orvane_api_rope_upload_retain(const void* object) { retainRopeUpload(object); }
ORVANE_EXPORT void orvane_api_rope_upload_release(const void* object) { releaseRopeUpload(object); }

// The runner's stale-proxy export: a system proxy that an earlier run left set (its state file
// outlives a crash) is turned off. True when nothing was left or clearing it succeeded.
ORVANE_EXPORT bool harbex_clear_stale_proxy(void) {
  ovplat::ForkExecCommandRunner commands;
  SystemProxy proxy(commands, DesktopPaths::fromEnvironment());
  return !proxy.read() || proxy.stop();
}
