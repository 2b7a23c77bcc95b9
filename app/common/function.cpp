/*
 * Delays or drops calls per key using clock timers, and runs callbacks after a drawn frame.
 * Debouncer replaces a key's pending call and restarts its wait, while Throttler refuses calls as
 * long as the key has a window. Their timer callbacks capture `this`, which is why the destructors
 * cancel the timers still held. The maps have no lock, so each instance belongs to one thread;
 * only the frame source pointer is atomic.
 */
#include "app/common/function.h"

#include "app/common/print.h"

#include <atomic>

namespace ov {

QString FunctionKey::toString() const {
    const QString tag = QStringLiteral("FunctionTag.") + enumName(_tag);
    if (const auto* text = std::get_if<QString>(&_value))
        return QStringLiteral("(%1, %2)").arg(tag, *text);
    if (const auto* owner = std::get_if<const void*>(&_value))
        return QStringLiteral("(%1, 0x%2)").arg(tag, QString::number(reinterpret_cast<quintptr>(*owner), 16));
    return tag;
}

size_t FunctionKey::hash() const {
    size_t valueHash = 0;
    // Text and owner values use different seeds, and a key with a tag alone keeps 0. Equal keys
    // must hash equally, so only what operator== compares may go in.
    if (const auto* text = std::get_if<QString>(&_value)) valueHash = ::qHash(*text, size_t(1));
    else if (const auto* owner = std::get_if<const void*>(&_value)) valueHash = ::qHash(reinterpret_cast<quintptr>(*owner), size_t(2));
    return qHashMulti(0, static_cast<int>(_tag), valueHash);
}

namespace detail {

void reportScheduledFailure(const FunctionKey& key, const std::exception_ptr& error) {
    commonPrint().log(QStringLiteral("Scheduled task %1 failed: %2, %3").arg(key.toString(), compactError(error), errorTrace(error)),
                      LogLevel::warning);
}

}  // namespace detail

// ---- Debouncer ----

Debouncer::~Debouncer() {
    for (TimerHandle& timer : _timers) timer.cancel();
}

void Debouncer::schedule(const FunctionKey& key, std::function<void()> call, std::chrono::milliseconds duration) {
    // Dropping the old timer restarts the wait: calls at 0, 200 and 500 ms with a 600 ms delay run
    // once, at about 1100 ms.
    if (auto it = _timers.find(key); it != _timers.end()) {
        it->cancel();
        _timers.erase(it);
    }
    _calls.insert(key, std::move(call));
    _timers.insert(key, clock().startTimer(duration, [this, key]() {
        // Both entries go before the call runs, so the call can schedule the same key again
        // without its new entries being removed afterwards.
        _timers.remove(key);
        std::function<void()> pending = _calls.take(key);
        if (pending) pending();
    }));
}

void Debouncer::cancel(const FunctionKey& key) {
    if (auto it = _timers.find(key); it != _timers.end()) {
        it->cancel();
        _timers.erase(it);
    }
    _calls.remove(key);
}

// ---- Throttler ----

Throttler::~Throttler() {
    for (Window& window : _windows) window.timer.cancel();
}

bool Throttler::accept(const FunctionKey& key, std::function<void()> call, std::chrono::milliseconds duration,
                       bool fire) {
    if (_windows.contains(key)) return true;
    const quint64 serial = ++_nextSerial;
    TimerHandle timer;
    if (fire) {
        // Runs before the window opens: a call it makes for the key is accepted and runs too.
        call();
        timer = clock().startTimer(duration, [this, key, serial]() { close(key, serial); });
    } else {
        // The key stays in its window while the call runs, so a call it makes is dropped.
        timer = clock().startTimer(duration, [this, key, serial, call = std::move(call)]() {
            call();
            close(key, serial);
        });
    }
    // A window that a re-entrant call opened gives way to this one; its timer, left running so
    // that an accepted trailing call still runs, no longer closes the key.
    _windows.insert(key, Window{timer, serial});
    return false;
}

void Throttler::close(const FunctionKey& key, quint64 serial) {
    // If an outer call has serial 1 and a nested one serial 2, the outer window replaces the
    // nested one. The nested timer then asks to close 2, finds 1 and leaves the window alone.
    if (auto it = _windows.find(key); it != _windows.end() && it->serial == serial) _windows.erase(it);
}

void Throttler::cancel(const FunctionKey& key) {
    if (auto it = _windows.find(key); it != _windows.end()) {
        // Copied out first, because erasing destroys the window that holds the handle.
        TimerHandle timer = it->timer;
        _windows.erase(it);
        timer.cancel();
    }
}

Debouncer& debouncer() {
    static Debouncer instance;
    return instance;
}

Throttler& throttler() {
    static Throttler instance;
    return instance;
}

// ---- frames ----

namespace {
std::atomic<FrameSource*> installedFrameSource{nullptr};
}

// Acquire here pairs with the release in setFrameSource, so a thread that sees the pointer also
// sees the writes made before it was installed.
FrameSource* frameSource() { return installedFrameSource.load(std::memory_order_acquire); }

FrameSource* setFrameSource(FrameSource* source) { return installedFrameSource.exchange(source, std::memory_order_acq_rel); }

void runAfterFrame(std::function<void()> callback) {
    // Read once, so the test and the calls below use the same source even if another is installed
    // meanwhile.
    FrameSource* source = frameSource();
    if (source && source->framesEnabled()) {
        source->addPostFrameCallback(std::move(callback));
        source->requestFrame();
        return;
    }
    appClock().startTimer(std::chrono::milliseconds(0), std::move(callback));
}

}  // namespace ov
