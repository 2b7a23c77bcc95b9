#pragma once
#include "toolkit/widgets/inherited.h"

namespace tk {

// Turns animations in a subtree on or off (a hidden page, an offscreen tab). Tickers created
// by states below are muted while it is off; screens read it to pause polling.
class TickerMode final : public StatefulWidget {
 public:
  TickerMode(bool enabled, WidgetRef child, KeyRef key = nullptr)
      : StatefulWidget(std::move(key)), enabled(enabled), child(std::move(child)) {}
  bool enabled;
  WidgetRef child;
  std::unique_ptr<StateBase> createState() const override;
  // Whether tickers are enabled here (registers a dependency); true without a TickerMode.
  static bool of(BuildContext& context);
  // A notifier of the same value, for objects that must follow it without rebuilding.
  static ValueListenable<bool>* getNotifier(BuildContext& context);
};

}  // namespace tk
