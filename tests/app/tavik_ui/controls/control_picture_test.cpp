// The painted looks of switches, sliders, check boxes, segmented controls and chips by state,
// against reference pictures kept beside the tests (OV_UPDATE_REFERENCE=1 regenerates them).
#include "../buttons/button_fixture.h"

#include "app/tavik_ui/chips/chip.h"
#include "app/tavik_ui/controls/checkbox.h"
#include "app/tavik_ui/controls/segmented_control.h"
#include "app/tavik_ui/controls/slider.h"
#include "app/tavik_ui/controls/switch.h"
#include "app/tavik_ui/shapes/reference_image.h"
#include "app/tavik_ui/surface/surface_level.h"

namespace tavik {
namespace {

// All controls go into one picture, so a change in the look of one of them changes the shared
// reference "controls".
TEST(ControlPictureTest, TogglesSlidersAndChecksByState) {
  const ThemeDataRef theme = ThemeData::create();
  tk::ViewTester tester(QSizeF(420, 230));
  // The handler does nothing, but it must not be null: a control given nullptr is drawn disabled.
  auto any = [](bool) {};
  // The box fixes the width at 190, which the press position further down relies on. The key lets
  // the test find one slider again after layout.
  auto slider = [](double v, std::optional<int> divisions, bool enabled, int key) {
    auto s = tk::make<Slider>(v, enabled ? std::function<void(double)>([](double) {}) : nullptr);
    s->divisions = divisions;
    return tk::make<tk::SizedBox>(190, std::nullopt, s, tk::valueKey(key));
  };
  auto switches = tk::make<tk::Row>(std::vector<tk::WidgetRef>{
      tk::make<Switch>(false, any), tk::make<Switch>(true, any), tk::make<Switch>(false, nullptr), tk::make<Switch>(true, nullptr),
      tk::make<tk::KeyedSubtree>(tk::make<Switch>(true, any), tk::valueKey("held"))});
  auto sliders = tk::make<tk::Row>(std::vector<tk::WidgetRef>{slider(0.3, std::nullopt, true, 1), slider(0.75, 4, true, 2)});
  auto more = tk::make<tk::Row>(std::vector<tk::WidgetRef>{slider(0.5, 4, false, 3), tk::make<Checkbox>(false, any), tk::make<Checkbox>(true, any),
                                                            tk::make<TonalChip>(QString(), theme->colorScheme.primary, theme->colorScheme.onPrimary),
                                                            tk::make<MetaChip>(QString())});
  auto segmented = tk::make<tk::SizedBox>(260, std::nullopt, tk::make<SegmentedControl<int>>(
      std::vector<std::pair<int, QString>>{{0, {}}, {1, {}}, {2, {}}}, 1, [](const int&) {}));
  // The list holds copies of the references, but they point to the same row widgets, so the
  // settings reach the rows the column takes in below.
  for (auto& r : {switches, sliders, more}) {
    r->spacing = 8;
    r->mainAxisSize = tk::MainAxisSize::min;
  }
  auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{switches, sliders, more, segmented});
  column->spacing = 6;
  column->crossAxisAlignment = tk::CrossAxisAlignment::start;
  tester.pumpWidget(tk::make<Theme>(theme, tk::ColoredBox(SurfaceLevelExt::colorOf(SurfaceLevel::page, theme->colorScheme),
                                                          tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::Padding>(tk::EdgeInsets::all(8), column)))));
  tester.pumpAndSettle();
  // One switch held down (swollen, whitened, shadowed); the stepped slider held (thin thumb).
  tk::PointerTester mouse(tester);
  auto* held = tester.renderBoxOf(tk::valueKey("held"));
  // The two presses use different pointer ids, 1 and 2, so both controls are held at the same
  // time.
  mouse.down(held->localToGlobal(QPointF(40, 20)), tk::kPrimaryButton, 1);
  auto* stepped = tester.renderBoxOf(tk::valueKey(2));
  // The inset of 2 on each side leaves 186 of 190, so x is 141.5, where the thumb of value 0.75
  // stands. That is also the third of four divisions, so the press changes only the look.
  mouse.down(stepped->localToGlobal(QPointF(2 + 186 * 0.75, 22)), tk::kPrimaryButton, 2);
  tester.pump();
  tester.pump(400ms);
  expectMatchesReference(tester.render(), "controls");
  // Cancelling ends both presses without a release, which would count as a tap. It comes before
  // the tree is swapped for an empty box.
  mouse.cancel(1);
  mouse.cancel(2);
  tester.pumpWidget(tk::make<tk::SizedBox>(1, 1));
}

}  // namespace
}  // namespace tavik
