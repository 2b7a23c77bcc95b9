/*
 * Puts one control, centred and themed, into a 400 by 300 view and lets tests find its surfaces,
 * measure them and send it keys. `theme` is read at each pump, so a test that replaces it must
 * pump again, while the text scale is kept in the tester until it is set anew. Presses are counted
 * when a test passes `count` as the callback.
 */
#pragma once
// One control centred in a themed view, with the handles the button and control tests read.

#include "app/tavik_ui/press/card_surface.h"
#include "app/tavik_ui/press/press_surface.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {

using namespace std::chrono_literals;

// Replaces the colour's alpha rather than multiplying it, and works on a copy.
inline QColor alpha(QColor c, double a) {
  c.setAlphaF(float(a));
  return c;
}

class ControlFixture : public ::testing::Test {
 protected:
  // The focus manager is shared by all tests of the process, so a focus left here would carry over
  // into the next one. The body runs before the members go, while the tree still exists.
  ~ControlFixture() override {
    if (auto* f = tk::FocusManager::instance().primaryFocus()) f->unfocus();
  }
  void pump(tk::WidgetRef w) { tester.pumpWidget(tk::make<Theme>(theme, tk::make<tk::Center>(std::move(w)))); }
  void setTextScale(double factor) {
    tk::MediaQueryData data = tester.mediaData();
    data.textScaler = tk::TextScaler::linear(factor);
    tester.setMediaData(data);
  }
  // Sends a whole stroke, down and then up, to the focus manager, followed by one frame for the
  // control to react.
  void key(int k) {
    for (const auto type : {tk::KeyEvent::Type::down, tk::KeyEvent::Type::up}) {
      tk::KeyEvent e;
      e.type = type;
      e.key = k;
      tk::FocusManager::instance().handleKeyEvent(e);
    }
    tester.pump(16ms);
  }
  // The n-th press surface of the view (in tree order) and its render object.
  const PressSurface& surface(int n = 0) {
    // Matches the exact type, so a subclass would not be counted.
    auto all = tester.findAll([](tk::Element& e) { return typeid(e.widget()) == typeid(PressSurface); });
    return static_cast<const PressSurface&>(all.at(size_t(n))->widget());
  }
  const CardSurface& card(int n = 0) {
    auto all = tester.findAll([](tk::Element& e) { return typeid(e.widget()) == typeid(CardSurface); });
    return static_cast<const CardSurface&>(all.at(size_t(n))->widget());
  }
  RenderCardSurface& render(int n = 0) {
    auto all = tester.findAll([](tk::Element& e) { return typeid(e.widget()) == typeid(CardSurface); });
    return *dynamic_cast<RenderCardSurface*>(all.at(size_t(n))->renderObject());
  }
  QPointF centreOf(int n = 0) {
    RenderCardSurface& r = render(n);
    return r.localToGlobal(r.surfaceRect().center());
  }
  // Where a keyed box lies relative to the n-th surface's visible rectangle.
  QRectF rectIn(const tk::KeyRef& key, int n = 0) {
    // Only the offset comes from window coordinates; the size is the box's own, so the result is
    // meant for boxes that are not scaled.
    tk::RenderBox* box = tester.renderBoxOf(key);
    RenderCardSurface& r = render(n);
    const QPointF at = box->localToGlobal(QPointF()) - r.localToGlobal(r.surfaceRect().topLeft());
    return QRectF(at, box->size());
  }

  tk::ViewTester tester{QSizeF(400, 300)};
  ThemeDataRef theme = ThemeData::create();
  int presses = 0;
  std::function<void()> count = [this] { ++presses; };
};

}  // namespace tavik
