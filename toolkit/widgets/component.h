#pragma once
#include "toolkit/animation/ticker.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/widgets/framework.h"

namespace tk {

// An element that builds one child widget.
class ComponentElement : public Element {
 public:
  using Element::Element;
  void mount(Element* parent, Slot slot) override;
  void visitChildren(const std::function<void(Element&)>& visitor) const override {
    if (_child) visitor(*_child);
  }
  std::unique_ptr<Element> forgetChild(Element& child) override;
  Element* child() const { return _child.get(); }
  // The one child's, without the general visit (a subclass visiting more children overrides
  // this too).
  RenderObject* renderObject() const override { return _child ? _child->renderObject() : nullptr; }

 protected:
  virtual WidgetRef build() = 0;
  void performRebuild() override;
  std::unique_ptr<Element> _child;
};

class StatelessWidget : public Widget {
 public:
  using Widget::Widget;
  virtual WidgetRef build(BuildContext& context) const = 0;
  std::unique_ptr<Element> createElement() const override;
};

class StatelessElement final : public ComponentElement {
 public:
  using ComponentElement::ComponentElement;
  void update(WidgetRef newWidget) override;

 protected:
  WidgetRef build() override;
};

class StatefulWidget : public Widget {
 public:
  using Widget::Widget;
  virtual std::unique_ptr<StateBase> createState() const = 0;
  std::unique_ptr<Element> createElement() const override;
};

class StatefulElement;

// The mutable part of a stateful widget, kept across rebuilds. Hooks in lifecycle order:
// initState, didChangeDependencies, build (again after didUpdateWidget or setState),
// deactivate (and activate when moved), dispose. It also vends tickers that follow the
// ambient ticker mode (muted while animations are off here).
class StateBase : public TickerProvider {
 public:
  StateBase() = default;
  StateBase(const StateBase&) = delete;
  StateBase& operator=(const StateBase&) = delete;
  ~StateBase() override;

  BuildContext& context() const;
  bool mounted() const { return _element != nullptr; }
  const Widget& widgetBase() const { return *_widget; }

  virtual void initState() {}
  virtual void didChangeDependencies() {}
  virtual void didUpdateWidget(const Widget& oldWidget) { (void)oldWidget; }
  virtual void activate() {}
  virtual void deactivate() {}
  virtual void dispose() {}
  virtual WidgetRef build(BuildContext& context) = 0;
  // Runs `fn` and schedules a rebuild.
  void setState(const std::function<void()>& fn = {});

  std::unique_ptr<Ticker> createTicker(TickerCallback onTick) override;

 private:
  friend class StatefulElement;
  void updateTickerMode();
  void forgetTickers();
  StatefulElement* _element = nullptr;
  WidgetRef _widget;
  std::set<Ticker*> _tickers;
  ValueListenable<bool>* _tickerModeNotifier = nullptr;
  ListenerHandle _tickerModeListener;
};

template <class W>
class State : public StateBase {
 public:
  const W& widget() const { return static_cast<const W&>(widgetBase()); }
};

class StatefulElement final : public ComponentElement {
 public:
  StatefulElement(WidgetRef widget, std::unique_ptr<StateBase> state);
  ~StatefulElement() override;
  StateBase* stateBase() const override { return _state.get(); }
  void mount(Element* parent, Slot slot) override;
  void update(WidgetRef newWidget) override;
  void activate() override;
  void deactivate() override;
  void unmount() override;
  void didChangeDependencies() override;

 protected:
  WidgetRef build() override;
  void performRebuild() override;

 private:
  std::unique_ptr<StateBase> _state;
  bool _didChangeDependencies = false;
};

}  // namespace tk
