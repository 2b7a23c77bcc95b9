/*
 * Repeats an asynchronous poll under a generation number. startPolling opens a generation, runPoll
 * awaits the hook and then arms the single timer through schedulePoll, and the timer runs the next
 * poll. Stopping raises the number, so work begun earlier fails isCurrentPoll.
 */
#include "app/common/polling/poll_loop.h"

#include "app/common/async.h"
#include "app/common/print.h"

namespace ov {

PollLoop::PollLoop(Hooks hooks) : _hooks(std::move(hooks)) {}

PollLoop::~PollLoop() {
  *_alive = false;
  // A poll still suspended holds its own copy of the flag cleared above and so learns that the
  // loop is gone.
  _timer.cancel();
}

Clock& PollLoop::clock() const { return _hooks.clock ? *_hooks.clock : appClock(); }

bool PollLoop::canPoll() const { return _resumed && _active && (!_hooks.ownerAllows || _hooks.ownerAllows()); }

bool PollLoop::isCurrentPoll(int generation) const { return canPoll() && _polling && generation == _generation; }

void PollLoop::startPolling() {
  if (!canPoll() || _polling) return;
  _polling = true;
  // Start gives 1, stop 2 and the next start 3, so a poll that still carries 1 cannot pass for the
  // new one.
  const int g = ++_generation;
  if (_hooks.firstPollAtOnce)
    runPoll(g);
  else
    schedulePoll(g);
}

void PollLoop::stopPolling() {
  _polling = false;
  ++_generation;
  _timer.cancel();
  _timer = TimerHandle();
}

void PollLoop::restartPolling() {
  stopPolling();
  startPolling();
}

void PollLoop::syncPolling() {
  if (canPoll())
    startPolling();
  else
    stopPolling();
}

void PollLoop::setResumed(bool resumed) {
  if (resumed == _resumed) return;
  const bool could = canPoll();
  _resumed = resumed;
  syncPolling();
  // Runs after the sync, and only if resuming was what made polling possible; an inactive page
  // gets no call.
  if (!could && canPoll() && _hooks.onResumedToPoll) _hooks.onResumedToPoll();
}

bool PollLoop::setActive(bool active) {
  if (active == _active) return false;
  _active = active;
  if (!active) stopPolling();
  return active;
}

void PollLoop::dispose() {
  _resumed = false;
  stopPolling();
}

QCoro::Task<void> PollLoop::runPoll(int generation) {
  // The flag and name are copied into the coroutine because the loop may be destroyed during the
  // await.
  const std::shared_ptr<bool> alive = _alive;
  const QString name = _hooks.name;
  try {
    // Named, not temporaries inside the co_await: GCC 12 destroys such temporaries twice.
    IsCurrent isCurrent = [this, alive, generation] { return *alive && isCurrentPoll(generation); };
    QCoro::Task<void> polling = _hooks.poll(std::move(isCurrent));
    co_await polling;
  } catch (const ContextGone&) {
    co_return;
  } catch (const std::exception& error) {
    commonPrint().log(name + QStringLiteral(" poll error: ") + compactError(error), LogLevel::warning);
  } catch (...) {
    commonPrint().log(name + QStringLiteral(" poll error: ") + compactError(std::current_exception()),
                      LogLevel::warning);
  }
  // A failed poll is followed by another too. `*alive` is tested first, since isCurrentPoll reads
  // members.
  if (*alive && isCurrentPoll(generation)) schedulePoll(generation);
}

void PollLoop::schedulePoll(int generation) {
  _timer.cancel();
  // The loop cancels its one timer when it goes; a fired handle reads as inactive.
  _timer = clock().startTimer(_hooks.interval(), [this, generation] {
    if (isCurrentPoll(generation)) runPoll(generation);
  });
}

}  // namespace ov
