#pragma once
#include "toolkit/rendering/box.h"

namespace tk {

// Hands the pointer events that reach it through hit testing to callbacks, one per kind of
// event. Sized like its child; without one it fills bounded constraints.
class RenderPointerListener : public RenderProxyBoxWithHitTestBehavior {
 public:
  using Callback = std::function<void(const PointerEvent&)>;
  Callback onPointerDown, onPointerMove, onPointerUp, onPointerCancel, onPointerHover, onPointerSignal,
      onPointerPanZoomStart, onPointerPanZoomUpdate, onPointerPanZoomEnd;
  void handleEvent(const PointerEvent& event, const HitTestEntry& entry) override;
  QString debugName() const override { return QStringLiteral("RenderPointerListener"); }

 protected:
  QSizeF computeDryLayout(const BoxConstraints& c) override;
};

}  // namespace tk
