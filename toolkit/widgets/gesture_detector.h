#pragma once
#include "toolkit/gestures/drag.h"
#include "toolkit/gestures/long_press.h"
#include "toolkit/gestures/scale.h"
#include "toolkit/gestures/tap.h"
#include "toolkit/rendering/pointer_listener.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/render_object_widget.h"

#include <typeindex>

namespace tk {

// Raw pointer events of the area under its child (or of its own area without one).
class Listener final : public SingleChildRenderObjectWidget {
 public:
  explicit Listener(WidgetRef child = nullptr, KeyRef key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)) {}
  RenderPointerListener::Callback onPointerDown, onPointerMove, onPointerUp, onPointerCancel, onPointerHover,
      onPointerSignal, onPointerPanZoomStart, onPointerPanZoomUpdate, onPointerPanZoomEnd;
  HitTestBehavior behavior = HitTestBehavior::deferToChild;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// Makes and configures one recognizer of a RawGestureDetector. The recognizer is made once
// and configured again on every rebuild, so it keeps its pointers across rebuilds.
struct GestureRecognizerFactory {
  std::type_index type;
  std::function<std::unique_ptr<GestureRecognizer>()> create;
  std::function<void(GestureRecognizer&)> configure;
};

template <class R>
GestureRecognizerFactory recognizerFactory(std::function<void(R&)> configure) {
  return {std::type_index(typeid(R)), [] { return std::make_unique<R>(); },
          [configure = std::move(configure)](GestureRecognizer& r) {
            if (configure) configure(static_cast<R&>(r));
          }};
}

class RawGestureDetectorState;

// Offers each pointer that goes down on it to its recognizers, in the order given; they
// compete in the pointer's arena. The ambient gesture settings reach every recognizer.
class RawGestureDetector final : public StatefulWidget {
 public:
  RawGestureDetector(std::vector<GestureRecognizerFactory> gestures, WidgetRef child, KeyRef key = nullptr)
      : StatefulWidget(std::move(key)), gestures(std::move(gestures)), child(std::move(child)) {}
  std::vector<GestureRecognizerFactory> gestures;
  WidgetRef child;
  // Unset: translucent without a child (the area itself takes pointers), else deferToChild.
  std::optional<HitTestBehavior> behavior;
  bool excludeFromSemantics = false;
  // What accessibility's tap action does (GestureDetector fills it in).
  std::function<void()> semanticsTap;
  std::unique_ptr<StateBase> createState() const override;
};

class RawGestureDetectorState final : public State<RawGestureDetector> {
 public:
  void initState() override;
  void didUpdateWidget(const Widget& oldWidget) override;
  void dispose() override;
  WidgetRef build(BuildContext& context) override;
  // The live recognizer of a type, or null (tests and callers that replace a callback).
  GestureRecognizer* recognizer(std::type_index type) const;

 private:
  void sync();
  void offer(const PointerEvent& down);
  std::vector<std::pair<std::type_index, std::unique_ptr<GestureRecognizer>>> _recognizers;
};

// The common gestures by callback: a recognizer is made for each gesture that has one.
// Double tap is offered before tap, so a lone tap waits until a second one can no longer
// come; pan and scale should not be used together (scale already reports the pan).
class GestureDetector final : public StatelessWidget {
 public:
  explicit GestureDetector(WidgetRef child = nullptr, KeyRef key = nullptr)
      : StatelessWidget(std::move(key)), child(std::move(child)) {}
  WidgetRef child;
  std::function<void(const TapDetails&)> onTapDown, onTapUp, onSecondaryTapDown, onSecondaryTapUp, onDoubleTapDown;
  std::function<void()> onTap, onTapCancel, onSecondaryTap, onSecondaryTapCancel, onDoubleTap, onDoubleTapCancel;
  std::function<void(const LongPressDetails&)> onLongPressDown, onLongPressStart, onLongPressMoveUpdate, onLongPressEnd;
  std::function<void()> onLongPress, onLongPressUp, onLongPressCancel;
  std::function<void(const DragDownDetails&)> onVerticalDragDown, onHorizontalDragDown, onPanDown;
  std::function<void(const DragStartDetails&)> onVerticalDragStart, onHorizontalDragStart, onPanStart;
  std::function<void(const DragUpdateDetails&)> onVerticalDragUpdate, onHorizontalDragUpdate, onPanUpdate;
  std::function<void(const DragEndDetails&)> onVerticalDragEnd, onHorizontalDragEnd, onPanEnd;
  std::function<void()> onVerticalDragCancel, onHorizontalDragCancel, onPanCancel;
  std::function<void(const ScaleStartDetails&)> onScaleStart;
  std::function<void(const ScaleUpdateDetails&)> onScaleUpdate;
  std::function<void(const ScaleEndDetails&)> onScaleEnd;
  std::optional<HitTestBehavior> behavior;
  bool excludeFromSemantics = false;
  DragStartBehavior dragStartBehavior = DragStartBehavior::start;
  std::set<PointerDeviceKind> supportedDevices;  // empty: every kind
  WidgetRef build(BuildContext& context) const override;
};

}  // namespace tk
