#pragma once

// A stream of items from the native library. It listens from its creation: items, an error
// or the end that arrive before anyone subscribes are kept and delivered, in order, to the
// one subscriber. An error ends the stream. Ending or cancelling closes its channel, so
// later messages are dropped.

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace ov {

template<typename T>
class BridgeStream {
public:
    using OnItem = std::function<void(const T&)>;
    using OnError = std::function<void(std::exception_ptr)>;
    using OnDone = std::function<void()>;

private:
    struct State;

public:
    class Subscription {
    public:
        Subscription() = default;
        // Stops delivery and closes the channel; idempotent.
        void cancel() {
            if (auto s = _state.lock()) s->end();
        }

    private:
        friend class BridgeStream;
        explicit Subscription(std::weak_ptr<typename BridgeStream::State> state) : _state(std::move(state)) {}
        std::weak_ptr<typename BridgeStream::State> _state;
    };

    BridgeStream() : _state(std::make_shared<State>()) {}

    // The one subscriber; what was buffered is delivered at once.
    Subscription listen(OnItem onItem, OnError onError = {}, OnDone onDone = {}) {
        State& s = *_state;
        s.onItem = std::move(onItem);
        s.onError = std::move(onError);
        s.onDone = std::move(onDone);
        s.listening = true;
        while (!s.buffered.empty() && s.listening) {
            T item = std::move(s.buffered.front());
            s.buffered.pop_front();
            s.onItem(item);
        }
        if (s.listening && s.finished) s.deliverEnd();
        return Subscription(_state);
    }

    // Producer side (the call handler).
    void add(T item) { _state->add(std::move(item)); }
    void fail(std::exception_ptr error) { _state->finish(std::move(error)); }
    void close() { _state->finish(nullptr); }
    // Called once when the stream ends or is cancelled.
    void setOnEnd(std::function<void()> onEnd) { _state->onEnd = std::move(onEnd); }
    bool isEnded() const { return _state->ended; }

private:
    struct State {
        std::deque<T> buffered;
        bool listening = false;
        bool finished = false;  // an error or the close arrived
        bool ended = false;     // the channel is closed
        std::exception_ptr error;
        OnItem onItem;
        OnError onError;
        OnDone onDone;
        std::function<void()> onEnd;

        void add(T item) {
            if (finished || ended) return;
            if (listening)
                onItem(item);
            else
                buffered.push_back(std::move(item));
        }
        void finish(std::exception_ptr e) {
            if (finished || ended) return;
            finished = true;
            error = std::move(e);
            if (listening) deliverEnd();
            else closeChannel();
        }
        void deliverEnd() {
            auto err = error;
            auto onErr = onError;
            auto done = onDone;
            end();
            if (err && onErr) onErr(err);
            if (done) done();
        }
        void end() {
            listening = false;
            onItem = {};
            onError = {};
            onDone = {};
            closeChannel();
        }
        void closeChannel() {
            if (ended) return;
            ended = true;
            if (auto f = std::move(onEnd)) f();
        }
    };

    std::shared_ptr<State> _state;
};

}  // namespace ov
