#pragma once
#include "toolkit/rendering/mouse_tracker.h"
#include "toolkit/rendering/view.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/render_object_widget.h"

namespace tk {

// One view of the app: a root element over a render view, driven by the scheduler. Each frame
// builds what is dirty, lays out and paints what is dirty, and composites only the damage.
// Both the host window and tests (headless) use it.
class ViewRoot final {
 public:
  ViewRoot();
  ~ViewRoot();
  ViewRoot(const ViewRoot&) = delete;
  ViewRoot& operator=(const ViewRoot&) = delete;

  // Size, pixel ratio and the rest of the media data come from the host.
  void setMediaData(const MediaQueryData& data);
  const MediaQueryData& mediaData() const { return _media; }
  void setRootWidget(WidgetRef widget);
  void scheduleFrame();
  // The frame's work; runs as a persistent frame callback.
  void drawFrame();

  RenderView& renderView() { return *_renderView; }
  PipelineOwner& pipeline() { return _pipeline; }
  BuildOwner& buildOwner() { return _buildOwner; }
  Element* rootElement() const { return _root.get(); }
  MouseTracker& mouseTracker() { return _mouse; }
  void hitTest(HitTestResult& result, QPointF position);
  // Called after a frame that changed pixels, with the device pixels that changed.
  std::function<void(const QRegion& damage)> onFrameComposited;
  int framesDrawn() const { return _frames; }
  // The device pixels the last frame changed, and their bounding rectangle.
  const QRegion& lastDamageRegion() const { return _lastDamageRegion; }
  const QRect& lastDamage() const { return _lastDamage; }

 private:
  void rebuildRoot();
  std::unique_ptr<RenderView> _renderView;
  PipelineOwner _pipeline;
  BuildOwner _buildOwner;
  std::unique_ptr<Element> _root;
  WidgetRef _userWidget;
  MediaQueryData _media;
  MouseTracker _mouse;
  int _frameCallback = 0;
  int _frames = 0;
  QRegion _lastDamageRegion;
  QRect _lastDamage;
};

}  // namespace tk
