#pragma once

// The loop behind every view that asks the core again and again while, and only while, someone
// can see it: the view is mounted, the app is in the foreground and its page is the active one
// with animations on. The next poll is armed one interval after the previous one ends; a stop
// or restart raises the generation, so a poll still waiting for the core finds it is no longer
// current, applies nothing and arms no timer. Runs on the UI loop only.

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

#include "app/common/clock.h"

namespace ov {

class PollLoop final {
 public:
  // Answers whether the poll that was handed it still counts.
  using IsCurrent = std::function<bool()>;
  using Poll = std::function<QCoro::Task<void>(IsCurrent isCurrent)>;

  struct Hooks {
    Poll poll;
    // The pause between the end of one poll and the start of the next; read at every arming.
    std::function<std::chrono::milliseconds()> interval = [] { return std::chrono::milliseconds(1000); };
    // Mounted, plus any narrower condition of the owner.
    std::function<bool()> ownerAllows = [] { return true; };
    // The owner's name in the " poll error: " log line.
    QString name;
    // Ticking loops wait one interval before their first poll.
    bool firstPollAtOnce = true;
    // Called when a return to the foreground turns canPoll on (a ticker refreshes at once).
    std::function<void()> onResumedToPoll;
    Clock* clock = nullptr;  // none: the app clock
  };

  explicit PollLoop(Hooks hooks);
  ~PollLoop();
  PollLoop(const PollLoop&) = delete;
  PollLoop& operator=(const PollLoop&) = delete;

  bool canPoll() const;
  bool polling() const { return _polling; }
  int generation() const { return _generation; }
  bool resumed() const { return _resumed; }
  bool active() const { return _active; }
  bool hasPendingTimer() const { return _timer.isActive(); }

  void startPolling();
  void stopPolling();
  // Stop, then start again when allowed.
  void restartPolling();
  // Start when canPoll holds, else stop.
  void syncPolling();

  // The lifecycle state at set-up; syncs nothing (the owner syncs after its first frame).
  void initResumed(bool resumed) { _resumed = resumed; }
  // The app's lifecycle: a change syncs polling.
  void setResumed(bool resumed);
  // The page's activity with animations; true when it turned on (the owner syncs after the next
  // frame), a turn off stops at once.
  bool setActive(bool active);
  // The owner goes: resumed off, stopped for good.
  void dispose();

  bool isCurrentPoll(int generation) const;

 private:
  QCoro::Task<void> runPoll(int generation);
  void schedulePoll(int generation);
  Clock& clock() const;

  Hooks _hooks;
  TimerHandle _timer;
  bool _resumed = false;
  bool _active = true;
  bool _polling = false;
  int _generation = 0;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace ov
