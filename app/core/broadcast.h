#pragma once

// A broadcast stream on the UI loop: every value published goes, on a later turn of the clock's
// loop and in publishing order, to each listener subscribed when it was published. Nothing is
// kept for late listeners. Closing ends it for every listener.

#include <QHash>

#include <functional>
#include <memory>

#include "app/common/clock.h"

namespace ov {

template <typename T>
class Broadcast final {
 public:
  using OnValue = std::function<void(const T&)>;
  using OnDone = std::function<void()>;

 private:
  struct State;

 public:
  class Subscription {
   public:
    Subscription() = default;
    // Stops delivery, also of values already published; idempotent.
    void cancel() {
      if (auto s = _state.lock()) s->listeners.remove(_id);
      _state.reset();
    }

   private:
    friend class Broadcast;
    Subscription(std::weak_ptr<typename Broadcast::State> state, quint64 id) : _state(std::move(state)), _id(id) {}
    std::weak_ptr<typename Broadcast::State> _state;
    quint64 _id = 0;
  };

  explicit Broadcast(Clock& clock) : _clock(clock), _state(std::make_shared<State>()) {}

  Subscription listen(OnValue onValue, OnDone onDone = {}) {
    const quint64 id = ++_state->nextId;
    _state->listeners.insert(id, Listener{std::move(onValue), std::move(onDone)});
    if (_state->closed) deliverDone(id);
    return Subscription(_state, id);
  }

  void publish(const T& value) {
    if (_state->closed) return;
    const auto ids = _state->listeners.keys();
    if (ids.isEmpty()) return;
    std::weak_ptr<State> weak = _state;
    _clock.post([weak, ids, value] {
      for (quint64 id : ids) {
        auto s = weak.lock();
        if (!s) return;
        const auto it = s->listeners.constFind(id);
        if (it == s->listeners.cend()) continue;
        OnValue callback = it->onValue;  // a copy: the callback may cancel itself
        callback(value);
      }
    });
  }

  void close() {
    if (_state->closed) return;
    _state->closed = true;
    for (quint64 id : _state->listeners.keys()) deliverDone(id);
  }
  bool isClosed() const { return _state->closed; }

 private:
  struct Listener {
    OnValue onValue;
    OnDone onDone;
  };
  struct State {
    QHash<quint64, Listener> listeners;
    quint64 nextId = 0;
    bool closed = false;
  };

  // After the values already on their way.
  void deliverDone(quint64 id) {
    std::weak_ptr<State> weak = _state;
    _clock.post([weak, id] {
      auto s = weak.lock();
      if (!s) return;
      const auto it = s->listeners.constFind(id);
      if (it == s->listeners.cend()) return;
      OnDone done = it->onDone;
      s->listeners.remove(id);
      if (done) done();
    });
  }

  Clock& _clock;
  std::shared_ptr<State> _state;
};

}  // namespace ov
