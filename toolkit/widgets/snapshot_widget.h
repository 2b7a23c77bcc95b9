#pragma once
#include "toolkit/rendering/snapshot_box.h"
#include "toolkit/widgets/render_object_widget.h"

namespace tk {

// Draws `child` once into an image at the device pixel ratio while `controller` allows it, and
// then that image each frame (so moving, scaling or fading the subtree as a whole repaints
// none of it); live otherwise. See RenderSnapshot.
class SnapshotWidget final : public SingleChildRenderObjectWidget {
 public:
  SnapshotWidget(SnapshotControllerRef controller, WidgetRef child, SnapshotMode mode = SnapshotMode::permissive,
                 bool autoResize = false, KeyRef key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)),
        controller(std::move(controller)),
        mode(mode),
        autoResize(autoResize) {}
  SnapshotControllerRef controller;
  SnapshotMode mode;
  bool autoResize;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& c) const override;
  void updateRenderObject(BuildContext& c, RenderObject& r) const override;
};

}  // namespace tk
