/*
 * Ages the marks of running core updates and drops those that stay too long. Changes of the marked
 * keys start and stop a one-shot timer; its sweep adds up the time per key and stops the stale
 * ones.
 */
#include "app/providers/actions/updating.h"

#include <QStringList>

#include "app/common/print.h"
#include "app/providers/progress.h"

namespace ov {

const ActionProvider<UpdatingAction> updatingActionProvider = actionProvider<UpdatingAction>("updatingActionProvider");

UpdatingAction::UpdatingAction(Ref& ref) : Action(ref) {
  // The timer's callback holds a bare pointer to this object, so it must be cancelled on disposal.
  ref.onDispose([this] { _cancelSweep(); });
  ref.listen(updatingKeysProvider, [this](const auto&, const auto&) { _onKeysChanged(); });
}

UpdatingAction::~UpdatingAction() { _cancelSweep(); }

void UpdatingAction::_onKeysChanged() {
  const OrderedSet<QString>& keys = container().notifier(updatingKeysProvider).value();
  // Forgetting keys that are gone makes a key marked again start from zero.
  for (auto it = _seen.begin(); it != _seen.end();) {
    if (keys.contains(it.key()))
      ++it;
    else
      it = _seen.erase(it);
  }
  if (keys.isEmpty())
    _cancelSweep();
  else if (!_timer.isActive())
    _armTick();
}

// The clock's timers are one-shot: each tick arms the next while keys remain.
void UpdatingAction::_armTick() {
  _timer = appClock().startTimer(kSweepInterval, [this] {
    _timer = {};
    _sweep();
    // The sweep can change the keys and so arm a timer through _onKeysChanged; the check prevents
    // a second one.
    if (!container().notifier(updatingKeysProvider).value().isEmpty() && !_timer.isActive()) _armTick();
  });
}

void UpdatingAction::_sweep() {
  auto& updating = container().notifier(updatingKeysProvider);
  QList<QString> stale;
  for (const QString& key : updating.value()) {
    if (updating.scopeOf(key) != UpdatingScope::core) continue;
    auto& seen = _seen[key];
    seen += kSweepInterval;
    // The sixth sweep reaches 180 s.
    if (seen >= kStaleAfter) stale.append(key);
  }
  if (stale.isEmpty()) return;
  commonPrint().log(QStringLiteral("discard stale updating state: ") + QStringList(stale).join(QStringLiteral(", ")),
                    LogLevel::warning);
  // Done after the loop, because it changes the set being walked.
  updating.stopKeys(stale);
}

void UpdatingAction::_cancelSweep() {
  _timer.cancel();
  _timer = {};
}

}  // namespace ov
