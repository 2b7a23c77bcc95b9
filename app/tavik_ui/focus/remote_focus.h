#pragma once
#include "toolkit/focus/focus_node.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/inherited.h"

namespace tavik {

// Whether focus was last moved by a key, for focus decorations (rings, row highlights). The
// flag is the toolkit focus manager's own, which a pointer down clears; while attached, this
// tracker also sets it for Tab, the select keys and arrow keys outside a text input, whether or
// not focus moved, and clears it at every pointer down. Attachments are counted: the handlers
// are registered once.
class FocusMovedByKey final {
 public:
  static FocusMovedByKey& instance();
  bool moved() const;
  tk::ValueNotifier<bool>& notifier() const;
  void attach();
  // The last detach unregisters the handler and leaves the flag false.
  void detach();
  int attachCount() const { return _count; }

 private:
  FocusMovedByKey() = default;
  bool handleKey(const tk::KeyEvent& e);
  int _count = 0;
  int _handler = 0;
  quint64 _pointerRoute = 0;
};

// At the app's root: keeps FocusMovedByKey attached while mounted and publishes the kit's
// remote-navigation flag to the subtree.
class RemoteFocusAdapter final : public tk::StatefulWidget {
 public:
  RemoteFocusAdapter(bool enabled, tk::WidgetRef child, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), enabled(enabled), child(std::move(child)) {}
  bool enabled;
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;
  // The nearest adapter's flag (the caller depends on it); false without one.
  static bool isEnabledOf(tk::BuildContext& context);
};

class _RemoteScope final : public tk::InheritedWidget {
 public:
  _RemoteScope(bool enabled, tk::WidgetRef child) : tk::InheritedWidget(std::move(child)), enabled(enabled) {}
  bool enabled;
  // The flag is fixed for the adapter's life.
  bool updateShouldNotify(const tk::InheritedWidget&) const override { return false; }
};

}  // namespace tavik
