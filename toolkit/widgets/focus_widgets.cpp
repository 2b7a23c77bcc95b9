#include "toolkit/widgets/focus_widgets.h"

#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/semantics.h"

namespace tk {

namespace {

const QVariant kNodeAspect = QStringLiteral("node");

// Publishes a node to the widgets below. `structural` nodes (those of Actions and Shortcuts)
// are parents in the focus tree but not what Focus::maybeOf answers.
class FocusMarker final : public InheritedWidget {
 public:
  FocusMarker(FocusNode* node, bool hasFocus, bool structural, WidgetRef child)
      : InheritedWidget(std::move(child)), node(node), hasFocus(hasFocus), structural(structural) {}
  FocusNode* node;
  bool hasFocus, structural;
  bool updateShouldNotify(const InheritedWidget& old) const override {
    auto& o = static_cast<const FocusMarker&>(old);
    return o.node != node || o.hasFocus != hasFocus;
  }
  // Children that only need their parent node do not rebuild on focus changes.
  bool updateShouldNotifyDependent(const InheritedWidget& old, const std::vector<QVariant>& aspects) const override {
    auto& o = static_cast<const FocusMarker&>(old);
    if (o.node != node) return true;
    for (const QVariant& a : aspects)
      if (a != kNodeAspect) return true;
    return false;
  }
};

// The nearest marker above `context`, skipping structural ones unless asked.
InheritedElement* markerElement(const Element& context, bool structuralOk) {
  const auto type = std::type_index(typeid(FocusMarker));
  InheritedElement* e = context.getElementForInheritedType(type);
  while (e) {
    if (structuralOk || !static_cast<const FocusMarker&>(e->widget()).structural) return e;
    e = e->parent() ? e->parent()->getElementForInheritedType(type) : nullptr;
  }
  return nullptr;
}

QRectF globalBoundsOf(const Element* e) {
  if (!e || !e->mounted()) return {};
  auto* box = dynamic_cast<RenderBox*>(e->renderObject());
  if (!box || !box->attached() || !box->hasSize()) return {};
  return QRectF(box->localToGlobal(QPointF()), box->size());
}

}  // namespace

// ---- Focus

class FocusState : public StateBase {
 public:
  const Focus& w() const { return static_cast<const Focus&>(widgetBase()); }
  FocusNode& node() const { return *_node; }

  void initState() override {
    attachNode();
    if (w().autofocus) scheduleAutofocus();
  }
  void didChangeDependencies() override { reparent(); }
  void activate() override { reparent(); }
  void didUpdateWidget(const Widget& oldBase) override {
    auto& old = static_cast<const Focus&>(oldBase);
    if (old.focusNode != w().focusNode) {
      detachNode();
      attachNode();
      reparent();
    } else {
      configure();
    }
  }
  void dispose() override {
    _alive.reset();
    detachNode();
  }
  WidgetRef build(BuildContext&) override {
    WidgetRef child = w().child;
    // The region the node stands for tells readers it holds focus (a scope only passes it on).
    if (!structural()) {
      SemanticsProperties focus;
      focus.isFocused = _hadPrimary;
      // Keys can reach it: readers (and a walk by keyboard) count it among the focus stops.
      focus.isFocusable = _node->canRequestFocus() && !_node->skipTraversal();
      child = make<Semantics>(std::move(focus), std::move(child));
    }
    return make<FocusMarker>(_node, _node->hasFocus(), structural(), std::move(child));
  }

 protected:
  virtual bool structural() const { return false; }
  // Settings of the widget applied to the node on every configuration.
  virtual void configure() {
    const Focus& f = w();
    if (f.canRequestFocus) {
      _node->setCanRequestFocus(*f.canRequestFocus);
      // A node that may no longer take focus gives it up, once the build is over.
      if (!*f.canRequestFocus && _node->hasPrimaryFocus()) {
        std::weak_ptr<bool> alive = _alive;
        Scheduler::instance().scheduleMicrotask([this, alive] {
          if (!alive.expired() && _node && !_node->canRequestFocus()) _node->unfocus();
        });
      }
    }
    if (f.skipTraversal) _node->setSkipTraversal(*f.skipTraversal);
    if (f.descendantsAreFocusable) _node->setDescendantsAreFocusable(*f.descendantsAreFocusable);
    if (f.descendantsAreTraversable || _own) _node->setDescendantsAreTraversable(f.descendantsAreTraversable.value_or(true));
    if (f.onKeyEvent || _own) _node->onKeyEvent = f.onKeyEvent;
    if (!f.debugLabel.isEmpty()) _node->debugLabel = f.debugLabel;
    if (auto* scope = dynamic_cast<FocusScopeNode*>(_node); scope && dynamic_cast<const FocusScope*>(&f)) {
      auto& policy = static_cast<const FocusScope&>(f).traversalPolicy;
      if (policy || _own) scope->traversalPolicy = policy;
      const auto& fs = static_cast<const FocusScope&>(f);
      if (fs.traversalEdgeBehavior || _own)
        scope->traversalEdgeBehavior = fs.traversalEdgeBehavior.value_or(TraversalEdgeBehavior::closedLoop);
      if (fs.directionalTraversalEdgeBehavior || _own)
        scope->directionalTraversalEdgeBehavior =
            fs.directionalTraversalEdgeBehavior.value_or(TraversalEdgeBehavior::stop);
    }
  }

 private:
  void attachNode() {
    if (w().focusNode) {
      _node = w().focusNode;
    } else {
      _own = w().makeNode();
      _node = _own.get();
    }
    _node->context = &context();
    _node->rect = [e = &context()] { return globalBoundsOf(e); };
    _hadFocus = _node->hasFocus();
    _hadPrimary = primary();
    _listener = _node->listen([this] { focusChanged(); });
    configure();
  }
  void detachNode() {
    if (!_node) return;
    _listener.reset();
    if (_own) {
      _own.reset();
    } else {
      // A node lent by the owner: leave the tree and forget this place, unless another Focus
      // has taken the node since (a move within one rebuild disposes the old place last).
      if (_node->context == &context()) {
        _node->setParent(nullptr);
        _node->context = nullptr;
        _node->rect = nullptr;
      }
      if (w().onKeyEvent) _node->onKeyEvent = nullptr;
    }
    _node = nullptr;
  }
  void reparent() {
    FocusNode& parent = Focus::parentNodeFor(context());
    if (&parent != _node && _node->parent() != &parent) _node->setParent(&parent);
  }
  bool primary() const { return _node->hasPrimaryFocus() && !_node->isScope(); }
  void focusChanged() {
    const bool has = _node->hasFocus(), isPrimary = primary();
    if (has == _hadFocus && isPrimary == _hadPrimary) return;
    _hadPrimary = isPrimary;
    if (has != _hadFocus) {
      _hadFocus = has;
      if (w().onFocusChange) w().onFocusChange(has);
    }
    if (mounted()) setState();
  }
  void scheduleAutofocus() {
    std::weak_ptr<bool> alive = _alive;
    Scheduler::instance().addPostFrameCallback([this, alive](Duration) {
      if (alive.expired() || !_node) return;
      // Autofocus only where the enclosing scope has not chosen a node yet.
      FocusScopeNode* scope = _node->enclosingScope();
      if (scope && scope->focusedChild() && scope->focusedChild() != scope) return;
      _node->requestFocus();
    });
  }

  FocusNode* _node = nullptr;
  std::unique_ptr<FocusNode> _own;
  ListenerHandle _listener;
  bool _hadFocus = false, _hadPrimary = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

std::unique_ptr<StateBase> Focus::createState() const { return std::make_unique<FocusState>(); }

std::unique_ptr<FocusNode> Focus::makeNode() const { return std::make_unique<FocusNode>(debugLabel); }

FocusNode* Focus::maybeOf(BuildContext& context, bool scopeOk) {
  InheritedElement* e = markerElement(context, false);
  while (e && !scopeOk && static_cast<const FocusMarker&>(e->widget()).node->isScope()) {
    if (!e->parent()) return nullptr;
    e = markerElement(*e->parent(), false);
  }
  if (!e) return nullptr;
  context.dependOnInheritedElement(*e);
  return static_cast<const FocusMarker&>(e->widget()).node;
}

bool Focus::isAt(BuildContext& context) {
  FocusNode* n = maybeOf(context);
  return n && n->hasFocus();
}

FocusNode& Focus::parentNodeFor(BuildContext& context) {
  if (InheritedElement* e = markerElement(context, true)) {
    context.dependOnInheritedElement(*e, kNodeAspect);
    return *static_cast<const FocusMarker&>(e->widget()).node;
  }
  return FocusManager::instance().rootScope();
}

std::unique_ptr<FocusNode> FocusScope::makeNode() const {
  auto n = std::make_unique<FocusScopeNode>(debugLabel);
  return n;
}

FocusScopeNode* FocusScope::of(BuildContext& context) {
  for (InheritedElement* e = markerElement(context, false); e;) {
    FocusNode* n = static_cast<const FocusMarker&>(e->widget()).node;
    if (n->isScope()) {
      context.dependOnInheritedElement(*e);
      return static_cast<FocusScopeNode*>(n);
    }
    if (!e->parent()) break;
    e = markerElement(*e->parent(), false);
  }
  return &FocusManager::instance().rootScope();
}

// ---- FocusTraversalGroup: a Focus whose own node is a group node carrying the policy.

namespace {

class GroupFocus final : public Focus {
 public:
  GroupFocus(WidgetRef child, std::shared_ptr<FocusTraversalPolicy> policy)
      : Focus(std::move(child)), policy(std::move(policy)) {
    canRequestFocus = false;
    skipTraversal = true;
  }
  std::shared_ptr<FocusTraversalPolicy> policy;
  std::unique_ptr<StateBase> createState() const override;

 protected:
  std::unique_ptr<FocusNode> makeNode() const override { return std::make_unique<FocusTraversalGroupNode>(debugLabel); }
};

class GroupFocusState final : public FocusState {
 protected:
  // Not what Focus::maybeOf answers: the group is no focus target.
  bool structural() const override { return true; }
  void configure() override {
    FocusState::configure();
    static_cast<FocusTraversalGroupNode&>(node()).traversalPolicy = static_cast<const GroupFocus&>(widgetBase()).policy;
  }
};

std::unique_ptr<StateBase> GroupFocus::createState() const { return std::make_unique<GroupFocusState>(); }

// Publishes the group's policy to FocusTraversalGroup::maybeOf.
using GroupMarker = InheritedValue<FocusTraversalPolicy*>;

class FocusTraversalGroupState final : public State<FocusTraversalGroup> {
 public:
  WidgetRef build(BuildContext&) override {
    const auto& g = widget();
    if (g.policy) _fallback.reset();
    else if (!_fallback) _fallback = std::make_shared<ReadingOrderTraversalPolicy>();
    auto policy = g.policy ? g.policy : _fallback;
    auto focus = make<GroupFocus>(make<GroupMarker>(policy.get(), g.child), policy);
    focus->descendantsAreFocusable = g.descendantsAreFocusable;
    focus->descendantsAreTraversable = g.descendantsAreTraversable;
    return focus;
  }

 private:
  std::shared_ptr<FocusTraversalPolicy> _fallback;  // kept across builds: it holds history
};

}  // namespace

FocusTraversalGroup::FocusTraversalGroup(WidgetRef child, std::shared_ptr<FocusTraversalPolicy> policy, KeyRef key)
    : StatefulWidget(std::move(key)), child(std::move(child)), policy(std::move(policy)) {}

std::unique_ptr<StateBase> FocusTraversalGroup::createState() const {
  return std::make_unique<FocusTraversalGroupState>();
}

FocusTraversalPolicy* FocusTraversalGroup::maybeOf(BuildContext& context) {
  auto* m = context.dependOnInheritedWidgetOfExactType<GroupMarker>();
  return m ? m->value : nullptr;
}

WidgetRef ExcludeFocus::build(BuildContext&) const {
  auto f = make<Focus>(child);
  f->canRequestFocus = false;
  f->skipTraversal = true;
  f->descendantsAreFocusable = !excluding;
  return f;
}

// ---- Actions and Shortcuts: nodes that take no focus and carry the tables.

namespace {

class StructuralFocus final : public Focus {
 public:
  StructuralFocus(WidgetRef child, std::function<void(FocusNode&)> apply)
      : Focus(std::move(child)), apply(std::move(apply)) {
    canRequestFocus = false;
    skipTraversal = true;
  }
  std::function<void(FocusNode&)> apply;
  std::unique_ptr<StateBase> createState() const override;
};

class StructuralFocusState final : public FocusState {
 protected:
  bool structural() const override { return true; }
  void configure() override {
    FocusState::configure();
    static_cast<const StructuralFocus&>(widgetBase()).apply(node());
  }
};

std::unique_ptr<StateBase> StructuralFocus::createState() const { return std::make_unique<StructuralFocusState>(); }

class ActionsState final : public State<Actions> {
 public:
  WidgetRef build(BuildContext&) override {
    auto table = widget().actions;
    return make<StructuralFocus>(widget().child, [table](FocusNode& n) {
      n.actions.clear();
      for (const auto& [type, action] : table) n.actions[type] = action;
    });
  }
};

class ShortcutsState final : public State<Shortcuts> {
 public:
  WidgetRef build(BuildContext&) override {
    auto table = widget().shortcuts;
    return make<StructuralFocus>(widget().child, [table](FocusNode& n) { n.shortcuts = table; });
  }
};

}  // namespace

std::unique_ptr<StateBase> Actions::createState() const { return std::make_unique<ActionsState>(); }
std::unique_ptr<StateBase> Shortcuts::createState() const { return std::make_unique<ShortcutsState>(); }

Action* Actions::find(BuildContext& context, const Intent& intent) {
  InheritedElement* e = markerElement(context, true);
  if (!e) return nullptr;
  Action* a = findAction(static_cast<const FocusMarker&>(e->widget()).node, intent);
  return a && a->isEnabled(intent) ? a : nullptr;
}

bool Actions::maybeInvoke(BuildContext& context, const Intent& intent) {
  Action* a = find(context, intent);
  if (!a) return false;
  a->invoke(intent);
  return true;
}

Shortcuts::Map defaultActivationShortcuts() {
  auto activate = std::make_shared<ActivateIntent>();
  return {
      {SingleActivator{Qt::Key_Return}, activate},
      {SingleActivator{Qt::Key_Enter}, activate},
      {SingleActivator{Qt::Key_Space}, activate},
      {SingleActivator{Qt::Key_Select}, activate},
      {SingleActivator{Qt::Key_Escape}, std::make_shared<DismissIntent>()},
  };
}

// ---- FocusableActionDetector

namespace {

class FocusableActionDetectorState final : public State<FocusableActionDetector> {
 public:
  void initState() override {
    _keyListener = FocusManager::instance().focusMovedByKey().listen([this] { updateHighlights(); });
  }
  void dispose() override { _keyListener.reset(); }
  void didUpdateWidget(const Widget& oldBase) override {
    auto& old = static_cast<const FocusableActionDetector&>(oldBase);
    if (old.enabled != widget().enabled) updateHighlights();
  }

  WidgetRef build(BuildContext&) override {
    const auto& d = widget();
    auto region = make<MouseRegion>(d.child, d.enabled ? d.mouseCursor : MouseCursor::defer);
    region->opaque = false;
    region->hitTestBehavior = HitTestBehavior::deferToChild;
    region->onEnter = [this](const PointerEvent&) { setHovered(true); };
    region->onExit = [this](const PointerEvent&) { setHovered(false); };
    auto focus = make<Focus>(region, d.focusNode);
    focus->autofocus = d.autofocus;
    focus->canRequestFocus = d.enabled;
    focus->descendantsAreFocusable = d.descendantsAreFocusable;
    focus->onFocusChange = [this](bool f) {
      _focused = f;
      if (widget().onFocusChange) widget().onFocusChange(f);
      updateHighlights();
    };
    Shortcuts::Map keys = d.shortcuts;
    for (auto& s : defaultActivationShortcuts()) keys.push_back(s);
    Actions::Map actions = d.enabled ? d.actions : Actions::Map{};
    return make<Actions>(std::move(actions), make<Shortcuts>(std::move(keys), focus));
  }

 private:
  void setHovered(bool h) {
    _hovered = h;
    updateHighlights();
  }
  void updateHighlights() {
    const auto& d = widget();
    const bool hover = _hovered && d.enabled;
    const bool focus = _focused && d.enabled && FocusManager::instance().focusMovedByKey().value();
    if (hover != _shownHover) {
      _shownHover = hover;
      if (d.onShowHoverHighlight) d.onShowHoverHighlight(hover);
    }
    if (focus != _shownFocus) {
      _shownFocus = focus;
      if (d.onShowFocusHighlight) d.onShowFocusHighlight(focus);
    }
  }
  bool _hovered = false, _focused = false, _shownHover = false, _shownFocus = false;
  ListenerHandle _keyListener;
};

}  // namespace

std::unique_ptr<StateBase> FocusableActionDetector::createState() const {
  return std::make_unique<FocusableActionDetectorState>();
}

}  // namespace tk
