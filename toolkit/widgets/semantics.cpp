/*
 * Carries semantics settings from a widget to a render object, which writes them into a
 * configuration when asked to describe itself. The setters ask for a semantics update only when a
 * value differs.
 */
#include "toolkit/widgets/semantics.h"

namespace tk {

void RenderSemantics::setProperties(SemanticsProperties p) {
  // Has to be compared before `p` is moved from. The new properties are stored either way.
  const bool same = p.sameAs(_properties);
  _properties = std::move(p);
  if (!same) markNeedsSemanticsUpdate();
}

void RenderSemantics::setContainer(bool v) {
  if (_container == v) return;
  _container = v;
  markNeedsSemanticsUpdate();
}

void RenderSemantics::setExcludeChildren(bool v) {
  if (_excludeChildren == v) return;
  _excludeChildren = v;
  markNeedsSemanticsUpdate();
}

void RenderSemantics::setTextsDescribe(bool v) {
  if (_textsDescribe == v) return;
  _textsDescribe = v;
  markNeedsSemanticsUpdate();
}

void RenderSemantics::describeSemanticsConfiguration(SemanticsConfiguration& c) const {
  // Overwrites the whole properties part of `c`, so anything set there earlier is lost.
  static_cast<SemanticsProperties&>(c) = _properties;
  c.isSemanticBoundary = _container;
  c.excludeChildren = _excludeChildren;
  c.textsDescribe = _textsDescribe;
}

std::unique_ptr<RenderObject> Semantics::createRenderObject(BuildContext& c) const {
  return createConfigured<RenderSemantics>(*this, c);
}

void Semantics::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& s = static_cast<RenderSemantics&>(r);
  s.setContainer(container);
  s.setExcludeChildren(excludeChildren);
  s.setTextsDescribe(textsDescribe);
  s.setProperties(properties);
}

}  // namespace tk
