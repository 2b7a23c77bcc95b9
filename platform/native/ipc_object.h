#pragma once

// The object behind an IpcServer handle: one bound pipe server and the stream sink its events
// go to. Addresses handed out are kept in a live set, so a stale or foreign address from the
// host is refused rather than followed.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/native/pipe_server.h"
#include "platform/native/runtime.h"

namespace ovplat::native {

class IpcServerObject final : public Counted {
public:
  explicit IpcServerObject(std::unique_ptr<PipeServer> server);
  ~IpcServerObject() override;

  // Sends this server's events to `channel`; a previous sink is closed.
  void attachSink(int64_t channel);
  Status send(std::string frame) { return _server->send(std::move(frame)); }
  // Closes the server and ends the event stream.
  void close();

  // The live object at an address the host passed (with the reference it added for the
  // call); null when the address is not one.
  static IpcServerObject* lookup(uint64_t address);
  static bool isLive(const void* address);

private:
  std::unique_ptr<PipeServer> _server;
  std::mutex _mutex;
  std::optional<int64_t> _sink;
};

std::vector<uint8_t> encodePipeEvent(const PipeEvent& event);

}  // namespace ovplat::native
