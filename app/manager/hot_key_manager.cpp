/*
 * Turns the user's bindings into native registrations and routes the index of a fired key back to
 * an application port. Setup connects the event source first, then listens to the bindings and the
 * recorder flag; a change in either reads both again and registers the whole list anew. The
 * action's enum value travels as a plain number both ways, so it ties together a registration, its
 * failure and its event.
 */
#include "app/manager/hot_key_manager.h"

#include "app/common/print.h"
#include "app/common/ui/route_back.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/tavik_ui/routes/navigator.h"
#include "toolkit/navigation/navigator.h"

namespace ov {

namespace {

// Used as the upper bound for action numbers coming from the ports, which holds only while
// HotAction's values run from 0 without gaps.
constexpr quint32 kActionCount = quint32(EnumTraits<HotAction>::entries.size());

HotKeyModifier nativeModifier(KeyboardModifier modifier) {
  switch (modifier) {
    case KeyboardModifier::alt: return HotKeyModifier::alt;
    case KeyboardModifier::capsLock: return HotKeyModifier::capsLock;
    case KeyboardModifier::control: return HotKeyModifier::control;
    case KeyboardModifier::fn: return HotKeyModifier::fn;
    case KeyboardModifier::meta: return HotKeyModifier::meta;
    case KeyboardModifier::shift: return HotKeyModifier::shift;
  }
  // Reached only by a value outside the enumerators above.
  return HotKeyModifier::control;
}

void runTask(const std::function<QCoro::Task<void>()>& task) {
  if (!task) return;
  // The lambda captures nothing and takes the task by value, so the coroutine frame owns its copy.
  // A capture would die with the temporary lambda at the end of this statement, while the
  // coroutine may still be suspended.
  [](std::function<QCoro::Task<void>()> run) -> QCoro::Task<void> {
    co_await globalState().safeRun(run);
  }(task);
}

// The app's root navigator: the one under the root key, else the root one of what has focus.
tk::NavigatorState* rootNavigator() {
  if (auto* nav = tavik::rootNavigatorKey()->currentState<tk::NavigatorState>()) return nav;
  const tk::FocusNode* focused = tk::FocusManager::instance().primaryFocus();
  return focused && focused->context ? tk::Navigator::maybeOf(*focused->context, true) : nullptr;
}

}  // namespace

std::unique_ptr<tk::StateBase> HotKeyManager::createState() const { return std::make_unique<HotKeyManagerState>(); }

std::optional<HotKeySpec> toHotKeySpec(const HotKeyAction& binding) {
  if (!binding.key || binding.modifiers.isEmpty()) return std::nullopt;
  HotKeySpec spec;
  spec.action = quint32(binding.action);
  spec.key = quint32(*binding.key);
  for (KeyboardModifier m : binding.modifiers) spec.modifiers.append(nativeModifier(m));
  return spec;
}

tk::WidgetRef HotKeyManagerState::build(tk::BuildContext& context) {
  return tk::make<RouteBackScope>(rootNavigator, ManagerState::build(context));
}

void HotKeyManagerState::initState() {
  // Leaving here means no event source and no listeners, so no later change can register a key
  // either.
  if (container().read(safeModeProvider)) return;
  auto portsRef = container().read(managerPortsProvider);
  auto unavailable = [](std::exception_ptr error) {
    commonPrint().log(QStringLiteral("hotkey events unavailable: ") + compactError(error), LogLevel::warning);
  };
  if (portsRef->hotKeyEvents) {
    try {
      // The token is tested before the object is used, so an event delivered after disposal does
      // nothing.
      _cancelEvents = portsRef->hotKeyEvents(
          [this, token = aliveToken()](quint32 index) {
            if (alive(token)) dispatch(index);
          },
          unavailable);
    } catch (const StateError&) {
      // A StateError thrown while subscribing is logged like one reported later through the
      // callback, and setup still goes on to register the keys.
      unavailable(std::current_exception());
    }
  }
  // Only this listener fires at once, so mounting causes one registration, not two.
  listen(hotKeyActionsProvider, [this](const auto&, const auto&) { scheduleUpdate(); }, {.fireImmediately = true});
  listen(hotKeyRecordingProvider, [this](const auto&, const auto&) { scheduleUpdate(); });
}

void HotKeyManagerState::dispose() {
  if (_cancelEvents) _cancelEvents();
  _cancelEvents = {};
  ManagerState::dispose();
}

// The registration is synchronous, so running each update at once keeps them one at a time and
// in the order they were scheduled.
void HotKeyManagerState::scheduleUpdate() {
  // While recording, the list stays empty but is still handed to the port, so that no binding is
  // active while the user presses keys.
  const bool recording = container().read(hotKeyRecordingProvider);
  QList<HotKeySpec> specs;
  if (!recording)
    for (const HotKeyAction& binding : container().read(hotKeyActionsProvider))
      if (auto spec = toHotKeySpec(binding)) specs.append(*spec);
  const OrderedMap<HotAction, QString> failures = registerHotKeys(specs);
  // The empty update made for the recorder is not published, so the failures of the last real
  // registration stay visible meanwhile.
  if (!recording) container().notifier(hotKeyFailuresProvider).setValue(failures);
}

OrderedMap<HotAction, QString> HotKeyManagerState::registerHotKeys(const QList<HotKeySpec>& specs) {
  OrderedMap<HotAction, QString> failures;
  const auto& setHotKeys = ports().setHotKeys;
  if (!setHotKeys) return failures;
  try {
    for (const HotKeyFailure& failure : setHotKeys(specs))
      if (failure.action < kActionCount) failures.insert(HotAction(failure.action), failure.message);
  } catch (const std::exception& e) {
    commonPrint().log(QStringLiteral("update hotkeys failed: ") + compactError(e), LogLevel::warning);
    // A throw does not tell which keys were registered, so each requested action gets the same
    // error text: three specs for different actions give three entries.
    OrderedMap<HotAction, QString> all;
    for (const HotKeySpec& spec : specs)
      if (spec.action < kActionCount) all.insert(HotAction(spec.action), compactError(e));
    return all;
  }
  for (const auto& [action, message] : failures)
    commonPrint().log(QStringLiteral("hotkey ") + enumName(action) + QStringLiteral(" not registered: ") + message,
                      LogLevel::warning);
  return failures;
}

void HotKeyManagerState::dispatch(quint32 index) {
  if (index >= kActionCount) return;
  ManagerPorts& p = ports();
  switch (HotAction(index)) {
    case HotAction::start: callPort(p.toggleRunning); break;
    case HotAction::view: callPort(p.updateVisible); break;
    case HotAction::mode: callPort(p.updateMode); break;
    case HotAction::proxy: callPort(p.updateSystemProxy); break;
    case HotAction::tun: callPort(p.updateTun); break;
    case HotAction::ruleMode: callPort(p.changeMode, Mode::rule); break;
    case HotAction::globalMode: callPort(p.changeMode, Mode::global); break;
    case HotAction::directMode: callPort(p.changeMode, Mode::direct); break;
    // This action and the next are coroutine tasks, so they go through runTask, which skips an
    // unset port and runs the rest under safeRun.
    case HotAction::delayTest: runTask(p.delayTestAll); break;
    case HotAction::updateProfiles: runTask(p.updateProfiles); break;
    case HotAction::copyEnv: callPort(p.copyProxyEnv); break;
    case HotAction::exit: callPort(p.handleExit); break;
  }
}

}  // namespace ov
