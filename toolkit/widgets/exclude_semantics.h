#pragma once
#include "toolkit/widgets/render_object_widget.h"
#include "toolkit/rendering/box.h"

namespace tk {

// Leaves its subtree out of the semantics tree while `excluding` (it still lays out, paints and
// takes pointer input).
class RenderExcludeSemantics final : public RenderProxyBox {
 public:
  bool excluding() const { return _excluding; }
  void setExcluding(bool v);
  void describeSemanticsConfiguration(SemanticsConfiguration& c) const override { c.isHidden = _excluding; }
  QString debugName() const override { return QStringLiteral("RenderExcludeSemantics"); }

 private:
  bool _excluding = true;
};

class ExcludeSemantics final : public SingleChildRenderObjectWidget {
 public:
  explicit ExcludeSemantics(WidgetRef child, bool excluding = true, KeyRef key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)), excluding(excluding) {}
  bool excluding;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& c) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

}  // namespace tk
