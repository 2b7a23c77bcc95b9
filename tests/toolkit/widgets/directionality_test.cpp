/*
 * Checks how an ambient text direction travels down a widget tree and how start/end geometry turns
 * into left/right values. The widget tests pump small trees into a ViewTester, then read back what
 * a probe saw while building, where a box landed, or which direction a text painter was given. The
 * geometry tests at the end need no tree and call resolve() in both directions. Table-driven tests
 * name the current row through SCOPED_TRACE, so a failure tells which case broke.
 */
#include "toolkit/rendering/editable.h"
#include "toolkit/rendering/rich_paragraph.h"
#include "toolkit/text/text_editing.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/editable_text.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

using namespace tk;

namespace {

constexpr auto ltr = TextDirection::ltr;
constexpr auto rtl = TextDirection::rtl;

// Records what the ambient direction looks like from where it is built.
class DirectionProbe final : public StatelessWidget {
 public:
  explicit DirectionProbe(std::vector<std::optional<TextDirection>>* seen) : seen(seen) {}
  // Not owned: the vector must outlive the probe. It gets one entry per build, so its size doubles
  // as a build count.
  std::vector<std::optional<TextDirection>>* seen;
  WidgetRef build(BuildContext& c) const override {
    seen->push_back(Directionality::maybeOf(c));
    // The two lookups must agree, with ltr standing in where maybeOf() has no value.
    EXPECT_EQ(Directionality::of(c), Directionality::maybeOf(c).value_or(ltr));
    return make<SizedBox>(1.0, 1.0);
  }
};

// An empty direction adds no Directionality at all, so the child sees whatever lies above it
// rather than an explicit default.
WidgetRef within(std::optional<TextDirection> d, WidgetRef child) {
  return d ? make<Directionality>(*d, std::move(child)) : std::move(child);
}

TEST(Directionality, InheritedFromTheNearestScopeAndLeftToRightAtTheRoot) {
  struct Case {
    const char* name;
    std::optional<TextDirection> outer, inner;
    TextDirection expected;
  };
  const Case cases[] = {
      {"view default", std::nullopt, std::nullopt, ltr},
      {"outer rtl", rtl, std::nullopt, rtl},
      {"inner overrides outer", rtl, ltr, ltr},
      {"inner rtl under the default", std::nullopt, rtl, rtl},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::optional<TextDirection>> seen;
    ViewTester tester;
    // For "inner overrides outer" this nests rtl, Center, ltr, probe, and the probe must report
    // ltr, the scope closest to it.
    tester.pumpWidget(within(c.outer, make<Center>(within(c.inner, make<DirectionProbe>(&seen)))));
    ASSERT_EQ(seen.size(), 1u);
    // The recorded entry is an optional, and an empty one never equals a direction. The "view
    // default" row therefore also shows that maybeOf() finds a value with no Directionality in the
    // pumped widget.
    EXPECT_EQ(seen.back(), c.expected);
  }
}

TEST(Directionality, DependantsRebuildOnlyWhenTheDirectionChanges) {
  std::vector<std::optional<TextDirection>> seen;
  auto probe = make<DirectionProbe>(&seen);  // kept: only a notification rebuilds it
  ViewTester tester;
  tester.pumpWidget(make<Directionality>(ltr, probe));
  // A new Directionality object with an equal direction and the identical child: the build count
  // staying at 1 shows that values are compared, not widget objects.
  tester.pumpWidget(make<Directionality>(ltr, probe));
  EXPECT_EQ(seen.size(), 1u) << "the same direction does not rebuild";
  tester.pumpWidget(make<Directionality>(rtl, probe));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen.back(), rtl);
}

// Padding of start 5 / end 20 around a 10 px box aligned to the start, in an 800 px view.
TEST(Directionality, DirectionalPaddingAndAlignmentFollowTheScope) {
  // The arguments are start, top, end, bottom. The padded area runs from x 5 to 780 in ltr and
  // from 20 to 795 in rtl; a 10 px box at its start edge then sits at 5 or at 785.
  auto padded = make<Padding>(EdgeInsetsDirectional::only(5, 2, 20, 0),
                              make<Align>(AlignmentDirectional::topStart(), make<SizedBox>(10.0, 10.0, nullptr, valueKey("box"))));
  auto absolute = make<Padding>(EdgeInsets::only(7), make<Align>(Alignment::topLeft(), make<SizedBox>(10.0, 10.0, nullptr, valueKey("abs"))));
  // Only the Directionality and the Column are new on each call; both padded subtrees are captured
  // and reused.
  auto tree = [&](TextDirection d) {
    return make<Directionality>(d, make<Column>(std::vector<WidgetRef>{make<SizedBox>(800.0, 50.0, padded),
                                                                        make<SizedBox>(800.0, 50.0, absolute)}));
  };
  ViewTester tester;
  struct Step {
    TextDirection d;
    double x;
  };
  // The same widget objects each time: the switch reaches the render objects through the
  // dependency alone.
  for (Step s : {Step{ltr, 5}, Step{rtl, 800 - 5 - 10}, Step{ltr, 5}}) {
    // The third step goes back to ltr, so a resolved value left over from the rtl step would show
    // up as x 785 instead of 5.
    tester.pumpWidget(tree(s.d));
    const QPointF at = tester.renderBoxOf(valueKey("box"))->localToGlobal({});
    EXPECT_EQ(at, QPointF(s.x, 2)) << (s.d == rtl ? "rtl" : "ltr");
    // 7 is the absolute left inset, and 50 is the height of the first row above it in the Column.
    EXPECT_EQ(tester.renderBoxOf(valueKey("abs"))->localToGlobal({}), QPointF(7, 50)) << "absolute values ignore the direction";
  }
}

// A tree holding a paragraph must have been pumped, because the found element is used straight
// away. The dynamic_cast in the predicate is what makes the static_cast below valid.
const RichTextPainter& paragraphPainter(ViewTester& tester) {
  Element* e = tester.find([](Element& x) { return dynamic_cast<RenderRichParagraph*>(x.renderObject()) != nullptr; });
  return static_cast<RenderRichParagraph*>(e->renderObject())->textPainter();
}

// Text always reads in the ambient direction unless given one; a field follows the first
// strong character of what was typed and the ambient direction only for neutral text.
TEST(Directionality, TextAndEditableTextTakeTheAmbientDirectionUnlessGivenOne) {
  // scope wraps the widget and own is set on the widget itself; either may be empty. The same
  // input has two expected results, text_ for Text and field for EditableText. With "1 abc" under
  // rtl, the digit is not a strong character, so the "a" decides and the field is ltr while Text
  // stays rtl.
  struct Case {
    const char* name;
    std::optional<TextDirection> scope, own;
    QString text;
    TextDirection text_, field;
  };
  // Strong right-to-left letters, used both to disagree with an ltr scope and to show that a
  // widget's own ltr beats the script as well.
  const QString hebrew = QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd");
  const Case cases[] = {
      {"the view default", std::nullopt, std::nullopt, QStringLiteral("abc"), ltr, ltr},
      {"the scope, neutral text", rtl, std::nullopt, QStringLiteral("12 ."), rtl, rtl},
      {"the scope, empty text", rtl, std::nullopt, QString(), rtl, rtl},
      {"its own over the scope", rtl, ltr, hebrew, ltr, ltr},
      {"its own over the script", std::nullopt, rtl, QStringLiteral("abc"), rtl, rtl},
      {"the script of a field's text", rtl, std::nullopt, QStringLiteral("1 abc"), rtl, ltr},
      {"the script of a field's text, rtl", ltr, std::nullopt, hebrew, ltr, rtl},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      auto text = make<Text>(c.text);
      text->textDirection = c.own;
      ViewTester tester;
      tester.pumpWidget(within(c.scope, make<Center>(text)));
      EXPECT_EQ(paragraphPainter(tester).settings().direction, c.text_) << "Text";
    }
    {
      // Declared before the tester so that it is destroyed after the tree whose field holds a
      // pointer to it.
      TextEditingController controller(c.text);
      auto field = make<EditableText>(&controller, TextStyle{});
      field->textDirection = c.own;
      ViewTester tester;
      tester.pumpWidget(within(c.scope, make<Center>(make<SizedBox>(200.0, std::nullopt, field))));
      EXPECT_EQ(tester.findState<EditableTextState>()->renderEditable()->textPainter().settings().direction, c.field)
          << "EditableText";
    }
  }
}

TEST(DirectionalGeometry, InsetsResolveBothWays) {
  struct Case {
    const char* name;
    EdgeInsetsGeometry insets;
    // Inside the struct these names hide the namespace constants. In the loop, plain ltr and rtl
    // are the directions to resolve for, and c.ltr and c.rtl the expected results.
    EdgeInsets ltr, rtl;
  };
  const EdgeInsetsDirectional d = EdgeInsetsDirectional::only(1, 2, 3, 4);
  // Absolute parts stay on their side while start and end swap. In the mixed sum, ltr gives left
  // 1+10=11 and right 3+20=23, but rtl gives left 3+10=13 and right 1+20=21. In the clamped row
  // top 2-5 and bottom 4-5 go negative and become 0.
  const Case cases[] = {
      {"directional", d, {1, 2, 3, 4}, {3, 2, 1, 4}},
      {"absolute", EdgeInsets::only(1, 2, 3, 4), {1, 2, 3, 4}, {1, 2, 3, 4}},
      // A start/end padding widened by absolute left/right adjustments.
      {"mixed sum", EdgeInsetsGeometry(d) + EdgeInsets::only(10, -1, 20, 0), {11, 1, 23, 4}, {13, 1, 21, 4}},
      {"mixed difference", EdgeInsetsGeometry(d) - EdgeInsets::only(1, 0, 0, 0), {0, 2, 3, 4}, {2, 2, 1, 4}},
      {"clamped parts", (EdgeInsetsGeometry(d) + EdgeInsets::only(0, -5, 0, -5)).clampedNonNegative(), {1, 0, 3, 0}, {3, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.insets.resolve(ltr), c.ltr);
    EXPECT_EQ(c.insets.resolve(rtl), c.rtl);
  }
  EXPECT_EQ(d.resolve(rtl), (EdgeInsets{3, 2, 1, 4}));
  // Halfway from zero halves each side, and the result is still directional, not resolved.
  EXPECT_EQ(lerpValue(EdgeInsetsDirectional::all(0), d, 0.5), EdgeInsetsDirectional::only(0.5, 1, 1.5, 2));
  EXPECT_FALSE(EdgeInsetsGeometry(EdgeInsets::all(3)).isDirectional());
  // A single non-zero end value is enough to count as directional.
  EXPECT_TRUE(EdgeInsetsGeometry(EdgeInsetsDirectional::only(0, 0, 1, 0)).isDirectional());
}

TEST(DirectionalGeometry, AlignmentsResolveBothWays) {
  struct Case {
    const char* name;
    AlignmentGeometry alignment;
    Alignment ltr, rtl;
  };
  // Only the horizontal start part changes sign in rtl, so a centred alignment is the same both
  // ways. In the mixed row x is 0.5+0.25=0.75 in ltr and 0.5-0.25=0.25 in rtl, with y at 1 in
  // both.
  const Case cases[] = {
      {"top start", AlignmentDirectional::topStart(), Alignment::topLeft(), Alignment::topRight()},
      {"center end", AlignmentDirectional::centerEnd(), Alignment::centerRight(), Alignment::centerLeft()},
      {"bottom center", AlignmentDirectional::bottomCenter(), Alignment::bottomCenter(), Alignment::bottomCenter()},
      {"absolute", Alignment::topRight(), Alignment::topRight(), Alignment::topRight()},
      {"mixed", AlignmentGeometry(Alignment{0.5, 0}) + AlignmentDirectional{0.25, 1}, {0.75, 1}, {0.25, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.alignment.resolve(ltr), c.ltr);
    EXPECT_EQ(c.alignment.resolve(rtl), c.rtl);
  }
}

}  // namespace
