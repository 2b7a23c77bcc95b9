/*
 * Runs the life of elements that build one child and ties state objects to their elements.
 * Mounting or updating leads to a rebuild, where build runs under a guard and its widget is
 * inflated or matched against the old child. StatefulElement calls the state's hooks; those at
 * mount, update and rebuild are guarded too, and a state that fails to set up is replaced. States
 * also track the tickers they hand out, without owning them, and mute them by the ambient ticker
 * mode.
 */
#include "toolkit/widgets/component.h"

#include "toolkit/widgets/build_error.h"
#include "toolkit/widgets/ticker_mode.h"

namespace tk {

namespace {

// Stands in for a state whose initState threw: it was never set up, so it never builds.
class BuildFailedState final : public StateBase {
 public:
  WidgetRef build(BuildContext&) override { return buildErrorPlaceholder(); }
};

}  // namespace

void ComponentElement::mount(Element* parent, Slot slot) {
  Element::mount(parent, slot);
  rebuild();
}

std::unique_ptr<Element> ComponentElement::forgetChild(Element& child) {
  if (_child.get() != &child) return nullptr;
  return std::move(_child);
}

void ComponentElement::performRebuild() {
  WidgetRef built = guardedBuild(*this, [this] { return build(); });
  Element::performRebuild();
  // The first build has no child to match against: inflate the widget directly.
  if (!_child && built) _child = inflateWidget(built, slot());
  else _child = updateChild(std::move(_child), std::move(built), slot());
}

std::unique_ptr<Element> StatelessWidget::createElement() const {
  return std::make_unique<StatelessElement>(self());
}

void StatelessElement::update(WidgetRef newWidget) {
  ComponentElement::update(std::move(newWidget));
  rebuild(true);
}

WidgetRef StatelessElement::build() { return static_cast<const StatelessWidget&>(widget()).build(*this); }

std::unique_ptr<Element> StatefulWidget::createElement() const {
  return std::make_unique<StatefulElement>(self(), createState());
}

// ---------------------------------------------------------------- State

StateBase::~StateBase() { forgetTickers(); }

BuildContext& StateBase::context() const { return *_element; }

void StateBase::setState(const std::function<void()>& fn) {
  // The change is applied even when the state is no longer mounted; only the rebuild needs an
  // element.
  if (fn) fn();
  if (_element) _element->markNeedsBuild();
}

std::unique_ptr<Ticker> StateBase::createTicker(TickerCallback onTick) {
  auto t = std::make_unique<Ticker>(std::move(onTick));
  if (_element) {
    // The lookup waits for the first ticker, so a state that creates none does without it.
    if (!_tickerModeNotifier) updateTickerMode();
    if (_tickerModeNotifier) t->setMuted(!_tickerModeNotifier->value());
  }
  _tickers.insert(t.get());
  // The ticker's owner may destroy it before the state goes; this takes the raw pointer out of the
  // set, so a later mute can't reach a dead ticker.
  t->onDestroyed = [this](Ticker* dead) { _tickers.erase(dead); };
  return t;
}

void StateBase::updateTickerMode() {
  if (!_element) return;
  ValueListenable<bool>* n = TickerMode::getNotifier(*_element);
  if (n == _tickerModeNotifier) return;
  _tickerModeListener.reset();
  _tickerModeNotifier = n;
  if (!n) return;
  _tickerModeListener = n->listen([this] {
    for (Ticker* t : _tickers) t->setMuted(!_tickerModeNotifier->value());
  });
  for (Ticker* t : _tickers) t->setMuted(!n->value());
}

void StateBase::forgetTickers() {
  // Tickers can outlive the state, and their hook captures it, so the hook is cleared before the
  // set is.
  for (Ticker* t : _tickers) t->onDestroyed = nullptr;
  _tickers.clear();
  _tickerModeListener.reset();
  _tickerModeNotifier = nullptr;
}

StatefulElement::StatefulElement(WidgetRef widget, std::unique_ptr<StateBase> state)
    : ComponentElement(std::move(widget)), _state(std::move(state)) {
  _state->_element = this;
  _state->_widget = widgetRef();
}

StatefulElement::~StatefulElement() {
  if (_state) _state->_element = nullptr;
}

void StatefulElement::mount(Element* parent, Slot slot) {
  Element::mount(parent, slot);
  if (guardBuildStep(*this, [this] {
        _state->initState();
        _state->didChangeDependencies();
      })) {
    // What the state set up before the throw is released as at an unmount.
    guardBuildStep(*this, [this] { _state->dispose(); });
    _state->forgetTickers();
    _state->_element = nullptr;
    _state = std::make_unique<BuildFailedState>();
    _state->_element = this;
    _state->_widget = widgetRef();
  }
  rebuild();
}

void StatefulElement::update(WidgetRef newWidget) {
  // Holds the old widget alive for didUpdateWidget, by which time widget() already returns the new
  // one.
  WidgetRef old = widgetRef();
  ComponentElement::update(newWidget);
  _state->_widget = std::move(newWidget);
  guardBuildStep(*this, [&] { _state->didUpdateWidget(*old); });
  rebuild(true);
}

void StatefulElement::activate() {
  ComponentElement::activate();
  _state->activate();
  markNeedsBuild();
}

void StatefulElement::deactivate() {
  _state->deactivate();
  ComponentElement::deactivate();
}

void StatefulElement::unmount() {
  ComponentElement::unmount();
  // Runs while _element is still set, so dispose can use context(); the link is cut only at the
  // end.
  _state->dispose();
  _state->forgetTickers();
  _state->_element = nullptr;
}

void StatefulElement::didChangeDependencies() {
  ComponentElement::didChangeDependencies();
  // Only noted here: several changes before the next rebuild lead to one call of the state's hook,
  // just before build.
  _didChangeDependencies = true;
}

WidgetRef StatefulElement::build() { return _state->build(*this); }

void StatefulElement::performRebuild() {
  if (_didChangeDependencies) {
    _didChangeDependencies = false;
    if (!_state->_tickers.empty() || _state->_tickerModeNotifier) _state->updateTickerMode();
    guardBuildStep(*this, [this] { _state->didChangeDependencies(); });
  }
  ComponentElement::performRebuild();
}

}  // namespace tk
