#pragma once
#include "toolkit/animation/animation_controller.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/gestures/recognizer.h"
#include "toolkit/navigation/overlay_portal.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/component.h"

#include <functional>
#include <memory>
#include <optional>

namespace tk {

class SliverReorderableListState;

// The items of a reorderable list as one sliver, to sit in a viewport beside other slivers: a
// ReorderDragStartListener around an item lifts it (at once for a mouse or trackpad, after a
// long press on touch), a copy of it follows the pointer in the nearest Overlay (above every
// sliver and the scroll view's clip) while the items it passes make room, the enclosing
// scrollable scrolls while the copy is near one of its ends, and releasing drops it:
// `onReorder(from, to)` with `to` the item's final index. Escape, or a cancelled pointer, puts
// it back. Without an Overlay above, the drag still reorders but no copy is drawn.
class SliverReorderableList final : public StatefulWidget {
 public:
  SliverReorderableList(IndexedWidgetBuilder itemBuilder, int itemCount, std::function<void(int from, int to)> onReorder,
                        KeyRef key = nullptr)
      : StatefulWidget(std::move(key)), itemBuilder(std::move(itemBuilder)), itemCount(itemCount),
        onReorder(std::move(onReorder)) {}
  IndexedWidgetBuilder itemBuilder;
  int itemCount;
  std::function<void(int from, int to)> onReorder;
  std::optional<double> itemExtent;
  double estimatedExtent = 64;
  // Wraps the lifted item's copy (a shadow, a scale); `lift` runs from 0 to 1 over
  // kLiftDuration from the moment the item is lifted.
  std::function<WidgetRef(WidgetRef child, int index, AnimationRef<double> lift)> proxyDecorator;
  // Around each item; only the left and right sides apply. The copy takes the item's place
  // inside them.
  EdgeInsets itemPadding;
  // Within kAutoScrollEdge of an end the list scrolls, faster the closer the copy gets: at the
  // edge itself at autoScrollVelocityFactor × kAutoScrollSpeedUnit pixels per second.
  double autoScrollVelocityFactor = 50;
  static constexpr double kAutoScrollEdge = 48;
  static constexpr double kAutoScrollSpeedUnit = 24;
  static constexpr Duration kLiftDuration = std::chrono::milliseconds(250);
  std::unique_ptr<StateBase> createState() const override;
  static SliverReorderableListState* maybeOf(BuildContext& context);
};

class SliverReorderableListState final : public State<SliverReorderableList> {
 public:
  void initState() override;
  void didUpdateWidget(const Widget& old) override;
  void dispose() override;
  WidgetRef build(BuildContext& context) override;

  int itemCount() const { return widget().itemCount; }
  // Moves item `from` to final index `to` through the list's callback.
  void reorder(int from, int to);
  // Offers the pointer of `down` to a drag of item `index`: `delayed` waits for a long press.
  void startItemDragReorder(int index, const PointerEvent& down, bool delayed);
  bool isDragging() const { return _drag.has_value(); }
  std::optional<int> dragIndex() const { return _drag ? std::optional(_drag->index) : std::nullopt; }
  // Where the lifted item would land now.
  std::optional<int> targetIndex() const { return _drag ? std::optional(_drag->target) : std::nullopt; }
  void cancelDrag();

 private:
  friend class ReorderDragRecognizer;
  struct Drag {
    int index = 0, target = 0;
    double extent = 0;  // the lifted item's height
    QSizeF size;        // of the copy: the item inside its padding
    QPointF itemAt;     // the copy's top left when lifted, in window coordinates
    QPointF pointerAt;  // the pointer when lifted, in window coordinates
    double dy = 0;      // how far the pointer has moved down since
    double copyTop() const { return itemAt.y() + dy; }
  };
  void begin(int index, QPointF global);
  void update(QPointF global);
  void drop();
  void autoScroll(Duration elapsed);
  void retarget();
  void endDrag();
  RenderSliverList* sliver() const;
  WidgetRef buildItem(BuildContext& context, int index);
  WidgetRef buildCopy(BuildContext& context);
  std::optional<Drag> _drag;
  std::unique_ptr<GestureRecognizer> _recognizer;
  std::unique_ptr<Ticker> _ticker;
  std::shared_ptr<AnimationController> _lift;
  OverlayPortalControllerRef _portal = std::make_shared<OverlayPortalController>();
  Duration _lastTick{0};
  FocusNode _focus;
};

// Lifts item `index` of the nearest SliverReorderableList when a drag starts on `child`; does
// nothing while not `enabled`. `delayed`: only after a long press (touch manners).
class ReorderDragStartListener final : public StatelessWidget {
 public:
  ReorderDragStartListener(int index, WidgetRef child, bool enabled = true, KeyRef key = nullptr)
      : StatelessWidget(std::move(key)), index(index), child(std::move(child)), enabled(enabled) {}
  int index;
  WidgetRef child;
  bool enabled;
  // None: delayed for touch pointers, immediate for the others.
  std::optional<bool> delayed;
  WidgetRef build(BuildContext& context) const override;
};

}  // namespace tk
