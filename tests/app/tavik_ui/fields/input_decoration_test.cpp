// The decoration's border per state, its default paddings and the geometry the decorator gives
// the input inside a field.
#include "field_fixture.h"

#include "app/tavik_ui/hct/color_scheme.h"

namespace tavik {
namespace {

// The state table asks for width 5 and green so that the caller's own border cannot pass for a
// resolved one, whose side is 0, 1 or 2 wide there. The padding table takes the defaults, since it
// only needs a border of the kit's type.
std::shared_ptr<AppInputBorder> outline(double width = 1, QColor color = Qt::black, double radius = 16) {
  return std::make_shared<AppInputBorder>(tk::BorderSide{color, width, -1}, tk::BorderRadius::circular(radius));
}

// A border that is neither AppInputBorder nor NoInputBorder but does have a side. The null results
// of scale and copyWithSide matter: a resolver that restyled this border and returned the result
// would yield null and fail the first assertion of the loop.
class OtherBorder final : public tk::InputBorder {
 public:
  OtherBorder() : tk::InputBorder(tk::BorderSide{Qt::black, 1, -1}) {}
  bool isOutline() const override { return false; }
  tk::EdgeInsets dimensions() const override { return {}; }
  QPainterPath getOuterPath(const QRectF&, tk::TextDirection) const override { return {}; }
  QPainterPath getInnerPath(const QRectF&, tk::TextDirection) const override { return {}; }
  void paint(tk::Canvas&, const QRectF&, tk::TextDirection) const override {}
  void paintInterior(tk::Canvas&, const QRectF&, const tk::Paint&, tk::TextDirection) const override {}
  tk::ShapeBorderRef scale(double) const override { return nullptr; }
  std::shared_ptr<const tk::InputBorder> copyWithSide(const tk::BorderSide&) const override { return nullptr; }
  // Instances carry no differing state, so sharing the type is enough to be equal.
  bool equals(const tk::ShapeBorder& o) const override { return dynamic_cast<const OtherBorder*>(&o); }
};

// Selects the check a row gets: app compares the shape, side and colour, none expects a
// NoInputBorder object, and given expects the very pointer that the decoration held.
enum class Kind { app, none, given };

struct BorderCase {
  const char* name;
  InputDecorationThemeData theme;
  InputDecoration decoration;
  InputDecoratorState state;
  Kind kind;
  // A pointer to member lets a row name a role while the loop reads its value from the same scheme
  // that the resolver was given. Null skips the colour check, as for the sides of width 0.
  QColor ColorScheme::*color = nullptr;  // with `alpha` when set
  double alpha = 1;
  double width = 1;
};

// The rows also fix which state wins. Disabled beats focused, so that row expects width 1 and not
// 2; focused beats hovering; and an error changes the colour of a focused side but keeps its width
// of 2.
TEST(InputDecorationTest, BorderOfEachState) {
  const ColorScheme scheme = ThemeData::create()->colorScheme;
  const InputDecorationThemeData plain = defaultInputDecorationTheme();
  const InputDecorationThemeData filled = FilledInputTheme::dataFor(std::nullopt, std::nullopt, Qt::white, scheme);
  // Kept in a variable because the check below compares pointers, not values.
  const auto focusedGiven = outline(5, Qt::green);
  InputDecoration withFocused;
  withFocused.focusedBorder = focusedGiven;
  InputDecoration other;
  other.border = std::make_shared<OtherBorder>();
  InputDecoration filledFlag;
  // The resolver takes the state separately from the decoration, and nothing here derives one from
  // the other, so the rows that use this flag set filled in their state as well.
  filledFlag.filled = true;

  // Designated initialisers have to follow the order in which the members are declared, so keep
  // enabled, focused, hovering, error, filled when adding a row.
  const BorderCase cases[] = {
      {"rest", plain, {}, {}, Kind::app, &ColorScheme::outline},
      {"hovered", plain, {}, {.hovering = true}, Kind::app, &ColorScheme::onSurface},
      {"focused", plain, {}, {.focused = true}, Kind::app, &ColorScheme::primary, 1, 2},
      {"focused and hovered", plain, {}, {.focused = true, .hovering = true}, Kind::app, &ColorScheme::primary, 1, 2},
      {"filled at rest", plain, filledFlag, {.filled = true}, Kind::app, &ColorScheme::onSurfaceVariant},
      {"error", plain, {}, {.error = true}, Kind::app, &ColorScheme::error},
      {"error hovered", plain, {}, {.hovering = true, .error = true}, Kind::app, &ColorScheme::onErrorContainer},
      {"error focused and hovered", plain, {}, {.focused = true, .hovering = true, .error = true}, Kind::app, &ColorScheme::error, 1, 2},
      {"disabled", plain, {}, {.enabled = false, .focused = true}, Kind::app, &ColorScheme::onSurface, 0.12},
      {"disabled filled", plain, filledFlag, {.enabled = false, .filled = true}, Kind::app, &ColorScheme::onSurface, 0.38},
      {"a set state border is used unchanged", plain, withFocused, {.focused = true}, Kind::given},
      {"another kind with a side draws nothing", plain, other, {}, Kind::none},
      {"filled theme at rest has no side", filled, {}, {.filled = true}, Kind::app, nullptr, 1, 0},
      {"filled theme hovered has no side", filled, {}, {.hovering = true, .filled = true}, Kind::app, nullptr, 1, 0},
      {"filled theme focused", filled, {}, {.focused = true, .filled = true}, Kind::app, &ColorScheme::primary, 1, 2},
      {"filled theme focused in error", filled, {}, {.focused = true, .error = true, .filled = true}, Kind::app, &ColorScheme::error, 1, 2},
  };
  for (const BorderCase& c : cases) {
    // The resolver is not handed the theme, so the theme's borders can reach it only through the
    // merged decoration. Without this step the filled rows would not differ from the plain ones.
    const InputDecoration applied = c.decoration.applyDefaults(c.theme);
    const tk::InputBorderRef border = resolveInputBorder(applied, c.state, scheme);
    // A null border would be dereferenced below, so this ends the whole table, while a failed
    // EXPECT lets the following rows run.
    ASSERT_TRUE(border) << c.name;
    if (c.kind == Kind::given) {
      EXPECT_EQ(border, focusedGiven) << c.name;
      continue;
    }
    if (c.kind == Kind::none) {
      // Drawing nothing is expressed by an object of its own type, not by a null pointer.
      EXPECT_TRUE(dynamic_cast<const NoInputBorder*>(border.get())) << c.name;
      continue;
    }
    const auto* app = dynamic_cast<const AppInputBorder*>(border.get());
    ASSERT_TRUE(app) << c.name;
    EXPECT_EQ(app->borderRadius, tk::BorderRadius::circular(16)) << c.name;
    EXPECT_DOUBLE_EQ(app->borderSide.width, c.width) << c.name;
    EXPECT_DOUBLE_EQ(app->borderSide.strokeAlign, -1) << c.name;
    if (c.color) {
      QColor expected = scheme.*c.color;
      // The row's alpha scales the role's own alpha instead of replacing it: an opaque onSurface
      // at 0.12 ends at 0.12. Comparing rgba() then works at 8 bits a channel, which hides
      // rounding in the finer values QColor stores.
      expected.setAlphaF(float(expected.alphaF() * c.alpha));
      EXPECT_EQ(app->borderSide.color.rgba(), expected.rgba()) << c.name;
    }
  }
}

TEST(InputDecorationTest, DefaultsCopiesAndPaddings) {
  InputDecoration d;
  d.hintText = QStringLiteral("hint");
  d.fillColor = Qt::red;
  // A null QString is still a supplied argument here, unlike an argument left out, which keeps the
  // old member.
  const InputDecoration copied = d.copyWith({.errorText = QString(), .hintMaxLines = 2});
  EXPECT_EQ(copied.hintText, d.hintText);
  EXPECT_EQ(copied.errorText, QString());
  EXPECT_TRUE(copied.hasError()) << "an empty error is still an error";
  EXPECT_EQ(copied.copyWith({}).fillColor, QColor(Qt::red)) << "an absent argument keeps the member";

  InputDecorationThemeData theme;
  theme.fillColor = Qt::blue;
  theme.filled = true;
  theme.contentPadding = tk::EdgeInsets::all(3);
  const InputDecoration applied = d.applyDefaults(theme);
  EXPECT_EQ(applied.fillColor, QColor(Qt::red)) << "the decoration's own value wins";
  EXPECT_EQ(applied.filled, true);
  // Neither the decoration nor the lines above set isDense, so false is the default left after
  // merging.
  EXPECT_EQ(applied.isDense, false);
  EXPECT_EQ(applied.contentPadding->resolve(tk::TextDirection::ltr), tk::EdgeInsets::all(3));

  struct PaddingCase {
    const char* name;
    InputDecoration decoration;
    bool kitOutline;
    tk::EdgeInsetsDirectional expected;
  };
  // Dense takes 4 off both the top and the bottom: 20 and 12 become 16 and 8 with the outline, 8
  // and 8 become 4 and 4 without it. Filling matters at the sides of the other border, 0 against
  // 12, and collapsed wins over the outline.
  const PaddingCase cases[] = {
      {"collapsed", {.isCollapsed = true}, true, {0, 0, 0, 0}},
      {"outline", {}, true, {12, 20, 12, 12}},
      {"outline dense", {.isDense = true}, true, {12, 16, 12, 8}},
      {"other", {}, false, {0, 8, 0, 8}},
      {"other filled", {.filled = true}, false, {12, 8, 12, 8}},
      {"other dense filled", {.isDense = true, .filled = true}, false, {12, 4, 12, 4}},
  };
  const auto kit = outline();
  for (const PaddingCase& c : cases) {
    // The cast gives both branches the base type, so the result is a reference to the existing
    // border and no copy is made.
    const tk::InputBorder& border = c.kitOutline ? static_cast<const tk::InputBorder&>(*kit) : *NoInputBorder::instance();
    const tk::EdgeInsetsDirectional p = defaultContentPadding(c.decoration, border);
    EXPECT_EQ(std::tuple(p.start, p.top, p.end, p.bottom), std::tuple(c.expected.start, c.expected.top, c.expected.end, c.expected.bottom))
        << c.name;
  }
}

// Where the input sits inside a field at the desktop density (a shift of -8).
class DecoratorGeometry : public FieldFixture {};

TEST_F(DecoratorGeometry, InputInsetsByThemeIconsCollapseAndDirection) {
  struct Case {
    const char* name;
    std::function<tk::WidgetRef(tk::WidgetRef)> wrap;
    InputDecoration decoration;
    tk::TextDirection direction;
    // The first two are gaps between the input and the field's edges. The third is the space above
    // and below the input, and the last is a floor for the field's height.
    double left, right, top, minHeight;
  };
  auto filled = [](tk::WidgetRef f) {
    auto t = tk::make<FilledInputTheme>(std::move(f));
    t->contentPadding = tk::EdgeInsets::symmetric(10, 12);
    return t;
  };
  auto bare = [](tk::WidgetRef f) { return f; };
  InputDecoration withPrefix;
  withPrefix.prefixIcon = tk::make<tk::SizedBox>(24, 24);
  InputDecoration collapsed;
  collapsed.isCollapsed = true;
  InputDecoration padded;
  // Unequal ends make mirroring visible. Left to right the gaps are 20 + 4 and 4 + 4; right to
  // left they swap to 8 and 24. Vertically, half of the density shift comes off each side: 12 - 4
  // = 8.
  padded.contentPadding = tk::EdgeInsetsDirectional{20, 12, 4, 12};
  const Case cases[] = {
      {"default theme", bare, {}, tk::TextDirection::ltr, 16, 16, 12, 48},
      {"filled theme", filled, {}, tk::TextDirection::ltr, 14, 14, 8, 48},
      // The icon slot is 48 - 8 wide at this density, and the input starts 4 after it.
      {"prefix icon", bare, withPrefix, tk::TextDirection::ltr, 40 + 4, 16, 12, 48},
      {"collapsed", bare, collapsed, tk::TextDirection::ltr, 0, 0, 0, 0},
      {"directional padding, left to right", bare, padded, tk::TextDirection::ltr, 24, 8, 8, 48},
      {"directional padding, right to left", bare, padded, tk::TextDirection::rtl, 8, 24, 8, 48},
  };
  for (const Case& c : cases) {
    pump(c.wrap(field(c.decoration)), c.direction);
    const QRectF r = coreRect();
    const QSizeF size = fieldBox().size();
    EXPECT_NEAR(r.left(), c.left, 0.01) << c.name;
    EXPECT_NEAR(size.width() - r.right(), c.right, 0.01) << c.name;
    // The padded input, centred in a container at least the minimum tall.
    EXPECT_NEAR(size.height(), std::max(c.minHeight, r.height() + 2 * c.top), 0.01) << c.name;
    EXPECT_NEAR(r.top(), (size.height() - r.height()) / 2, 0.01) << c.name;
    // Replacing the tree drops the field's state, so the next row starts from a fresh field
    // instead of updating this one.
    tester.pumpWidget(tk::SizedBox::shrink());
  }
}

}  // namespace
}  // namespace tavik
