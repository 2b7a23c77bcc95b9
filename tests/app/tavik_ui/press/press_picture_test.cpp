// The painted looks of press surfaces and cards against reference pictures kept beside the
// tests (OV_UPDATE_REFERENCE=1 regenerates them; see reference_image.h).
#include "press_fixture.h"

#include "app/tavik_ui/press/card.h"
#include "app/tavik_ui/shapes/reference_image.h"
#include "app/tavik_ui/status/empty_illustration.h"
#include "app/tavik_ui/status/null_status.h"

namespace tavik {
namespace {

// A row of surfaces on the page colour: at rest, pressed tint, pressed ink, focused by key,
// with a border and a zero-alpha fill (only its border and child show).
tk::WidgetRef pressRow(const ThemeDataRef& theme, std::vector<std::shared_ptr<PressSurface>>& surfaces) {
  // Five 64-wide cells, four gaps of 8 and 16 of padding make 368, and 44 plus 16 makes 60, which
  // is exactly the view size the test uses.
  std::vector<tk::WidgetRef> cells;
  for (int i = 0; i < 5; ++i) {
    // The index doubles as the key, which lets the test find the cells it presses.
    auto s = tk::make<PressSurface>(tk::make<tk::Center>(tk::make<tk::SizedBox>(12, 12, tk::ColoredBox(theme->colorScheme.primary))),
                                    tk::valueKey(i));
    s->color = i == 4 ? QColor(0, 0, 0, 0) : theme->colorScheme.secondaryContainer;
    s->shape = AppShape::all(14);
    s->look = i == 1 ? PressLook::tint : PressLook::ink;
    s->onPressed = [] {};
    if (i >= 3) s->side = tk::BorderSide{theme->colorScheme.outline, 1.5, -1};
    surfaces.push_back(s);
    cells.push_back(tk::make<tk::SizedBox>(64, 44, s));
  }
  auto row = tk::make<tk::Row>(cells);
  row->spacing = 8;
  row->mainAxisSize = tk::MainAxisSize::min;
  return tk::ColoredBox(theme->colorScheme.surfaceContainer, tk::make<tk::Padding>(tk::EdgeInsets{8, 8, 8, 8}, row));
}

TEST(PressPictureTest, LooksAtRestPressedAndFocused) {
  for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    const ThemeDataRef theme = ThemeData::create({.brightness = b});
    tk::ViewTester tester(QSizeF(368, 60));
    std::vector<std::shared_ptr<PressSurface>> surfaces;
    tester.pumpWidget(tk::make<Theme>(theme, tk::make<tk::Align>(tk::Alignment::topLeft(), pressRow(theme, surfaces))));
    tk::PointerTester mouse(tester);
    // The index is also the pointer id, so both surfaces are held down at the same time. (32, 22)
    // is the middle of a 64 by 44 cell.
    for (int i : {1, 2}) {
      auto* box = tester.renderBoxOf(tk::valueKey(i));
      mouse.down(box->localToGlobal(QPointF(32, 22)), tk::kPrimaryButton, i);
      tester.pump();
      // The frame before this one gives the animations their start time; 300 ms then carries them
      // to the fully pressed look.
      tester.pump(300ms);
    }
    tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, Qt::Key_Tab, Qt::NoModifier, {}});
    // With the Tab above this makes four, which moves the focus to the fourth surface, index 3.
    for (int i = 0; i < 3; ++i) tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, Qt::Key_Tab, Qt::NoModifier, {}});
    tester.pump();
    tester.pump(300ms);
    expectMatchesReference(tester.render(), b == tk::Brightness::light ? "press_looks_light" : "press_looks_dark");
    // Both pointers are still down, so each is cancelled by its own id before the tree is
    // replaced.
    mouse.cancel(1);
    mouse.cancel(2);
    // Focus lives in a process-wide manager and would otherwise carry over from the light pass to
    // the dark one.
    if (auto* f = tk::FocusManager::instance().primaryFocus()) f->unfocus();
    tester.pumpWidget(tk::make<tk::SizedBox>(1, 1));
  }
}

TEST(PressPictureTest, CardsByStateAndLevel) {
  const ThemeDataRef theme = ThemeData::create();
  tk::ViewTester tester(QSizeF(400, 84));
  auto card = [](std::function<void(Card&)> configure) {
    auto c = tk::make<Card>(tk::make<tk::SizedBox>(24, 24));
    c->onPressed = [] {};
    // card(nullptr) yields an empty std::function, and calling that would throw; such a card keeps
    // the defaults set above.
    if (configure) configure(*c);
    return c;
  };
  // From left to right: plain, error, selected with accent, disabled through a null callback, and
  // a card nested in another card.
  auto row = tk::make<tk::Row>(std::vector<tk::WidgetRef>{
      card(nullptr), card([](Card& c) { c.error = true; }), card([](Card& c) { c.selected = c.accentSelected = true; }),
      card([](Card& c) { c.onPressed = nullptr; }),
      card([&](Card& c) { c.child = card(nullptr); c.padding = tk::EdgeInsets{8, 8, 8, 8}; })});
  row->spacing = 8;
  row->mainAxisSize = tk::MainAxisSize::min;
  tester.pumpWidget(tk::make<Theme>(theme, tk::ColoredBox(theme->colorScheme.surfaceContainer,
                                                          tk::make<tk::Padding>(tk::EdgeInsets{8, 8, 8, 8}, tk::make<tk::Align>(tk::Alignment::topLeft(), row)))));
  // Lets any running transition finish, so the picture does not depend on when it is taken.
  tester.pumpAndSettle();
  expectMatchesReference(tester.render(), "cards");
}

TEST(PressPictureTest, IllustrationsInTheirFinalPose) {
  const ThemeDataRef theme = ThemeData::create();
  // Four illustrations of 120 need 480 of the 520 available, so the row fits without overflow.
  tk::ViewTester tester(QSizeF(4 * 130, 130));
  std::vector<tk::WidgetRef> cells;
  for (int i = 0; i < 4; ++i) cells.push_back(tk::make<EmptyIllustration>(std::make_shared<SearchIllustration>(), 120, tk::valueKey(i)));
  auto data = tester.mediaData();
  data.disableAnimations = true;  // the final pose at once
  // Set before the widgets are pumped, so the illustrations are built without animation from their
  // first frame.
  tester.setMediaData(data);
  tester.pumpWidget(tk::make<Theme>(theme, tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::Row>(cells))));
  // The random choices are fixed for the picture: each shape with its own accent layout.
  int i = 0;
  // The states exist only once the widgets are mounted, so the choices are overwritten after the
  // first pump. The predicate has already checked the type, which is why a static_cast is enough
  // in the loop.
  for (tk::Element* e : tester.findAll([](tk::Element& e) { return dynamic_cast<EmptyIllustrationState*>(e.stateBase()); })) {
    auto* s = static_cast<EmptyIllustrationState*>(e->stateBase());
    s->shapeIndex = i;
    // Gives layouts 1, 3, 5 and 7 for the four cells.
    s->accentLayout = i * 2 + 1;
    // Writing the fields directly does not schedule a rebuild, so each element is marked and the
    // pump below applies the new values.
    e->markNeedsBuild();
    ++i;
  }
  tester.pump();
  expectMatchesReference(tester.render(), "illustrations");
}

}  // namespace
}  // namespace tavik
