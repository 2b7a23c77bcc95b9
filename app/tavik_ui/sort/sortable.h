#pragma once
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/inherited.h"

#include <optional>

namespace tavik {

// Whether the lists below are in sort mode. Notifies when the mode changes.
class SortModeScope final : public tk::InheritedWidget {
 public:
  SortModeScope(bool sorting, tk::WidgetRef child) : tk::InheritedWidget(std::move(child)), sorting(sorting) {}
  bool sorting;
  bool updateShouldNotify(const tk::InheritedWidget& old) const override {
    return static_cast<const SortModeScope&>(old).sorting != sorting;
  }
  static const SortModeScope* maybeOf(tk::BuildContext& context);
};

// A row's place in a sortable list and whether the list is being sorted.
struct SortableItemRecord {
  int index = 0;
  bool sorting = false;
  bool operator==(const SortableItemRecord&) const = default;
};

class _SortableItemScope final : public tk::InheritedWidget {
 public:
  _SortableItemScope(SortableItemRecord item, tk::WidgetRef child) : tk::InheritedWidget(std::move(child)), item(item) {}
  SortableItemRecord item;
  bool updateShouldNotify(const tk::InheritedWidget& old) const override {
    return !(static_cast<const _SortableItemScope&>(old).item == item);
  }
};

// One row of a sortable list: in sort mode a drag anywhere on it starts reordering (at once
// with a mouse or trackpad, after a long press on touch); the row finds its index and the mode
// through `maybeOf`.
class SortableItem final : public tk::StatelessWidget {
 public:
  SortableItem(int index, tk::WidgetRef child, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), index(index), child(std::move(child)) {}
  int index;
  tk::WidgetRef child;
  tk::WidgetRef build(tk::BuildContext& context) const override;
  static std::optional<SortableItemRecord> maybeOf(tk::BuildContext& context);
  // False without a sortable item around.
  static bool isSorting(tk::BuildContext& context);
};

// A row's trailing slot: its own trailing part, or in sort mode the sort handle, animated in
// over 650 ms and out over 420 ms.
class SortableTrailing final : public tk::StatefulWidget {
 public:
  SortableTrailing(SortableItemRecord item, tk::WidgetRef trailing, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), item(item), trailing(std::move(trailing)) {}
  SortableItemRecord item;
  tk::WidgetRef trailing;
  static constexpr tk::Duration kEnter = std::chrono::milliseconds(650);
  static constexpr tk::Duration kLeave = std::chrono::milliseconds(420);
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _SortableTrailingState final : public tk::State<SortableTrailing> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& old) override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  const tk::AnimationController& controller() const { return *_controller; }

 private:
  tk::AnimationControllerRef _controller;
};

// The sort handle: a 40-pixel circle with three lines in a 48 × 48 target. Focused, Space or a
// select key picks the row up; Up and Down then move it one place in the nearest reorderable
// list; Escape, Space or a select key (or losing focus) puts it down.
class SortHandle final : public tk::StatefulWidget {
 public:
  explicit SortHandle(int index, tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)), index(index) {}
  int index;
  static constexpr tk::Duration kFillDuration = std::chrono::milliseconds(200);
  static constexpr tk::Duration kRevealDuration = std::chrono::milliseconds(200);
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _SortHandleState final : public tk::State<SortHandle> {
 public:
  void didUpdateWidget(const tk::Widget& old) override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  bool focused() const { return _focused; }
  bool pickedUp() const { return _pickedUp; }
  tk::FocusNode& focusNode() { return _node; }

 private:
  tk::KeyEventResult _handleKey(const tk::KeyEvent& event);
  void revealAfterMove(bool grew);
  void _handleFocusChange(bool focused);
  bool _focused = false, _pickedUp = false;
  tk::FocusNode _node;
  ViewGuard _guard{this};
};

}  // namespace tavik
