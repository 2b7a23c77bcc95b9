/*
 * Copies a snapshot widget's settings into its render object, on creation and on each update,
 * along with the device pixel ratio taken from the ambient media query.
 */
#include "toolkit/widgets/snapshot_widget.h"

#include "toolkit/widgets/media_query.h"

namespace tk {

std::unique_ptr<RenderObject> SnapshotWidget::createRenderObject(BuildContext& c) const {
  return createConfigured<RenderSnapshot>(*this, c);
}

void SnapshotWidget::updateRenderObject(BuildContext& c, RenderObject& r) const {
  auto& ro = static_cast<RenderSnapshot&>(r);
  ro.setController(controller);
  ro.setMode(mode);
  ro.setAutoResize(autoResize);
  ro.setDevicePixelRatio(MediaQuery::devicePixelRatioOf(c));
}

}  // namespace tk
