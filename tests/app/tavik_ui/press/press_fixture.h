/*
 * Hosts one press surface or card in a themed test view and gives tests access to its state,
 * render object and callbacks. surface() wires the widget to the shared press counter and states
 * controller, pump() mounts or updates it, and the accessors then look it up in the live tree.
 */
#pragma once
// A press surface or card alone in a view, with the handles its tests read.

#include "app/tavik_ui/press/card_surface.h"
#include "app/tavik_ui/press/press_surface.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {

using namespace std::chrono_literals;

class PressFixture : public ::testing::Test {
 protected:
  // The focus manager is shared by the whole process, so focus left behind would leak into the
  // next test. The destructor body runs before the members are destroyed, while the tree still
  // exists.
  ~PressFixture() override {
    if (auto* f = tk::FocusManager::instance().primaryFocus()) f->unfocus();
  }

  // A 100 by 60 surface centred in a 400 by 300 view.
  std::shared_ptr<PressSurface> surface(PressLook look = PressLook::tint) {
    auto s = tk::make<PressSurface>(tk::make<tk::SizedBox>(100, 60), surfaceKey);
    s->color = QColor(200, 200, 200);
    s->shape = AppShape::all(12);
    s->look = look;
    s->onPressed = [this] { ++presses; };
    s->statesController = &states;
    return s;
  }
  // Reads the current theme, so a test that replaces it must do so before pumping.
  void pump(tk::WidgetRef w) { tester.pumpWidget(tk::make<Theme>(theme, tk::make<tk::Center>(std::move(w)))); }
  PressSurfaceState* state() { return tester.findState<PressSurfaceState>(); }
  // Null unless a widget with surfaceKey is mounted; centre() relies on it being there.
  RenderCardSurface* render() { return dynamic_cast<RenderCardSurface*>(tester.renderBoxOf(surfaceKey)); }
  QPointF centre() {
    auto* r = render();
    return r->localToGlobal(r->surfaceRect().center());
  }
  bool pressed() const { return states.contains(tk::WidgetState::pressed); }
  // Sends only the key-down straight to the focus manager, then advances one 16 ms frame.
  void press(int k) {
    tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, k, Qt::NoModifier, {}});
    tester.pump(16ms);
  }

  tk::ViewTester tester{QSizeF(400, 300)};
  tk::KeyRef surfaceKey = tk::valueKey("surface");
  tk::WidgetStatesController states;
  ThemeDataRef theme = ThemeData::create();
  int presses = 0;
};

}  // namespace tavik
