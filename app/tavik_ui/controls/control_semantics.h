/*
 * Pairs a widget that holds a control's accessibility data with the render object that exposes it;
 * the data reaches the render object in one piece through setData.
 */
#pragma once
#include "toolkit/widgets/semantics.h"

namespace tavik {

// What a kit control tells accessibility about itself, as one node that hides its content's own
// semantics.
using ControlSemanticsData = tk::SemanticsProperties;

class RenderControlSemantics final : public tk::RenderSemantics {
 public:
  // Both flags are set once here and setData does not touch them, so an update needs to carry just
  // the properties.
  RenderControlSemantics() {
    setContainer(true);
    setExcludeChildren(true);
  }
  void setData(ControlSemanticsData data) { setProperties(std::move(data)); }
  const ControlSemanticsData& data() const { return properties(); }
  QString debugName() const override { return QStringLiteral("RenderControlSemantics"); }
};

class ControlSemantics final : public tk::SingleChildRenderObjectWidget {
 public:
  ControlSemantics(ControlSemanticsData data, tk::WidgetRef child)
      : tk::SingleChildRenderObjectWidget(std::move(child)), data(std::move(data)) {}
  ControlSemanticsData data;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& c) const override;
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const override;
};

}  // namespace tavik
