#pragma once

// Keeps the keyboard focus out of the app while its window is hidden, and gives it back to the
// node that had it once the window is shown again (when that node is still there).

#include <memory>

#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/widgets/component.h"

namespace ov {

class HiddenWindowFocusGuard final : public tk::StatefulWidget {
 public:
  HiddenWindowFocusGuard(std::shared_ptr<tk::ValueListenable<bool>> isShown, tk::WidgetRef child)
      : isShown(std::move(isShown)), child(std::move(child)) {}
  std::shared_ptr<tk::ValueListenable<bool>> isShown;  // the window is on screen
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class HiddenWindowFocusGuardState final : public tk::State<HiddenWindowFocusGuard> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& old) override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  const tk::FocusNode& node() const { return _node; }

 private:
  void listenTo(tk::ValueListenable<bool>* shown);
  void changed();

  tk::FocusNode _node{QStringLiteral("HiddenWindowFocusGuard")};
  tk::FocusNode* _remembered = nullptr;  // only ever used while still under `_node`
  tk::ListenerHandle _listener;
  tavik::ViewGuard _guard{this};
};

}  // namespace ov
