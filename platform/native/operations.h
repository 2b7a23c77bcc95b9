#pragma once

// The operation table: each wire id with its mode and what answers it. Dispatch decodes the
// request, runs the operation (on the caller's thread for sync, on a worker otherwise) and
// produces reply messages. Operations this library does not build answer as an unavailable
// facility: their error text where they declare one, false or absent where their result
// reports failure, a panic otherwise.

#include <cstdint>
#include <string>
#include <vector>

namespace ovplat::native {

enum class Mode { sync, async, stream };

struct OperationInfo {
  int32_t id;
  const char* name;
  Mode mode;
};

// The operation of a wire id; null for an unused or unknown id.
const OperationInfo* findOperation(int32_t id);

// Runs a synchronous operation; the reply message.
std::vector<uint8_t> dispatchSync(int32_t id, const uint8_t* request, size_t length);
// Runs an asynchronous or stream operation; replies are posted to `channel`.
void dispatchAsync(int32_t id, int64_t channel, std::vector<uint8_t> request);

// Retain and release of an IpcServer handle's object; addresses not handed out are ignored.
void retainIpcServer(const void* object);
void releaseIpcServer(const void* object);

// Stops the shared watchers and worker threads.
void shutdownOperations();

}  // namespace ovplat::native
