/*
 * Moves the widget's data into its semantics render object, through createConfigured on creation
 * and through setData on later updates.
 */
#include "app/tavik_ui/controls/control_semantics.h"

namespace tavik {

std::unique_ptr<tk::RenderObject> ControlSemantics::createRenderObject(tk::BuildContext& c) const {
  return tk::createConfigured<RenderControlSemantics>(*this, c);
}

void ControlSemantics::updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const {
  static_cast<RenderControlSemantics&>(r).setData(data);
}

}  // namespace tavik
