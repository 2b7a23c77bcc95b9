#pragma once
#include "toolkit/animation/animation_controller.h"
#include "toolkit/animation/curves.h"
#include "toolkit/navigation/overlay.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/rendering/box.h"
#include "toolkit/widgets/custom_layout.h"

#include <chrono>

namespace tk {

// Where a tooltip bubble of `childSize` goes in an overlay of `size`: centred on `target` (the
// target's centre) horizontally and kept `margin` inside the overlay; below the target by
// `verticalOffset` when preferred and it fits there (or fits neither side), above otherwise.
QPointF tooltipPositionFor(QSizeF size, QSizeF childSize, QPointF target, double verticalOffset, bool preferBelow,
                           double margin);

class TooltipPositionDelegate final : public SingleChildLayoutDelegate {
 public:
  TooltipPositionDelegate(QPointF target, double verticalOffset, bool preferBelow, double margin)
      : target(target), verticalOffset(verticalOffset), preferBelow(preferBelow), margin(margin) {}
  QPointF target;
  double verticalOffset;
  bool preferBelow;
  double margin;
  BoxConstraints getConstraintsForChild(const BoxConstraints& constraints) const override {
    return constraints.loosen();
  }
  QPointF getPositionForChild(QSizeF size, QSizeF childSize) const override {
    return tooltipPositionFor(size, childSize, target, verticalOffset, preferBelow, margin);
  }
  bool shouldRelayout(const SingleChildLayoutDelegate& old) const override;
};

// Tells accessibility a tooltip of the region below (as its hint: the semantics tree has no
// tooltip property of its own).
class RenderTooltipSemantics final : public RenderProxyBox {
 public:
  void setMessage(QString m);
  const QString& message() const { return _message; }
  void describeSemanticsConfiguration(SemanticsConfiguration& c) const override { c.hint = _message; }
  QString debugName() const override { return QStringLiteral("RenderTooltipSemantics"); }

 private:
  QString _message;
};

class TooltipSemantics final : public SingleChildRenderObjectWidget {
 public:
  TooltipSemantics(QString message, WidgetRef child)
      : SingleChildRenderObjectWidget(std::move(child)), message(std::move(message)) {}
  QString message;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& c) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// How a touch (or a stylus) shows a tooltip; a mouse shows it by hovering.
enum class TooltipTriggerMode { manual, tap, longPress };

class RawTooltipState;

// A bubble shown in the nearest overlay beside its child: while a mouse hovers the child (after
// `waitDuration`, hidden `exitDuration` after it leaves or at once when it presses), or on the
// trigger gesture of a touch (hidden `showDuration` after the finger lifts). The bubble fades
// in and out on the frame clock and takes no pointer input.
class RawTooltip final : public StatefulWidget {
 public:
  RawTooltip(std::function<WidgetRef(BuildContext&)> tooltipBuilder, WidgetRef child, KeyRef key = nullptr)
      : StatefulWidget(std::move(key)), tooltipBuilder(std::move(tooltipBuilder)), child(std::move(child)) {}
  std::function<WidgetRef(BuildContext&)> tooltipBuilder;
  WidgetRef child;
  // Told to accessibility as the child's hint; empty: nothing.
  QString semanticsTooltip;
  Duration waitDuration{0};
  Duration showDuration = std::chrono::milliseconds(1500);
  Duration exitDuration = std::chrono::milliseconds(100);
  Duration fadeInDuration = std::chrono::milliseconds(150);
  Duration fadeOutDuration = std::chrono::milliseconds(75);
  CurveRef curve = Curves::linear;
  TooltipTriggerMode triggerMode = TooltipTriggerMode::longPress;
  bool preferBelow = true;
  double verticalOffset = 24;
  double margin = 10;
  std::unique_ptr<StateBase> createState() const override;
};

class RawTooltipState final : public State<RawTooltip> {
 public:
  void initState() override;
  void didUpdateWidget(const Widget& oldWidget) override;
  void deactivate() override;
  void dispose() override;
  WidgetRef build(BuildContext& context) override;

  // Shows the bubble now (it stays until hidden); false when there is no overlay above.
  bool ensureTooltipVisible();
  // Fades the bubble out.
  void hide();
  // Whether the bubble is in the overlay (showing, or fading in or out).
  bool isShowing() const { return _entry != nullptr; }
  const std::shared_ptr<AnimationController>& controller() const { return _controller; }

 private:
  void entered();
  void exited();
  void pressed(const PointerEvent& e);
  void touchShow();
  void touchLifted();
  void removeEntry();
  QPointF targetCentre() const;

  std::shared_ptr<AnimationController> _controller;
  OverlayEntryRef _entry;
  Timer _showTimer, _hideTimer;
  ListenerId _status = 0;
  bool _hovering = false;
};

}  // namespace tk
