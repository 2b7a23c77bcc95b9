#pragma once

// The theme page: the live preview at the top, then one section per appearance setting (theme
// mode, pure black, primary colour, bottom bar, tab animation, liquid glass, sidebar, font
// family, text scaling), 16 apart. The picture-choice sections show each choice as a miniature of
// the app with that choice applied. Every change is stored at once; the page keeps no state.

#include "app/common/ui/state_scope.h"
#include "toolkit/scrolling/scroll_position.h"
#include "toolkit/widgets/component.h"

namespace ov {

class ThemeView final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _ThemeViewState final : public tk::State<ThemeView> {
 public:
  void initState() override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  const tk::ScrollControllerRef& controller() const { return _controller; }

 private:
  tk::ScrollControllerRef _controller;  // in the enclosing sheet's kind when there is one
};

}  // namespace ov
