#include "toolkit/rendering/semantics.h"

#include <algorithm>
#include <array>
#include <optional>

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
         liveRegion == o.liveRegion && checked == o.checked && expanded == o.expanded && maxValueLength == o.maxValueLength &&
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

void merge(SemanticsNode& into, const SemanticsConfiguration& c) {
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
                    &SemanticsProperties::isDialog, &SemanticsProperties::isAlert})
    into.*flag |= c.*flag;
  into.isEnabled &= c.isEnabled;
  into.liveRegion = std::max(into.liveRegion, c.liveRegion);  // the more urgent telling
  first(into.checked, c.checked);
  first(into.expanded, c.expanded);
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

void collect(RenderObject& object, RenderObject& root, SemanticsNode& parent, const BlockScope& scope) {
  SemanticsConfiguration c;
  object.describeSemanticsConfiguration(c);
  // A part left out (a control's own press region, a card that speaks for its contents) may
  // still hold the keyboard focus: the node that stands for it holds it then.
  if (c.isHidden) {
    if (c.isFocused || focusBelow(object)) parent.isFocused = true;
    return;
  }
  if (c.blocksPreviousNodes) dropBlocked(parent, scope);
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
  object.visitChildren([&](RenderObject& child) { collect(child, root, holder, inner); });
  *target = std::move(holder);
}

}  // namespace

SemanticsNode buildSemanticsTree(RenderObject& root) {
  SemanticsNode top;
  top.rect = root.semanticBounds();
  collect(root, root, top, BlockScope{});
  return top;
}

}  // namespace tk
