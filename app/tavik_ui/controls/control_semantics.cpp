#include "app/tavik_ui/controls/control_semantics.h"

namespace tavik {

void RenderControlSemantics::setData(ControlSemanticsData d) {
  const bool same = d.label == _data.label && d.value == _data.value && d.isButton == _data.isButton &&
                    d.isEnabled == _data.isEnabled && d.isSelected == _data.isSelected &&
                    d.isFocusable == _data.isFocusable && bool(d.onTap) == bool(_data.onTap);
  _data = std::move(d);
  if (!same) markNeedsSemanticsUpdate();
}

void RenderControlSemantics::describeSemanticsConfiguration(tk::SemanticsConfiguration& c) const {
  c.isSemanticBoundary = true;
  c.excludeChildren = true;
  c.label = _data.label;
  c.value = _data.value;
  c.isButton = _data.isButton;
  c.isEnabled = _data.isEnabled;
  c.isSelected = _data.isSelected;
  c.isFocusable = _data.isFocusable;
  c.onTap = _data.onTap;
}

std::unique_ptr<tk::RenderObject> ControlSemantics::createRenderObject(tk::BuildContext& c) const {
  return tk::createConfigured<RenderControlSemantics>(*this, c);
}

void ControlSemantics::updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const {
  static_cast<RenderControlSemantics&>(r).setData(data);
}

}  // namespace tavik
