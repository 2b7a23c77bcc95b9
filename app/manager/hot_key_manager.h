#pragma once

// Keeps the system's global hot keys in step with the user's bindings (none while the key
// recorder is open) and runs the bound action when one fires; nothing of that in safe mode.
// Its window shortcuts hold in every mode: a back key (Escape, Alt+Left) or the mouse's back
// button pops the root navigator's top route when that route allows it.

#include <optional>

#include "app/manager/manager_layer.h"
#include "app/models/hot_key_action.h"
#include "app/orvane_api/desktop_records.h"

namespace ov {

class HotKeyManager final : public ManagerWidget {
 public:
  using ManagerWidget::ManagerWidget;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Nothing for a binding without a key or without modifiers; any modifier counts here.
std::optional<HotKeySpec> toHotKeySpec(const HotKeyAction& binding);

class HotKeyManagerState final : public ManagerState {
 public:
  void initState() override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  void scheduleUpdate();
  // Runs the action of a fired hot key; indexes outside the actions are ignored.
  void dispatch(quint32 index);

 private:
  OrderedMap<HotAction, QString> registerHotKeys(const QList<HotKeySpec>& specs);

  std::function<void()> _cancelEvents;
};

}  // namespace ov
