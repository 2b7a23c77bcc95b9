#pragma once
#include "toolkit/foundation/listenable.h"
#include "toolkit/rendering/box.h"

#include <memory>

namespace tk {

class SnapshotLayer;

// Switches the snapshot views that share it: while `allowSnapshotting`, they draw their child
// once into an image and reuse it. Listeners hear of every change of the switch and of clears.
class SnapshotController final : public ChangeNotifier {
 public:
  explicit SnapshotController(bool allowSnapshotting = false) : _allow(allowSnapshotting) {}
  bool allowSnapshotting() const { return _allow; }
  // Notifies only when the value changes.
  void setAllowSnapshotting(bool allow);
  // Drops the images taken; views still allowed take fresh ones when next drawn.
  void clear() { notifyListeners(); }

 private:
  bool _allow;
};

using SnapshotControllerRef = std::shared_ptr<SnapshotController>;

// How a child that cannot be drawn into an image (its drawing reads the scene behind it or
// where it is placed) is treated while snapshots are allowed.
enum class SnapshotMode {
  permissive,  // drawn live
  forced,      // captured as it paints offscreen
};

// Draws its child from a snapshot (SnapshotLayer) while the controller allows it; hit testing
// and semantics always reach the live child. Its own repaint boundary.
class RenderSnapshot final : public RenderProxyBox {
 public:
  explicit RenderSnapshot(SnapshotControllerRef controller = nullptr);
  ~RenderSnapshot() override;
  const SnapshotControllerRef& controller() const { return _controller; }
  void setController(SnapshotControllerRef controller);
  void setMode(SnapshotMode mode);
  // Whether a change of size (or pixel ratio) retakes the image; else the old image stays,
  // drawn at the size it was taken at.
  void setAutoResize(bool autoResize);
  void setDevicePixelRatio(double ratio);
  bool isRepaintBoundary() const override { return true; }
  ContainerLayerRef updateCompositedLayer(ContainerLayerRef oldLayer) override;
  QString debugName() const override { return QStringLiteral("RenderSnapshot"); }

 protected:
  void performLayout() override;

 private:
  bool allowed() const { return _controller && _controller->allowSnapshotting(); }
  void configure(SnapshotLayer& layer) const;
  // The controller changed or cleared: drop the image and composite again, without
  // repainting the child when the layer is in place.
  void handleController();
  SnapshotControllerRef _controller;
  ListenerHandle _listener;
  SnapshotMode _mode = SnapshotMode::permissive;
  bool _autoResize = false;
  double _ratio = 1;
};

}  // namespace tk
