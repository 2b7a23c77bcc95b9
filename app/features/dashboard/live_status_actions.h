#pragma once

// What the live status cards do: restart the core, install or discard a downloaded update,
// cancel a download, and answer each MITM module that waits for consent. The program's set
// restarts the core through the core action and cancels through the common action; installing,
// discarding and answering belong to the update flow and the module screens, which fill them
// in through this provider. Tests hand in a fake.

#include <QCoro/QCoroTask>
#include <QList>

#include <functional>
#include <memory>

#include "app/models/mitm_module.h"
#include "app/providers/state/container.h"

namespace ov {

class LiveStatusActions {
 public:
  virtual ~LiveStatusActions() = default;
  // True when the core was restarted; a failure is thrown.
  virtual QCoro::Task<bool> restartCore() = 0;
  // Runs the installer and ends the app, or reports that it could not.
  virtual void installUpdate() = 0;
  virtual void discardUpdate() = 0;
  virtual void cancelUpdateDownload() = 0;
  // Asks the user to turn the module on and records the answer; true when answered, false when
  // the dialog was dismissed.
  virtual QCoro::Task<bool> answerMitmModule(const MitmModule& module) = 0;
};

// The program's set over the core and common actions of `container`.
std::shared_ptr<LiveStatusActions> makeLiveStatusActions(ProviderContainer& container);

extern const Provider<std::shared_ptr<LiveStatusActions>> liveStatusActionsProvider;

// Answers the modules that wait for consent when called, in order: a module answered meanwhile
// is skipped; the review stops when `alive` turns false or the user dismisses a dialog.
QCoro::Task<void> reviewMitmModules(ProviderContainer& container, std::shared_ptr<LiveStatusActions> actions,
                                    std::function<bool()> alive);

}  // namespace ov
