#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <functional>

namespace ov::testing {

// Turns the real event loop and fires what is due on the fake `clock` until `done` holds or
// `limitMs` of real time have passed; answers `done()`.
template <class Clock>
bool pumpWithClock(Clock& clock, const std::function<bool()>& done, int limitMs) {
  QDeadlineTimer deadline(limitMs);
  while (!done() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    clock.flush();
  }
  return done();
}

}  // namespace ov::testing
