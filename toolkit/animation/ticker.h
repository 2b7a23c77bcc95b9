#pragma once
#include "toolkit/foundation/future.h"
#include "toolkit/foundation/time.h"

#include <QString>
#include <functional>
#include <memory>

namespace tk {

using TickerCallback = std::function<void(Duration elapsed)>;

// The future of one run of a ticker: `then` runs when the ticker stops normally,
// `whenCompleteOrCancel` in either case (with true when it completed).
class TickerFuture {
 public:
  void then(std::function<void()> fn) const {
    _settled.then([fn = std::move(fn)](const bool& completed) {
      if (completed) fn();
    });
  }
  void whenCompleteOrCancel(std::function<void(bool completed)> fn) const {
    _settled.then([fn = std::move(fn)](const bool& c) { fn(c); });
  }
  bool isSettled() const { return _settled.isCompleted(); }
  bool completed() const { return _settled.isCompleted() && _settled.value(); }
  static TickerFuture complete();

 private:
  friend class Ticker;
  Future<bool> _settled;
};

// Calls its callback once per frame while active, with the time since the first frame after
// start(): every start begins again at zero. A muted ticker keeps time but skips callbacks.
class Ticker final {
 public:
  explicit Ticker(TickerCallback onTick, QString debugLabel = {});
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;
  ~Ticker();

  TickerFuture start();
  // A canceled stop settles the future as cancelled; otherwise as completed.
  void stop(bool canceled = false);
  bool isActive() const { return _active; }
  bool isTicking() const;
  bool muted() const { return _muted; }
  void setMuted(bool muted);
  // Takes over another ticker's run (start time and future); the other stops without settling.
  void absorbTicker(Ticker& original);
  const QString& debugLabel() const { return _label; }
  // Called from the destructor; lets a provider forget the tickers it vended.
  std::function<void(Ticker*)> onDestroyed;

 private:
  void tick(Duration timeStamp);
  void scheduleTick();
  void unscheduleTick();
  bool shouldScheduleTick() const { return _active && !_muted && _frameId == 0; }

  TickerCallback _onTick;
  QString _label;
  std::unique_ptr<Completer<bool>> _completer;
  TickerFuture _future;
  Duration _startTime{-1};
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  int _frameId = 0;
  bool _active = false;
  bool _muted = false;
};

// Vends tickers; implemented by states (muted by the ambient ticker mode) and by tests.
class TickerProvider {
 public:
  virtual ~TickerProvider() = default;
  virtual std::unique_ptr<Ticker> createTicker(TickerCallback onTick) = 0;
};

// A provider of plain tickers, for code outside the widget tree and for tests.
class PlainTickerProvider final : public TickerProvider {
 public:
  std::unique_ptr<Ticker> createTicker(TickerCallback onTick) override {
    return std::make_unique<Ticker>(std::move(onTick));
  }
  static PlainTickerProvider& shared();
};

}  // namespace tk
