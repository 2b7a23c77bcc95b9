// The search field: its geometry with and without text and a trailing control, the key-only
// focus outline, clearing, submitting and the query limit.
#include "field_fixture.h"

#include "app/tavik_ui/fields/search_field.h"
#include "app/tavik_ui/press/press_surface.h"

namespace tavik {
namespace {

// The tests measure the glyph's slot and not its drawing, so a single circle is enough.
ov::Glyph lens() {
  ov::Glyph g;
  g.shapes.append(ov::GlyphCircle{ov::GlyphRole::body, false, 10, 10, 6});
  return g;
}

class SearchFieldTest : public FieldFixture {
 protected:
  // The controller, focus node and clipboard belong to the fixture and are passed as plain
  // pointers, and the callbacks capture the fixture, so it has to outlive the widget. Each call
  // builds a new field over the same shared state.
  std::shared_ptr<SearchField> search(tk::WidgetRef trailing = nullptr) {
    auto s = tk::make<SearchField>(&controller, lens(), fieldKey);
    s->focusNode = &node;
    s->clipboard = &clipboard;
    s->trailing = std::move(trailing);
    s->onChanged = [this](const QString& t) { changes.push_back(t); };
    s->onSubmitted = [this] { ++submits; };
    return s;
  }
  // Reads the border from the decoration handed to the decorator, not from the picture. A hidden
  // outline shows up here as a side of width 0.
  const AppInputBorder* focusedBorder() {
    const auto& b = decorator()->decoration.focusedBorder;
    return dynamic_cast<const AppInputBorder*>(b.get());
  }
  std::vector<QString> changes;
  int submits = 0;
};

TEST_F(SearchFieldTest, GeometryFollowsTheQueryAndTheTrailingControl) {
  struct Case {
    const char* name;
    bool trailing;
    QString text;
    double endGap;  // from the input's end to the field's end
  };
  // The clear slot and the 8 gap exclude each other. With a 30-wide trailing control, the first
  // letter swaps the 8 for 49, so the end gap goes from 42 to 83.
  const Case cases[] = {
      {"empty, nothing trailing: 12 + 4 of end padding", false, {}, 16},
      {"text: the 49-wide clear slot, then 4", false, QStringLiteral("q"), 49 + 4},
      {"empty with a trailing control: control, 8 gap, then 4", true, {}, 30 + 8 + 4},
      {"text with a trailing control", true, QStringLiteral("q"), 30 + 49 + 4},
  };
  for (const Case& c : cases) {
    controller.setText(c.text);
    pump(search(c.trailing ? tk::make<tk::SizedBox>(30, 30) : nullptr));
    const QRectF r = coreRect();
    EXPECT_DOUBLE_EQ(fieldBox().size().height(), SearchField::kBarHeight) << c.name;
    EXPECT_NEAR(r.left(), SearchField::kGlyphSlotWidth + 4, 0.01) << c.name;
    EXPECT_NEAR(fieldBox().size().width() - r.right(), c.endGap, 0.01) << c.name;
    EXPECT_NEAR(r.center().y(), SearchField::kBarHeight / 2, 0.5) << c.name << ": centred";
    // The trailing control is a bare box, so a press surface in the tree can only come from the
    // clear button.
    EXPECT_EQ(tester.findState<PressSurfaceState>() != nullptr, !c.text.isEmpty()) << c.name << ": clear button";
    tester.pumpWidget(tk::SizedBox::shrink());
  }
}

TEST_F(SearchFieldTest, OutlineOnlyAfterKeyboardFocus) {
  // The extra focusable box precedes the search field, so that Tab has somewhere to start from and
  // moves into the field.
  auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{tk::make<tk::Focus>(tk::make<tk::SizedBox>(10, 10), &other), search()});
  pump(column);
  EXPECT_FALSE(focusedBorder()->borderSide.width > 0);
  tk::PointerTester mouse(tester);
  mouse.tap(fieldBox().localToGlobal(QPointF(150, 22)));
  tester.pump(16ms);
  ASSERT_TRUE(node.hasFocus());
  EXPECT_FALSE(focusedBorder()->borderSide.width > 0) << "a click shows no ring";
  // Focus has to leave first; otherwise Tab would move out of the field instead of entering it.
  other.requestFocus();
  tester.pump(16ms);
  key(Qt::Key_Tab);
  ASSERT_TRUE(node.hasFocus());
  EXPECT_DOUBLE_EQ(focusedBorder()->borderSide.width, 2) << "Tab shows the ring";
  EXPECT_EQ(focusedBorder()->borderSide.color, theme->colorScheme.primary);
}

TEST_F(SearchFieldTest, ClearSubmitAndQueryLimit) {
  pump(search());
  focus();
  type(QStringLiteral("proxy"));
  key(Qt::Key_Return);
  EXPECT_EQ(submits, 1) << "Enter submits, without the text";

  // The clear button sits in the 49-wide slot at the field's end.
  tk::PointerTester mouse(tester);
  mouse.tap(fieldBox().localToGlobal(QPointF(fieldBox().size().width() - SearchField::kClearSlotWidth / 2, 22)));
  tester.pump(16ms);
  EXPECT_EQ(controller.text(), QString());
  // Clearing is reported through onChanged like an edit, with an empty text.
  EXPECT_EQ(changes.back(), QString());
  EXPECT_EQ(submits, 1) << "clearing does not submit";
  EXPECT_TRUE(node.hasFocus()) << "focus stays";

  clipboard.setText(QString(300, QLatin1Char('x')));
  key(Qt::Key_V, Qt::ControlModifier);
  // The paste goes into an empty field, so the 300 characters are cut to the limit and not refused
  // as a whole.
  EXPECT_EQ(controller.text().size(), SearchField::kMaxQueryLength);
}

}  // namespace
}  // namespace tavik
