#pragma once
#include "toolkit/rendering/box.h"
#include "toolkit/widgets/render_object_widget.h"

namespace tk {

// Adds texts, roles, states and actions to the semantics tree. As a container it starts a node
// of its own; otherwise what it tells merges into the nearest node above (a button's checked
// state, a header's expanded flag). Excluding its children keeps their own semantics out.
class RenderSemantics : public RenderProxyBox {
 public:
  const SemanticsProperties& properties() const { return _properties; }
  void setProperties(SemanticsProperties p);
  void setContainer(bool v);
  void setExcludeChildren(bool v);
  void setTextsDescribe(bool v);
  void describeSemanticsConfiguration(SemanticsConfiguration& c) const override;
  QString debugName() const override { return QStringLiteral("RenderSemantics"); }

 private:
  SemanticsProperties _properties;
  bool _container = false, _excludeChildren = false, _textsDescribe = false;
};

class Semantics final : public SingleChildRenderObjectWidget {
 public:
  Semantics(SemanticsProperties properties, WidgetRef child, KeyRef key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)), properties(std::move(properties)) {}
  SemanticsProperties properties;
  bool container = false;
  bool excludeChildren = false;
  // The texts below describe the node above rather than name it (a row's subtitle).
  bool textsDescribe = false;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& c) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

}  // namespace tk
