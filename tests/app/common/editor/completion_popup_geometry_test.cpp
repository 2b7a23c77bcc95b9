// The completion popup's arithmetic: rows and details from the code font, the width from the
// measured texts within the space, which details fit, and the least scroll to the selection.

#include "app/common/editor/completion_popup_geometry.h"

#include <gtest/gtest.h>

namespace ov::completion_popup {
namespace {

// The expected values fit a row of twice the font size plus 4 and a detail at 0.85 of the size: 13
// gives 30 and 11.05, 16 gives 36 and 13.6. No font size gives 32 and 11.9, the same as a size of
// 14 would.
TEST(CompletionPopupGeometry, RowsAndDetailsFollowTheCodeFont) {
  const struct {
    std::optional<double> fontSize;
    double row, detail;
  } cases[] = {{13, 30, 11.05}, {16, 36, 13.6}, {std::nullopt, 32, 11.9}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(rowExtent(c.fontSize), c.row) << c.fontSize.value_or(-1);
    EXPECT_DOUBLE_EQ(detailFontSize(c.fontSize), c.detail) << c.fontSize.value_or(-1);
  }
}

// The width is the widest suggestion plus 36 of chrome, at least 160, and the available space wins
// over both. A detail adds its own width and a gap of 16: 60 + 16 + 80 = 156 beats the bare label
// of 100, so the popup takes 192. The content is the width less 36 and stops at 0.
TEST(CompletionPopupGeometry, TheWidthFitsTheTextsWithinTheSpace) {
  const struct {
    const char* name;
    QList<Measured> suggestions;
    double available;
    Widths expected;
  } cases[] = {
      {"the widest label", {{150, std::nullopt}, {60, std::nullopt}}, 600, {186, 150}},
      {"a label with its detail", {{100, std::nullopt}, {60, 80}}, 600, {192, 156}},
      {"short texts take the least width", {{20, std::nullopt}}, 600, {160, 124}},
      {"long texts stop at the space", {{900, 40}}, 500, {500, 464}},
      {"a narrow editor gives all it has", {{20, std::nullopt}}, 120, {120, 84}},
      {"narrower than the chrome: no content", {{20, std::nullopt}}, 30, {30, 0}},
      {"no suggestions", {}, 600, {160, 124}},
  };
  for (const auto& c : cases) EXPECT_EQ(widths(c.suggestions, c.available), c.expected) << c.name;
}

// Only the room beside the label counts, not the detail's own width: 117 - 100 = 17 is more than
// the gap of 16, so a detail of 50 shows although it cannot fit whole.
TEST(CompletionPopupGeometry, ADetailShowsOnlyWhereTheLabelLeavesRoom) {
  const struct {
    const char* name;
    Measured suggestion;
    double content;
    bool shown;
  } cases[] = {
      {"room to spare", {100, 50}, 200, true},
      {"exactly the gap left", {100, 50}, 116, false},
      {"one pixel more than the gap", {100, 50}, 117, true},
      {"a label cut at the content width", {500, 50}, 300, false},
      {"no detail", {100, std::nullopt}, 400, false},
  };
  for (const auto& c : cases) EXPECT_EQ(showsDetail(c.suggestion, c.content), c.shown) << c.name;
}

// Scrolling down ends at the row's bottom plus 12 of padding less the viewport: row 3 gives 4 * 30
// + 12 - 100 = 32. Scrolling up ends at index * 30, so row 4 gives 120.
TEST(CompletionPopupGeometry, TheSelectionIsRevealedWithTheLeastScroll) {
  // Rows of 30 in a viewport of 100 (three rows and a part, with the list's padding).
  const struct {
    const char* name;
    int index;
    double offset, expected;
  } cases[] = {
      {"a visible row leaves the offset", 1, 0, 0},
      {"below the last visible row: just far enough for it and the bottom padding", 3, 0, 32},
      {"further below", 9, 32, 212},
      {"above the first visible row: the row at the top", 2, 150, 60},
      {"back to the first row", 0, 212, 0},
      {"the row partly hidden at the top", 4, 130, 120},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(revealOffset(c.index, 30, c.offset, 100), c.expected) << c.name;
  // Five rows of 30 and the same 12 of padding.
  EXPECT_DOUBLE_EQ(listHeight(5, 30), 162);
}

}  // namespace
}  // namespace ov::completion_popup
