// The painted looks of the kit's buttons by kind and state, against reference pictures kept
// beside the tests (OV_UPDATE_REFERENCE=1 regenerates them). Labels are plain boxes, so the
// pictures hold no font rendering.
#include "button_fixture.h"

#include "app/tavik_ui/buttons/connected_button.h"
#include "app/tavik_ui/buttons/tonal_group.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/shapes/reference_image.h"
#include "app/tavik_ui/surface/surface_level.h"

namespace tavik {
namespace {

tk::WidgetRef box(double w = 28) { return tk::make<tk::SizedBox>(w, 10, tk::ColoredBox(QColor(120, 120, 120))); }

// Built once on the first call and kept until the program ends, so the returned reference outlives
// the icons made from it.
const ov::Glyph& dot() {
  static const ov::Glyph g = [] {
    ov::GlyphCircle c;
    c.role = ov::GlyphRole::body;
    c.centerX = c.centerY = 12;
    c.radius = 6;
    ov::Glyph glyph;
    glyph.shapes = {ov::GlyphShape(c)};
    return glyph;
  }();
  return g;
}

// The key is what renderBoxOf looks up later to aim the pointer at one particular button.
tk::WidgetRef cell(tk::WidgetRef w, int key) { return tk::make<tk::KeyedSubtree>(std::move(w), tk::valueKey(key)); }

TEST(ButtonPictureTest, KindsAtRestDisabledPressedAndFocused) {
  const ThemeDataRef theme = ThemeData::create();
  tk::ViewTester tester(QSizeF(520, 150));
  // Does nothing, but being non-null it makes a button enabled; the makers below pass null in its
  // place for a disabled one.
  std::function<void()> on = [] {};
  auto filled = [&](bool enabled) { return tk::make<FilledButton>(enabled ? on : nullptr, box()); };
  auto outlined = [&](bool enabled) { return tk::make<OutlinedButton>(enabled ? on : nullptr, box()); };
  auto text = [&](bool enabled) { return tk::make<TextButton>(enabled ? on : nullptr, box()); };
  auto icon = [&](bool enabled, bool fill, bool selected) {
    auto b = tk::make<IconButton>(enabled ? on : nullptr, tk::make<GlyphIcon>(dot()));
    b->filled = fill;
    b->isSelected = selected;
    return b;
  };
  // Just the first three carry keys, because they are the ones put into a state below; the
  // disabled three stay as built.
  auto r1 = tk::make<tk::Row>(std::vector<tk::WidgetRef>{cell(filled(true), 0), cell(outlined(true), 1), cell(text(true), 2),
                                                          filled(false), outlined(false), text(false)});
  auto r2 = tk::make<tk::Row>(std::vector<tk::WidgetRef>{icon(true, false, false), icon(true, false, true), icon(true, true, false),
                                                          icon(false, true, false), icon(false, false, false)});
  // The connected bar gets empty labels, which keeps text out of the picture, and has value 1, its
  // middle segment, selected.
  auto r3 = tk::make<tk::Row>(std::vector<tk::WidgetRef>{
      tk::make<TonalButtonGroup>(TonalButtonSize::compact, std::vector<tk::WidgetRef>{icon(true, false, false), icon(true, false, false)}),
      tk::make<TonalButtonTheme>(false, false, TonalButtonSize::section, tk::make<FilledButton>(on, box())),
      tk::make<tk::SizedBox>(200, 32, tk::make<ConnectedButtonBar<int>>(std::vector<std::pair<int, QString>>{{0, {}}, {1, {}}, {2, {}}}, 1,
                                                                         [](const int&) {}))});
  // The loop goes over copies of the handles, but the fields are set on the same rows that the
  // column takes below.
  for (auto& r : {r1, r2, r3}) {
    r->spacing = 8;
    r->mainAxisSize = tk::MainAxisSize::min;
  }
  auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{r1, r2, r3});
  column->spacing = 8;
  column->crossAxisAlignment = tk::CrossAxisAlignment::start;
  tester.pumpWidget(tk::make<Theme>(theme, tk::ColoredBox(SurfaceLevelExt::colorOf(SurfaceLevel::page, theme->colorScheme),
                                                          tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::Padding>(tk::EdgeInsets::all(8), column)))));
  // The filled button pressed, the outlined one hovered, the text one focused by a key.
  tk::PointerTester mouse(tester);
  auto* first = tester.renderBoxOf(tk::valueKey(0));
  // The button is not released before the picture is taken, so the pressed look stays on.
  mouse.down(first->localToGlobal(QPointF(first->size().width() / 2, first->size().height() / 2)));
  auto* second = tester.renderBoxOf(tk::valueKey(1));
  tester.hover(second->localToGlobal(QPointF(second->size().width() / 2, second->size().height() / 2)));
  tk::KeyEvent tab;
  tab.type = tk::KeyEvent::Type::down;
  tab.key = Qt::Key_Tab;
  // Focus moves on by one button per Tab: filled, outlined, then text, where the third one leaves
  // it.
  for (int i = 0; i < 3; ++i) tk::FocusManager::instance().handleKeyEvent(tab);
  // The first pump takes in the new states and the second moves the clock on by 300 ms, so the
  // picture isn't taken at the very start of an animation.
  tester.pump();
  tester.pump(300ms);
  expectMatchesReference(tester.render(), "buttons");
  // Cancelling ends the held press without completing a tap.
  mouse.cancel();
  // The focus manager is one shared instance, so focus left here would outlast this test's tree.
  // Nothing may hold focus, hence the null check.
  if (auto* f = tk::FocusManager::instance().primaryFocus()) f->unfocus();
  tester.pumpWidget(tk::make<tk::SizedBox>(1, 1));
}

}  // namespace
}  // namespace tavik
