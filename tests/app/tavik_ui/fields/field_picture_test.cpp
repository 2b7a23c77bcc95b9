// The painted states of text fields against reference pictures kept beside the tests
// (OV_UPDATE_REFERENCE=1 regenerates them; see reference_image.h).
#include "field_fixture.h"

#include "app/tavik_ui/fields/search_field.h"
#include "app/tavik_ui/shapes/reference_image.h"
#include "app/tavik_ui/surface/surface_level.h"

namespace tavik {
namespace {

// The defaults describe a plain enabled field with no length limit. filledTheme wraps the field in
// the filled input theme.
struct Row {
  QString text;
  InputDecoration decoration;
  bool enabled = true;
  std::optional<int> maxLength;
  bool filledTheme = false;
};

// One field per state on the page colour: hint, text, focused, error with a message, over its
// length (counter in error), disabled, under the filled theme focused, and a search field.
class FieldPictureTest : public FieldFixture {
 protected:
  // The fields keep plain pointers to their controllers, so the caller's vector owns them and must
  // outlive the mounted page. Holding each by unique_ptr keeps its address fixed while the vector
  // grows.
  tk::WidgetRef page(const ThemeDataRef& t, std::vector<std::unique_ptr<tk::TextEditingController>>& controllers) {
    const std::vector<Row> rows = {
        {{}, {.hintText = QStringLiteral("Hint")}, true, std::nullopt, false},
        {QStringLiteral("Text"), {.hintText = QStringLiteral("Hint")}, true, std::nullopt, false},
        {QStringLiteral("Focused"), {}, true, std::nullopt, false},
        {QStringLiteral("Wrong"), {.errorText = QStringLiteral("Not a valid address")}, true, std::nullopt, false},
        {QStringLiteral("Too long"), {}, true, 4, false},
        {QStringLiteral("Disabled"), {}, false, std::nullopt, false},
        {QStringLiteral("Filled"), {}, true, std::nullopt, true},
    };
    std::vector<tk::WidgetRef> cells;
    for (size_t i = 0; i < rows.size(); ++i) {
      controllers.push_back(std::make_unique<tk::TextEditingController>(rows[i].text));
      auto f = tk::make<TextField>(controllers.back().get());
      f->decoration = rows[i].decoration;
      f->enabled = rows[i].enabled;
      // "Too long" has 8 characters against a limit of 4. The text is put in through the
      // controller's constructor, not typed.
      f->maxLength = rows[i].maxLength;
      // These indices are the "Focused" and "Filled" rows and must change with the order of the
      // table. Only these two get a node the test can focus.
      if (i == 2 || i == 6) f->focusNode = i == 2 ? &node : &other;
      tk::WidgetRef cell = f;
      if (rows[i].filledTheme) cell = tk::make<FilledInputTheme>(cell);
      cells.push_back(cell);
    }
    controllers.push_back(std::make_unique<tk::TextEditingController>(QStringLiteral("query")));
    ov::Glyph lens;
    lens.shapes.append(ov::GlyphCircle{ov::GlyphRole::body, false, 10, 10, 6});
    cells.push_back(tk::make<SearchField>(controllers.back().get(), lens));
    auto column = tk::make<tk::Column>(cells);
    column->spacing = 8;
    column->mainAxisSize = tk::MainAxisSize::min;
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    // 260 of content and 8 of padding on both sides make 276, the width of the view in the test.
    return tk::make<Theme>(t, tk::ColoredBox(SurfaceLevelExt::colorOf(SurfaceLevel::page, t->colorScheme),
                                             tk::make<tk::Padding>(tk::EdgeInsets::all(8), tk::make<tk::SizedBox>(260.0, std::nullopt, column))));
  }
};

TEST_F(FieldPictureTest, StatesInBothBrightnesses) {
  for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    const ThemeDataRef t = ThemeData::create({.brightness = b});
    tk::ViewTester view(QSizeF(276, 540));
    // Declared after the view and so destroyed before it, which is why each round must unmount the
    // page before it ends.
    std::vector<std::unique_ptr<tk::TextEditingController>> controllers;
    view.pumpWidget(withKitWords(tk::make<tk::Align>(tk::Alignment::topLeft(), page(t, controllers))));
    // First the filled field focused (its outline), then the plain one (outline and caret).
    other.requestFocus();
    // The first pump takes up the focus change and the second gives its animation time to run.
    // Fixed steps put the picture at the same moment in every run.
    view.pump(16ms);
    view.pump(200ms);
    // Rendered now and compared later, because moving the focus changes what the view shows.
    const QImage filledFocused = view.render();
    node.requestFocus();
    view.pump(16ms);
    view.pump(200ms);
    expectMatchesReference(view.render(), b == tk::Brightness::light ? "fields_light" : "fields_dark");
    expectMatchesReference(filledFocused, b == tk::Brightness::light ? "fields_filled_focused_light" : "fields_filled_focused_dark");
    // Replaces the page with an empty box, so that no field still refers to its controller when
    // the vector goes. It also releases the two shared focus nodes before the next brightness
    // mounts them in a new view.
    view.pumpWidget(tk::SizedBox::shrink());
  }
}

}  // namespace
}  // namespace tavik
