#include "toolkit/rendering/semantics.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace tk {

bool SemanticsProperties::sameAs(const SemanticsProperties& o) const {
  auto sameActions = [](const SemanticsProperties& p) {
    return std::array{bool(p.onTap), bool(p.onDismiss), bool(p.onIncrease), bool(p.onDecrease), bool(p.onFocus),
                      bool(p.onDidGainAccessibilityFocus), bool(p.onDidLoseAccessibilityFocus), bool(p.onCopy),
                      bool(p.onCut), bool(p.onPaste), bool(p.onShowMenu)};
  };
  return label == o.label && value == o.value && hint == o.hint && increasedValue == o.increasedValue &&
         decreasedValue == o.decreasedValue && isButton == o.isButton && isEnabled == o.isEnabled &&
         isSelected == o.isSelected && isFocusable == o.isFocusable && isSlider == o.isSlider &&
         isTextField == o.isTextField && isHeader == o.isHeader && isTabPanel == o.isTabPanel && isFocused == o.isFocused &&
         isReadOnly == o.isReadOnly && isObscured == o.isObscured && isMultiline == o.isMultiline &&
         isList == o.isList && isListItem == o.isListItem && isDialog == o.isDialog && isAlert == o.isAlert &&
         isModal == o.isModal &&
         liveRegion == o.liveRegion && checked == o.checked && range == o.range && expanded == o.expanded && maxValueLength == o.maxValueLength &&
         currentValueLength == o.currentValueLength && sameActions(*this) == sameActions(o);
}

const SemanticsNode* SemanticsNode::find(const std::function<bool(const SemanticsNode&)>& matches) const {
  if (matches(*this)) return this;
  for (const SemanticsNode& c : children)
    if (const SemanticsNode* f = c.find(matches)) return f;
  return nullptr;
}

const SemanticsNode* SemanticsNode::findByLabel(const QString& l) const {
  return find([&](const SemanticsNode& n) { return n.label == l; });
}

namespace {

void merge(SemanticsNode& into, const SemanticsProperties& c) {
  auto join = [](QString& a, const QString& b) {
    if (b.isEmpty()) return;
    a = a.isEmpty() ? b : a + QLatin1Char('\n') + b;
  };
  auto first = [](auto& a, const auto& b) {
    if (!a && b) a = b;
  };
  join(into.label, c.label);
  join(into.value, c.value);
  join(into.hint, c.hint);
  if (into.increasedValue.isEmpty()) into.increasedValue = c.increasedValue;
  if (into.decreasedValue.isEmpty()) into.decreasedValue = c.decreasedValue;
  for (auto flag : {&SemanticsProperties::isButton, &SemanticsProperties::isSelected, &SemanticsProperties::isFocusable,
                    &SemanticsProperties::isSlider, &SemanticsProperties::isTextField, &SemanticsProperties::isHeader,
                    &SemanticsProperties::isTabPanel, &SemanticsProperties::isFocused, &SemanticsProperties::isReadOnly, &SemanticsProperties::isObscured,
                    &SemanticsProperties::isMultiline, &SemanticsProperties::isList, &SemanticsProperties::isListItem,
                    &SemanticsProperties::isDialog, &SemanticsProperties::isAlert, &SemanticsProperties::isModal})
    into.*flag |= c.*flag;
  into.isEnabled &= c.isEnabled;
  into.liveRegion = std::max(into.liveRegion, c.liveRegion);  // the more urgent telling
  first(into.checked, c.checked);
  first(into.expanded, c.expanded);
  first(into.range, c.range);
  first(into.maxValueLength, c.maxValueLength);
  first(into.currentValueLength, c.currentValueLength);
  for (auto action : {&SemanticsProperties::onTap, &SemanticsProperties::onDismiss, &SemanticsProperties::onIncrease,
                      &SemanticsProperties::onDecrease, &SemanticsProperties::onFocus,
                      &SemanticsProperties::onDidGainAccessibilityFocus,
                      &SemanticsProperties::onDidLoseAccessibilityFocus, &SemanticsProperties::onCopy,
                      &SemanticsProperties::onCut, &SemanticsProperties::onPaste, &SemanticsProperties::onShowMenu})
    first(into.*action, c.*action);
}

// Whether an object of the subtree below `object` says it holds keyboard focus.
bool focusBelow(RenderObject& object) {
  bool found = false;
  object.visitChildren([&](RenderObject& child) {
    if (found) return;
    SemanticsConfiguration c;
    child.describeSemanticsConfiguration(c);
    found = c.isFocused || focusBelow(child);
  });
  return found;
}

// Where a blocking object's scope began in the node being filled: the children it had then, and
// its texts and flags then (its own configuration, for a node that began there).
struct BlockScope {
  size_t children = 0;
  const SemanticsConfiguration* own = nullptr;
  const SemanticsProperties* saved = nullptr;
};

// Back to how `node` stood where `scope` began: what was collected since lies under a barrier.
void dropBlocked(SemanticsNode& node, const BlockScope& scope) {
  if (node.children.size() > scope.children) node.children.erase(node.children.begin() + qsizetype(scope.children), node.children.end());
  static_cast<SemanticsProperties&>(node) = scope.saved ? *scope.saved : SemanticsProperties{};
  if (scope.own) merge(node, *scope.own);
}

// The nodes being filled while the tree is built, outermost first, each with the configuration
// of the object that began it. A non-boundary object moves its node's content into a holder of
// its own while it collects: the outer entries for that node are then empty. `dropUntil`: the
// children to drop once the node's own collecting is over (an inner frame still writes into the
// last one until then).
struct Filling {
  SemanticsNode* node;
  const SemanticsConfiguration* own;
  size_t dropUntil = 0;
};
thread_local std::vector<Filling> filling;

// The barrier of a modal layer is reached: what was collected before it anywhere in the tree is
// out of reach and goes, texts merged into the nodes above included; the branch that leads to the
// barrier stays.
void dropAllBefore() {
  for (size_t i = 0; i < filling.size(); ++i) {
    Filling& f = filling[i];
    SemanticsNode& n = *f.node;
    const bool innermost = i + 1 == filling.size();
    // An outer entry with no children handed its content on; the others keep their last child,
    // the node the barrier is being filled into.
    if (!innermost && n.children.empty()) continue;
    if (innermost) n.children.clear();
    else f.dropUntil = std::max(f.dropUntil, n.children.size() - 1);
    static_cast<SemanticsProperties&>(n) = SemanticsProperties{};
    if (f.own) merge(n, *f.own);
  }
}

void collect(RenderObject& object, RenderObject& root, SemanticsNode& parent, const BlockScope& scope) {
  SemanticsConfiguration c;
  object.describeSemanticsConfiguration(c);
  // A part left out (a control's own press region, a card that speaks for its contents) may
  // still hold the keyboard focus: the node that stands for it holds it then.
  if (c.isHidden) {
    if (c.isFocused || focusBelow(object)) parent.isFocused = true;
    return;
  }
  if (c.blocksAllPreviousNodes) dropAllBefore();
  else if (c.blocksPreviousNodes) dropBlocked(parent, scope);
  SemanticsNode* target = &parent;
  if (c.isSemanticBoundary) {
    SemanticsNode n;
    n.rect = object.getTransformTo(&root).mapRect(object.semanticBounds());
    parent.children.push_back(std::move(n));
    target = &parent.children.back();
  }
  merge(*target, c);
  if (c.excludeChildren) {
    if (focusBelow(object)) target->isFocused = true;
    return;
  }
  if (c.textsDescribe && !c.isSemanticBoundary) {
    SemanticsNode described;
    filling.push_back({&described, nullptr});
    object.visitChildren([&](RenderObject& child) { collect(child, root, described, BlockScope{}); });
    filling.pop_back();
    described.hint = described.hint.isEmpty() ? described.label : described.label + QLatin1Char('\n') + described.hint;
    described.label.clear();
    merge(*target, described);
    for (SemanticsNode& n : described.children) target->children.push_back(std::move(n));
    return;
  }
  // Children are collected into a local list first: push_back may move `target`'s storage.
  SemanticsNode holder = std::move(*target);
  std::optional<SemanticsProperties> saved;
  BlockScope inner = scope;
  if (c.isSemanticBoundary || &object == &root) {
    inner = BlockScope{0, &c, nullptr};
  } else if (c.isBlockingScope) {
    saved = static_cast<const SemanticsProperties&>(holder);
    inner = BlockScope{holder.children.size(), nullptr, &*saved};
  }
  const SemanticsConfiguration* own = c.isSemanticBoundary || &object == &root || filling.empty() ? &c : filling.back().own;
  filling.push_back({&holder, own});
  object.visitChildren([&](RenderObject& child) { collect(child, root, holder, inner); });
  const size_t dropped = std::min(filling.back().dropUntil, holder.children.size());
  filling.pop_back();
  holder.children.erase(holder.children.begin(), holder.children.begin() + qsizetype(dropped));
  *target = std::move(holder);
}

}  // namespace

SemanticsNode buildSemanticsTree(RenderObject& root) {
  SemanticsNode top;
  top.rect = root.semanticBounds();
  std::vector<Filling> outer = std::exchange(filling, {});  // a tree built while another is
  collect(root, root, top, BlockScope{});
  filling = std::move(outer);
  return top;
}

}  // namespace tk
