/*
 * Combines a subtree's on/off flag with the nearest one above it and offers the result to
 * descendants in two forms: an inherited value, which rebuilds its dependents, and a notifier held
 * by the state, which tells its listeners directly. The state refreshes the notifier when the
 * value above or its own widget changes, so both forms agree.
 */
#include "toolkit/widgets/ticker_mode.h"

namespace tk {

namespace {

class EffectiveTickerMode final : public InheritedWidget {
 public:
  EffectiveTickerMode(bool enabled, ValueNotifier<bool>* notifier, WidgetRef child)
      : InheritedWidget(std::move(child)), enabled(enabled), notifier(notifier) {}
  bool enabled;
  ValueNotifier<bool>* notifier;
  bool updateShouldNotify(const InheritedWidget& old) const override {
    const auto& o = static_cast<const EffectiveTickerMode&>(old);
    return o.enabled != enabled || o.notifier != notifier;
  }
};

class TickerModeState final : public State<TickerMode> {
 public:
  void didChangeDependencies() override {
    // Looked up from this state's own context, so it finds the enclosing mode, not the one build
    // creates below.
    auto* above = context().dependOnInheritedWidgetOfExactType<EffectiveTickerMode>();
    _ancestorEnabled = above ? above->enabled : true;
    _notifier.setValue(effective());
  }
  void didUpdateWidget(const Widget&) override { _notifier.setValue(effective()); }
  WidgetRef build(BuildContext&) override {
    return make<EffectiveTickerMode>(effective(), &_notifier, widget().child);
  }

 private:
  // Off above wins over on here. Since the combined value is what gets published, asking the
  // nearest ancestor covers any depth.
  bool effective() const { return _ancestorEnabled && widget().enabled; }
  ValueNotifier<bool> _notifier{true};
  bool _ancestorEnabled = true;
};

}  // namespace

std::unique_ptr<StateBase> TickerMode::createState() const { return std::make_unique<TickerModeState>(); }

bool TickerMode::of(BuildContext& context) {
  auto* w = context.dependOnInheritedWidgetOfExactType<EffectiveTickerMode>();
  return w ? w->enabled : true;
}

ValueListenable<bool>* TickerMode::getNotifier(BuildContext& context) {
  static ValueNotifier<bool> alwaysOn{true};
  auto* w = context.dependOnInheritedWidgetOfExactType<EffectiveTickerMode>();
  return w ? static_cast<ValueListenable<bool>*>(w->notifier) : &alwaysOn;
}

}  // namespace tk
