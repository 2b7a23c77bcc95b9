/*
 * Ties a pipe server to one stream channel: its events are encoded and posted to the current sink,
 * and a registry of live objects lets an address from the host be checked before use. liveMutex
 * guards the registry and _mutex the sink; posting happens after _mutex is released.
 */
#include "platform/native/ipc_object.h"

#include <set>

#include "platform/native/wire.h"

namespace ovplat::native {

namespace {
std::mutex liveMutex;
std::set<const void*> live;
}  // namespace

std::vector<uint8_t> encodePipeEvent(const PipeEvent& e) {
  WireOut w;
  w.action(0).u32(uint32_t(e.kind));
  // The boolean tells the reader whether the optional value follows.
  w.boolean(e.peerPid.has_value());
  if (e.peerPid) w.u32(*e.peerPid);
  w.bytes(e.bytes);
  w.boolean(e.message.has_value());
  if (e.message) w.text(*e.message);
  return std::move(w.data());
}

IpcServerObject::IpcServerObject(std::unique_ptr<PipeServer> server) : _server(std::move(server)) {
  std::lock_guard lock(liveMutex);
  live.insert(this);
}

IpcServerObject::~IpcServerObject() {
  {
    // Leaving the registry first keeps lookup from returning an object that is being closed.
    std::lock_guard lock(liveMutex);
    live.erase(this);
  }
  close();
}

void IpcServerObject::attachSink(int64_t channel) {
  std::optional<int64_t> previous;
  {
    std::lock_guard lock(_mutex);
    previous = _sink;
    _sink = channel;
  }
  if (previous) Poster::post(*previous, closeReply());
  _server->setListener([this](const PipeEvent& event) {
    // The sink is read for each event, so a later attachSink redirects a listener already set.
    std::optional<int64_t> sink;
    {
      std::lock_guard lock(_mutex);
      sink = _sink;
    }
    if (sink) Poster::post(*sink, encodePipeEvent(event));
  });
}

void IpcServerObject::close() {
  _server->close();
  std::optional<int64_t> sink;
  {
    std::lock_guard lock(_mutex);
    sink = _sink;
    _sink.reset();
  }
  if (sink) Poster::post(*sink, closeReply());
}

IpcServerObject* IpcServerObject::lookup(uint64_t address) {
  std::lock_guard lock(liveMutex);
  // The pointer is only compared with registry entries here, not followed.
  auto* p = reinterpret_cast<IpcServerObject*>(static_cast<uintptr_t>(address));
  return live.count(p) ? p : nullptr;
}

bool IpcServerObject::isLive(const void* address) {
  std::lock_guard lock(liveMutex);
  return live.count(address) != 0;
}

}  // namespace ovplat::native
