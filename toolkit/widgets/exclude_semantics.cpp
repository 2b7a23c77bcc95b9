#include "toolkit/widgets/exclude_semantics.h"

namespace tk {

void RenderExcludeSemantics::setExcluding(bool v) {
  if (_excluding == v) return;
  _excluding = v;
  markNeedsSemanticsUpdate();
}

std::unique_ptr<RenderObject> ExcludeSemantics::createRenderObject(BuildContext& c) const {
  return createConfigured<RenderExcludeSemantics>(*this, c);
}

void ExcludeSemantics::updateRenderObject(BuildContext&, RenderObject& r) const {
  static_cast<RenderExcludeSemantics&>(r).setExcluding(excluding);
}

}  // namespace tk
