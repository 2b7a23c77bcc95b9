#pragma once
#include "toolkit/rendering/box.h"
#include "toolkit/widgets/render_object_widget.h"

namespace tavik {

// What a kit control tells accessibility about itself, as one node that hides its content's own
// semantics. The toolkit's semantics tree has no toggled, checked or adjustable flags yet: an on
// switch or a checked box reports itself selected, and a slider reports its value text.
struct ControlSemanticsData {
  QString label, value;
  bool isButton = false, isEnabled = true, isSelected = false, isFocusable = false;
  std::function<void()> onTap;
};

class RenderControlSemantics final : public tk::RenderProxyBox {
 public:
  void setData(ControlSemanticsData data);
  const ControlSemanticsData& data() const { return _data; }
  void describeSemanticsConfiguration(tk::SemanticsConfiguration& c) const override;
  QString debugName() const override { return QStringLiteral("RenderControlSemantics"); }

 private:
  ControlSemanticsData _data;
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
