#pragma once

// How a code area scrolls: its viewport tells the scroll position the extent of the text, a
// mouse drag in it selects instead of scrolling, and the scrollbar's hint names the line at the
// top of the view.

#include "app/tavik_ui/code_area/code_area_controller.h"

#include "toolkit/rendering/box.h"
#include "toolkit/scrolling/scroll_configuration.h"
#include "toolkit/scrolling/scroll_position.h"
#include "toolkit/widgets/render_object_widget.h"

#include <memory>

namespace tavik {

// The ambient scroll behaviour with the mouse taken from its drag devices: touch, stylus and
// trackpad still drag.
class NoMouseDragScrollBehavior final : public tk::ScrollBehavior {
 public:
  explicit NoMouseDragScrollBehavior(tk::ScrollBehaviorRef ambient) : _ambient(std::move(ambient)) {}
  std::set<tk::PointerDeviceKind> dragDevices(tk::BuildContext& context) const override;
  tk::WidgetRef buildScrollbar(tk::BuildContext& context, tk::WidgetRef child, const tk::ScrollableDetails& details) const override;
  tk::WidgetRef buildOverscrollIndicator(tk::BuildContext& context, tk::WidgetRef child,
                                         const tk::ScrollableDetails& details) const override;
  // As the wrapped behaviour says of the one it replaces; always when that changed type.
  bool shouldNotify(const tk::ScrollBehavior& old) const override;

 private:
  tk::ScrollBehaviorRef _ambient;
};

// Wraps `child` in a scroll configuration that copies the ambient one without mouse drags.
tk::WidgetRef noMouseDragScroll(tk::BuildContext& context, tk::WidgetRef child);

// Sizes to its constraints and, at every layout, gives `position` the viewport's height and the
// text's height (rows as the area wraps them at that width).
class CodeViewport final : public tk::SingleChildRenderObjectWidget {
 public:
  CodeViewport(tk::ScrollPosition* position, std::shared_ptr<CodeAreaController> controller, tk::WidgetRef child)
      : tk::SingleChildRenderObjectWidget(std::move(child)), position(position), controller(std::move(controller)) {}
  tk::ScrollPosition* position;
  std::shared_ptr<CodeAreaController> controller;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const override;
};

class RenderCodeViewport final : public tk::RenderProxyBox {
 public:
  tk::ScrollPosition* position = nullptr;
  std::shared_ptr<CodeAreaController> controller;

 protected:
  void performLayout() override;
};

// The scrollbar's hint: the 1-based line at the top of the view (clamped to the text), " / "
// and the line count.
QString codeScrollHint(CodeAreaController& controller);

}  // namespace tavik
