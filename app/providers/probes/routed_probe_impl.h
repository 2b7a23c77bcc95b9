/*
 * Turns marks on keys into probes and decides what to do with each answer. A mark is queued by
 * schedule, taken up by launch on the next turn and measured by run, which shows the answer, parks
 * it in _unsettled for a route check, or invalidates the key and marks it again. verify compares
 * parked and published results with the core's route in one request, and onRoute and onVisible
 * feed both paths. Methods that take `entries` edit a copy of the state; their caller must publish
 * it and schedule any marks left over.
 */
#pragma once

// The routed probe engine's members (included by routed_probe.h).

namespace ov {

// The callbacks hold their own copy of the _alive flag, because a listener or timer may fire after
// the notifier is destroyed and must find that out without touching `this`. The route is read once
// before listening, so _route is set even if no change ever arrives.
template <class K, class V>
typename RoutedProbe<K, V>::State RoutedProbe<K, V>::buildProbe(Ref& ref) {
  auto alive = _alive;
  ref.onDispose([this, alive] {
    if (*alive) cancelTimers();
  });
  _route = ref.read(routeTrackerProvider);
  ref.listen(routeTrackerProvider, [this, alive](const std::optional<RouteState>& previous, const RouteState& next) {
    if (*alive) onRoute(previous, next);
  });
  ref.listen(appVisibleProvider, [this, alive](const std::optional<bool>&, bool shown) {
    if (*alive) onVisible(shown);
  });
  return State{};
}

// Counts the views per key, and the first watched key attaches the route tracker. A key that is
// fresh, or whose answer waits for a route check, is not probed again. Example: a second view on
// the same key raises the count from 1 to 2 and returns early.
template <class K, class V>
void RoutedProbe<K, V>::watch(const K& key) {
  const int count = _watchers.value(key, 0);
  _watchers.insert(key, count + 1);
  if (count > 0) return;
  if (_watchers.size() == 1) tracker().attach();
  if (this->state().entryOf(key).phase != ProbePhase::fresh && !_unsettled.contains(key)) mark(key, false, false);
}

// When the last view leaves, the key loses its failure count, retry timer and unforced mark. A
// forced mark stays, so a refresh already asked for still runs. An unwatch without a matching
// watch is ignored.
template <class K, class V>
void RoutedProbe<K, V>::unwatch(const K& key) {
  const int* count = _watchers.find(key);
  if (!count) return;
  if (*count >= 2) {
    _watchers.insert(key, *count - 1);
    return;
  }
  _watchers.remove(key);
  _failures.remove(key);
  _launchPicks.remove(key);
  bool dropped = _retryTimers.contains(key);
  cancelOf(_retryTimers, key);
  if (const Mark* m = _marks.find(key); m && !m->forced) {
    _marks.remove(key);
    dropped = true;
  }
  if (dropped) {
    // Forgetting is posted rather than done here, so a view that returns before the callback runs
    // keeps the entry; forget checks the watchers again.
    auto alive = _alive;
    appClock().post([this, alive, key] {
      if (*alive) forget(key);
    });
  }
  if (_watchers.isEmpty() && live()) tracker().detach();
}

// Removes an entry stuck in the probing phase once no view, mark, running probe or unsettled
// answer is left that could finish it. Fresh and failed entries stay.
template <class K, class V>
void RoutedProbe<K, V>::forget(const K& key) {
  if (!live() || watched(key) || _marks.contains(key) || _inFlight.contains(key) || _unsettled.contains(key)) return;
  if (this->state().entryOf(key).phase != ProbePhase::probing) return;
  Entries entries = this->state().entries;
  entries.remove(key);
  publish(entries);
}

// Merges with a pending mark: forced, keepValue and supersede survive, while retry and settle are
// cleared. A refresh during the settle therefore launches without waiting for the timer, and a
// pending retry becomes an ordinary probe. A key already in flight is left alone, even on refresh.
template <class K, class V>
void RoutedProbe<K, V>::mark(const K& key, bool forced, bool keepValue) {
  if (_inFlight.contains(key)) return;
  const Mark pending = _marks.value(key);
  _marks.insert(key, Mark{forced || pending.forced, keepValue || pending.keepValue, std::nullopt, false, pending.supersede});
  schedule();
}

template <class K, class V>
void RoutedProbe<K, V>::schedule() {
  if (_launchQueued) return;
  _launchQueued = true;
  auto alive = _alive;
  appClock().post([this, alive] {
    if (*alive) launch();
  });
}

// Sorts the marks into dropped, waiting and launched. When the route is not live or the window is
// hidden it returns with the marks untouched, and onRoute or onVisible schedules them again later.
template <class K, class V>
void RoutedProbe<K, V>::launch() {
  // Cleared before the early return, or schedule would never post another launch.
  _launchQueued = false;
  if (!live() || !_route.live || !visible()) return;
  const RouteState route = _route;
  Entries entries = this->state().entries;
  OrderedMap<K, Mark> waiting;
  QList<std::pair<K, Mark>> launched;
  for (const auto& [key, m] : _marks) {
    // An unforced mark nobody watches any more is dropped here, as is a mark for a running probe
    // it may not supersede.
    if (!m.forced && !watched(key)) continue;
    if (_inFlight.contains(key) && !m.supersede) continue;
    // The cool-down binds only while the pick count equals the one at the key's last launch.
    // Example: launched at picks 3 and marked again after 2 s, the key waits; if a pick raised the
    // count to 4, it launches at once.
    const bool coolingDown = _coolTimers.contains(key) && _launchPicks.value(key, -1) == route.picks;
    if ((m.settle && _settleTimer.isActive()) ||
        (!m.forced && !m.supersede && m.retry != Retry::confirm && coolingDown)) {
      waiting.insert(key, m);
      continue;
    }
    // The new probe replaces whatever was pending for the key, so an older answer or timer cannot
    // act on it later.
    _unsettled.remove(key);
    _toVerify.remove(key);
    cancelOf(_retryTimers, key);
    _launchPicks.insert(key, route.picks);
    // A retry leaves the shown entry as it is, so a failure on screen does not flicker back to
    // probing.
    if (!m.retry) {
      const Entry current = entries.value(key);
      entries.insert(key, Entry{ProbePhase::probing, m.keepValue ? current.value : std::nullopt, std::nullopt});
    }
    launched.append({key, m});
  }
  _marks = waiting;
  if (launched.isEmpty()) return;
  publish(entries);
  // One number serves the whole batch. If a key launched as generation 4 is superseded by 5, the
  // answer of 4 no longer matches _inFlight and run discards it.
  const quint64 generation = ++_generation;
  // All keys are registered before the first run starts, since a probe may answer for another key
  // of the same batch and must be able to take it out of flight. A confirming probe does not
  // restart the cool-down.
  for (const auto& [key, m] : launched) {
    _inFlight.insert(key, generation);
    if (m.retry != Retry::confirm) cool(key);
  }
  for (const auto& [key, m] : launched) [[maybe_unused]] auto task = run(key, route, generation);
}

// Starts the key's cool-down afresh. A mark that launch held back because of it is scheduled when
// the timer ends.
template <class K, class V>
void RoutedProbe<K, V>::cool(const K& key) {
  cancelOf(_coolTimers, key);
  auto alive = _alive;
  _coolTimers.insert(key, appClock().startTimer(kCoolDown, [this, alive, key] {
    if (!*alive) return;
    _coolTimers.remove(key);
    if (live() && _marks.contains(key)) schedule();
  }));
}

// Carries one probe from launch to its settled entry. Key, route and generation are taken by value
// because the coroutine outlives the loop that starts it.
template <class K, class V>
QCoro::Task<void> RoutedProbe<K, V>::run(K key, RouteState route, quint64 generation) {
  auto alive = _alive;
  Answers answers;
  std::exception_ptr failure;
  auto probing = probe(key, route);
  try {
    answers = co_await std::move(probing);
  } catch (...) {
    failure = std::current_exception();
  }
  // Members may be touched only after this check, as the notifier can be destroyed during the
  // await.
  if (!*alive) co_return;
  if (failure) commonPrint().log(QStringLiteral("probe failed: ") + compactError(failure), coreFailureLogLevel(failure));
  if (!live() || _inFlight.value(key, 0) != generation) co_return;

  _inFlight.remove(key);
  const RouteState current = _route;
  Entries entries = this->state().entries;
  // A probe that threw, or gave no answer for its own key, yields an empty answer. It takes the
  // launch route as its stamp and settles as a failure that did not time out, so it is confirmed
  // first.
  const Answer answer = answers.value(key);
  const RouteStamp stamp = stampOf(answer, route);
  if (current.synced && stamp.matches(current)) {
    _mismatches.remove(key);
    const Entry settledResult = settledEntry(answer.value, stamp);
    if (stamp.routeVersion == current.routeVersion) {
      show(key, settledResult, entries, answer.timedOut);
    } else {
      // Epochs agree but the route version moved, so the value is held back and the key keeps its
      // present entry until verify decides.
      _unsettled.insert(key, Unsettled{settledResult, answer.timedOut});
      _toVerify.insert(key);
    }
  } else if (const RouteState* seen = _mismatches.find(key); seen && *seen == current) {
    // The same route state disagreed twice: shown as timed out, so probing ends here.
    if (watched(key))
      show(key, Entry{ProbePhase::failed, std::nullopt, stamp}, entries, true);
    else
      entries.remove(key);
  } else {
    // The first disagreement is remembered with the route state it met, and the key is probed
    // again after the short settle.
    _mismatches.insert(key, current);
    invalidate(key, entries);
  }

  // Answers for other keys are taken only when usable and stamped with exactly the current route,
  // so one probe cannot make another key fail. Removing the key from _inFlight makes its own
  // running probe's answer void.
  for (const auto& [other, otherAnswer] : answers) {
    if (other == key || !otherAnswer.value || !usable(*otherAnswer.value)) continue;
    const RouteStamp otherStamp = stampOf(otherAnswer, route);
    if (!current.synced || !otherStamp.matchesFully(current)) continue;
    _inFlight.remove(other);
    _marks.remove(other);
    _unsettled.remove(other);
    _toVerify.remove(other);
    show(other, Entry{ProbePhase::fresh, otherAnswer.value, otherStamp}, entries);
  }
  publish(entries);
  // The core answered from a newer epoch or version than the tracked route, so the tracker has to
  // subscribe again.
  if (current.coreEpoch < stamp.coreEpoch || current.routeVersion < stamp.routeVersion) tracker().subscribe();
  if (!_marks.isEmpty()) schedule();
  if (!_unsettled.isEmpty()) startVerify();
}

// Writes a settled entry, or holds a first failure back. Example: a failure that did not time out
// gets step 0, leaves the entry alone and is confirmed after 1 s; the same failure again gets step
// 1 and is shown, then steps 2 and 3. A first failure by timeout starts at step 1. A failure on
// another route version or exit is not a repeat.
template <class K, class V>
void RoutedProbe<K, V>::show(const K& key, const Entry& entry, Entries& entries, bool timedOut) {
  cancelOf(_retryTimers, key);
  if (entry.phase == ProbePhase::failed && watched(key)) {
    const Failure* last = _failures.find(key);
    const bool repeat = last && entry.stamp && last->stamp.routeVersion == entry.stamp->routeVersion &&
                        sameExits(last->stamp.hits, entry.stamp->hits);
    int step = 0;
    if (timedOut || repeat) {
      entries.insert(key, entry);
      step = repeat ? std::min(last->step + 1, 3) : 1;
    }
    _failures.insert(key, Failure{entry.stamp.value_or(RouteStamp{}), step});
    armRetry(key, step);
    return;
  }
  if (entry.phase != ProbePhase::failed) _failures.remove(key);
  entries.insert(key, entry);
}

// Step 0 means a failure not shown yet. Instances that recheck arm nothing while hidden, since
// onVisible arms again from _failures; the others arm the confirmation regardless and never a
// recheck.
template <class K, class V>
void RoutedProbe<K, V>::armRetry(const K& key, int step) {
  const Retry kind = step == 0 ? Retry::confirm : Retry::recheck;
  if (rechecksFailures() ? !visible() : kind == Retry::recheck) return;
  cancelOf(_retryTimers, key);
  auto alive = _alive;
  _retryTimers.insert(key, appClock().startTimer(kind == Retry::confirm ? kConfirmDelay : recheckDelay(step),
                                                 [this, alive, key, kind] {
                                                   if (*alive) retry(key, kind);
                                                 }));
}

template <class K, class V>
void RoutedProbe<K, V>::retry(const K& key, Retry kind) {
  _retryTimers.remove(key);
  // A probe already marked or running will bring a newer answer, so the retry gives way to it.
  if (!live() || !watched(key) || _inFlight.contains(key) || _marks.contains(key)) return;
  _marks.insert(key, Mark{false, true, kind, false, false});
  schedule();
}

// Marks a key again after a failed route check, without the settle wait and without superseding,
// so the cool-down still applies. verify skips keys in flight, so none needs replacing.
template <class K, class V>
void RoutedProbe<K, V>::reprobe(const K& key, Entries& entries) {
  forgetFailures(key);
  if (watched(key)) {
    entries.insert(key, Entry{ProbePhase::probing, std::nullopt, std::nullopt});
    _marks.insert(key, Mark{});
  } else {
    entries.remove(key);
  }
}

// Discards everything known about a key whose route changed. A watched key keeps its running probe
// until launch replaces it; an unwatched one leaves _inFlight, so its late answer is ignored.
template <class K, class V>
void RoutedProbe<K, V>::invalidate(const K& key, Entries& entries) {
  _unsettled.remove(key);
  _toVerify.remove(key);
  forgetFailures(key);
  if (watched(key)) {
    entries.insert(key, Entry{ProbePhase::probing, std::nullopt, std::nullopt});
    _marks.insert(key, Mark{false, false, std::nullopt, true, true});
    settleWithin(kShortSettle);
  } else {
    _inFlight.remove(key);
    entries.remove(key);
  }
}

template <class K, class V>
void RoutedProbe<K, V>::settleWithin(std::chrono::milliseconds delay) {
  // A pending settle is only ever shortened.
  if (_settleTimer.isActive() && delay >= _settleDelay) return;
  _settleTimer.cancel();
  _settleDelay = delay;
  auto alive = _alive;
  _settleTimer = appClock().startTimer(delay, [this, alive] {
    if (*alive) settled();
  });
}

template <class K, class V>
void RoutedProbe<K, V>::settled() {
  // Reset first, because launch and verify both hold work back while this timer is active.
  _settleTimer = TimerHandle();
  if (!live()) return;
  if (!_toVerify.isEmpty()) startVerify();
  if (!_marks.isEmpty()) schedule();
}

// Sends the hits of all collected results in one route check, one request at a time. A call during
// a running check only sets _verifyAgain, and the running one starts the next when it ends.
template <class K, class V>
QCoro::Task<void> RoutedProbe<K, V>::verify() {
  if (_verifying) {
    _verifyAgain = true;
    co_return;
  }
  if (!live() || !_route.live || !visible()) co_return;
  QList<std::pair<K, RouteStamp>> collected;
  const Entries published = this->state().entries;
  // Walks a copy, since the loop removes keys from the set.
  for (const K& key : OrderedSet<K>(_toVerify)) {
    const Unsettled* unsettled = _unsettled.find(key);
    // Published results wait for the settle, but an unsettled answer is checked now because its
    // view has nothing newer to show.
    if (!unsettled && _settleTimer.isActive()) continue;
    _toVerify.remove(key);
    const Entry entry = unsettled ? unsettled->entry : published.value(key);
    if (entry.stamp && !_inFlight.contains(key)) collected.append({key, *entry.stamp});
  }
  if (collected.isEmpty()) co_return;

  auto alive = _alive;
  _verifying = true;
  _verifyAgain = false;
  QList<QList<RouteHit>> routes;
  for (const auto& [key, stamp] : collected) routes.append(stamp.hits);
  std::optional<RouteCheck> check;
  std::exception_ptr failure;
  auto checking = checkRoutes(routes);
  try {
    check = co_await std::move(checking);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!*alive) co_return;
  if (failure)
    commonPrint().log(QStringLiteral("route check failed: ") + compactError(failure), coreFailureLogLevel(failure));
  _verifying = false;
  if (!live()) co_return;

  // Route and entries are read again, as both may have changed during the await.
  const RouteState current = _route;
  Entries entries = this->state().entries;
  for (qsizetype i = 0; i < collected.size(); ++i) {
    const auto& [key, stamp] = collected[i];
    const std::optional<Unsettled> unsettled =
        _unsettled.contains(key) ? std::optional<Unsettled>(*_unsettled.find(key)) : std::nullopt;
    const std::optional<Entry> entry =
        unsettled ? std::optional<Entry>(unsettled->entry)
                  : (entries.contains(key) ? std::optional<Entry>(*entries.find(key)) : std::nullopt);
    // A result replaced or launched again during the check is no longer the one the core judged.
    if (!entry || entry->stamp != stamp || _inFlight.contains(key)) continue;
    _unsettled.remove(key);
    if (stamp.coreEpoch != current.coreEpoch || stamp.hostEpoch != current.hostEpoch ||
        stamp.proxied != current.proxied) {
      invalidate(key, entries);
    } else if (!check) {
      reprobe(key, entries);
    } else if (entry->phase == ProbePhase::failed &&
               stamp.routeVersion != std::max(check->routeVersion, current.routeVersion)) {
      reprobe(key, entries);
    } else if (stamp.coreEpoch != check->coreEpoch || i >= check->held.size() || !check->held[i]) {
      reprobe(key, entries);
    } else {
      // The route still holds: the same result, on the newer route version.
      const qint64 version = std::max(stamp.routeVersion, check->routeVersion);
      Entry held = *entry;
      held.stamp->routeVersion = version;
      if (unsettled)
        show(key, held, entries, unsettled->timedOut);
      else
        entries.insert(key, held);
      // Example: a stamp of 7 checked at 9 becomes 9, and is checked once more if the tracked
      // version is 10. A check that brought no newer version does not queue another, which would
      // loop.
      if (version != current.routeVersion && stamp.routeVersion < version) _toVerify.insert(key);
    }
  }
  publish(entries);
  if (check && (current.coreEpoch < check->coreEpoch || current.routeVersion < check->routeVersion))
    tracker().subscribe();
  if (!_marks.isEmpty()) schedule();
  if (_verifyAgain)
    startVerify();
  else if (!_toVerify.isEmpty())
    settleWithin(kLongSettle);
}

// Sorts all known keys by what the new route means for them: unaffected, checked or probed again.
// Without a previous state nothing counts as resumed, picked or shifted.
template <class K, class V>
void RoutedProbe<K, V>::onRoute(const std::optional<RouteState>& previous, const RouteState& next) {
  _route = next;
  Entries entries = this->state().entries;
  const bool resumed = previous && previous->resumes != next.resumes;
  const bool picked = previous && previous->picks != next.picks;
  const bool shifted = previous && (previous->coreEpoch != next.coreEpoch || previous->hostEpoch != next.hostEpoch ||
                                    previous->proxied != next.proxied);

  for (const auto& [key, unsettled] : OrderedMap<K, Unsettled>(_unsettled))
    if (!unsettled.entry.stamp || !unsettled.entry.stamp->matches(next)) invalidate(key, entries);
  if (shifted) {
    // A first failure awaiting confirmation may have an entry without a stamp, which the loop
    // below skips, so it is found through its retry timer.
    for (const K& key : OrderedMap<K, TimerHandle>(_retryTimers).keys()) invalidate(key, entries);
  } else if (picked) {
    // A pick ends the settle, and the superseding marks pass both the cool-down and running
    // probes.
    _settleTimer.cancel();
    _settleTimer = TimerHandle();
    OrderedSet<K> keys;
    for (const K& key : _retryTimers.keys()) keys.insert(key);
    for (const K& key : _inFlight.keys()) keys.insert(key);
    for (const auto& [key, entry] : entries)
      if (entry.phase == ProbePhase::failed) keys.insert(key);
    for (const K& key : keys) {
      if (!watched(key)) continue;
      _failures.remove(key);
      cancelOf(_retryTimers, key);
      _marks.insert(key, Mark{false, true, std::nullopt, false, true});
    }
  }
  for (const auto& [key, entry] : Entries(entries)) {
    if (!_inFlight.contains(key)) {
      if (!entry.stamp) continue;
      if (entry.stamp->matches(next)) {
        if (resumed && entry.phase == ProbePhase::failed && watched(key))
          _marks.insert(key, Mark{});
        else if (entry.stamp->routeVersion != next.routeVersion)
          _toVerify.insert(key);
      } else {
        invalidate(key, entries);
      }
    } else if (shifted) {
      invalidate(key, entries);
    }
  }
  if (shifted && _settleTimer.isActive()) settleWithin(kShortSettle);
  publish(entries);
  if (!_toVerify.isEmpty()) {
    // The check must start before the timer does: verify collects keys at once up to its first
    // await, and would skip published results while the settle is active. Versions arriving in the
    // next 1500 ms are then gathered into one later check.
    if (!_settleTimer.isActive()) startVerify();
    settleWithin(kLongSettle);
  }
  if (!_marks.isEmpty()) schedule();
}

// Hiding stops retry timers and removes retry marks but keeps _failures, so showing the window
// arms each failure again at its old step with a full delay.
template <class K, class V>
void RoutedProbe<K, V>::onVisible(bool shown) {
  if (shown) {
    if (rechecksFailures())
      for (const auto& [key, failure] : OrderedMap<K, Failure>(_failures))
        if (!_inFlight.contains(key) && !_marks.contains(key) && !_unsettled.contains(key)) armRetry(key, failure.step);
    if (!_marks.isEmpty()) schedule();
    if (!_toVerify.isEmpty()) startVerify();
    return;
  }
  if (!rechecksFailures()) return;
  for (const K& key : _failures.keys()) {
    cancelOf(_retryTimers, key);
    if (const Mark* m = _marks.find(key); m && m->retry) _marks.remove(key);
  }
}

}  // namespace ov
