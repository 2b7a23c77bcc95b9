#include "helper/service/shutdown_signal.h"

namespace ovhelper {

std::pair<ShutdownSignal::Sender, ShutdownSignal::Receiver> ShutdownSignal::create() {
  auto state = std::make_shared<State>();
  Sender sender;
  sender._state = state;
  Receiver receiver;
  receiver._state = std::move(state);
  return {std::move(sender), std::move(receiver)};
}

void ShutdownSignal::Sender::send() const {
  auto state = _state.lock();
  if (!state) return;
  {
    std::lock_guard lock(state->mutex);
    state->fired = true;
    ++state->version;
  }
  state->changed.notify_all();
}

bool ShutdownSignal::Receiver::fired() const {
  std::lock_guard lock(_state->mutex);
  return _state->fired;
}

void ShutdownSignal::Receiver::wait() const {
  std::unique_lock lock(_state->mutex);
  _state->changed.wait(lock, [this] { return _state->fired; });
}

}  // namespace ovhelper
