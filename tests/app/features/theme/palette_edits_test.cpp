// The primary colour section's geometry and edits: the swatch grid for a panel width, the
// selected swatch, and what selecting, adding, editing, deleting and resetting store.
#include "app/features/theme/palette_edits.h"
#include "app/features/theme/swatch_layout.h"

#include <gtest/gtest.h>

#include <limits>

namespace ov {
namespace {

// Alpha sits in the top byte, so these values exceed a signed 32-bit integer; qint64 keeps them
// positive.
constexpr qint64 kViolet = 0xFF5433EB, kGreen = 0xFF34C759, kRed = 0xFFFF383C, kGrey = 0xFF8E8E93;

// Sets only the palette and the primary colour; the other fields keep their ThemeProps defaults. A
// primary of nullopt means following the system.
ThemeProps withPalette(QList<qint64> palette, std::optional<qint64> primary) {
  ThemeProps props;
  props.primaryColors = std::move(palette);
  props.primaryColor = primary;
  return props;
}

// A swatch is 44 wide with a gap of at least 6, so adding 6 to the width lets each column count as
// 50: 94 gives floor(100 / 50) = 2 and 93 gives floor(99 / 50) = 1. The leftover width is then
// shared among the gaps and rounded down. Zero, negative and NaN widths still give one column, so
// a grid never has zero columns.
TEST(SwatchLayoutTest, ColumnsAndGapFollowTheInnerWidth) {
  struct Case {
    double width;
    SwatchGrid grid;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {300, {6, 7}},  // floor(306 / 50) = 6, floor((300 - 264) / 5) = 7
      {80, {1, 0}},   // one column, no gap
      {94, {2, 6}},   // the narrowest two columns: 44 + 6 + 44
      {93, {1, 0}},
      {0, {1, 0}},
      {-40, {1, 0}},
      {nan, {1, 0}},
      {1000, {20, 6}},  // floor(1006 / 50) = 20, floor((1000 - 880) / 19) = 6
  };
  for (const Case& c : cases) EXPECT_EQ(swatchGrid(c.width), c.grid) << c.width;
}

// Neighbours are one swatch plus one gap apart, 44 + 7 = 51, both across and down. With six
// columns, index 5 ends the first row and index 6 starts the second. The height counts gaps only
// between rows: seven items need 2 * 44 + 7 = 95, and no items need 0.
TEST(SwatchLayoutTest, SwatchesWrapIntoRowsWithTheGapBetweenThem) {
  const SwatchGrid grid = swatchGrid(300);
  EXPECT_EQ(swatchOrigin(grid, 0), QPointF(0, 0));
  EXPECT_EQ(swatchOrigin(grid, 5), QPointF(5 * 51, 0));
  EXPECT_EQ(swatchOrigin(grid, 6), QPointF(0, 51));
  EXPECT_EQ(swatchPanelHeight(grid, 0), 0);
  EXPECT_EQ(swatchPanelHeight(grid, 6), 44);
  EXPECT_EQ(swatchPanelHeight(grid, 7), 95);
  // The default palette: the system swatch, eight colours and the add button in two rows.
  EXPECT_EQ(swatchPanelHeight(grid, 10), 95);
}

TEST(SwatchLayoutTest, AThousandColoursKeepEveryRowFullButTheLast) {
  QList<qint64> palette;
  // i stays below 1000 and touches only the low bits, so the thousand colours are all distinct and
  // opaque.
  for (int i = 0; i < 1000; ++i) palette.append(0xFF000000LL | i);
  const SwatchGrid grid = swatchGrid(300);
  // swatchValues puts the system swatch before the palette, so 1000 colours give 1001 values.
  const int count = static_cast<int>(swatchValues(palette).size()) + 1;  // and the add button
  EXPECT_EQ(count, 1002);
  // 1001 = 6 * 166 + 5: the add button is the last of the 167th row, inside the panel.
  EXPECT_EQ(swatchOrigin(grid, count - 1), QPointF(5 * 51, 166 * 51));
  // The last column ends at 5 * 51 + 44 = 299, just inside the 300 wide panel.
  EXPECT_LE(swatchOrigin(grid, count - 1).x() + kSwatchExtent, 300);
  EXPECT_EQ(swatchPanelHeight(grid, count), 167 * 44 + 166 * 7);
  EXPECT_EQ(selectedSwatch(palette, 0xFF000000LL | 999), 1000);
}

// The system swatch takes index 0, so a colour at palette index i is swatch i + 1: green second in
// the palette gives 2. An unset primary selects swatch 0, while an unset result means that no
// swatch is selected.
TEST(SwatchLayoutTest, TheSelectedSwatchIsTheFirstHoldingThePrimaryColour) {
  struct Case {
    QList<qint64> palette;
    std::optional<qint64> primary;
    std::optional<int> selected;
  };
  const Case cases[] = {
      {{kViolet, kGreen}, std::nullopt, 0},   // the system swatch
      {{kViolet, kGreen}, kGreen, 2},
      {{kGreen, kViolet, kGreen}, kGreen, 1},  // a repeat: only the first is selected
      {{kViolet}, kRed, std::nullopt},         // a primary colour outside the palette selects none
      {{}, std::nullopt, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(selectedSwatch(c.palette, c.primary), c.selected);
}

// The primary changes only when it is the deleted colour. It then becomes violet if the palette
// still holds it, otherwise unset: deleting green from violet, green, grey selects violet, but
// deleting violet from violet, green leaves no primary instead of moving to green.
TEST(PaletteEditsTest, DeletingTheSelectedColourFallsBackToTheDefaultOrTheSystem) {
  struct Case {
    const char* name;
    ThemeProps before;
    qint64 deleted;
    QList<qint64> palette;
    std::optional<qint64> primary;
  };
  const Case cases[] = {
      {"selected, default remains", withPalette({kViolet, kGreen, kGrey}, kGreen), kGreen, {kViolet, kGrey}, kViolet},
      {"selected default", withPalette({kViolet, kGreen}, kViolet), kViolet, {kGreen}, std::nullopt},
      {"not selected", withPalette({kViolet, kGreen}, kGreen), kViolet, {kGreen}, kGreen},
      {"system selected", withPalette({kViolet, kGreen}, std::nullopt), kGreen, {kViolet}, std::nullopt},
      {"repeats all go", withPalette({kGreen, kViolet, kGreen}, kGreen), kGreen, {kViolet}, kViolet},
      {"absent colour", withPalette({kViolet}, kViolet), kRed, {kViolet}, kViolet},
      {"the last colour", withPalette({kGreen}, kGreen), kGreen, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ThemeProps after = deletePaletteColor(c.before, c.deleted);
    EXPECT_EQ(after.primaryColors, c.palette);
    EXPECT_EQ(after.primaryColor, c.primary);
  }
}

// Editing a colour into one the palette already holds drops the edited entry and leaves the other
// where it stands: green to grey in violet, green, grey gives violet, grey. The primary moves to
// the new colour only if it was the edited one. When the edited colour is no longer in the palette
// nothing changes, so the new colour is not added.
TEST(PaletteEditsTest, EditingNeverLeavesARepeat) {
  struct Case {
    const char* name;
    ThemeProps before;
    qint64 edited, color;
    QList<qint64> palette;
    std::optional<qint64> primary;
  };
  const Case cases[] = {
      {"replaced in place", withPalette({kViolet, kGreen, kGrey}, kViolet), kGreen, kRed, {kViolet, kRed, kGrey}, kViolet},
      {"the primary follows", withPalette({kViolet, kGreen}, kGreen), kGreen, kRed, {kViolet, kRed}, kRed},
      {"into an existing colour", withPalette({kViolet, kGreen, kGrey}, kViolet), kGreen, kGrey, {kViolet, kGrey}, kViolet},
      {"existing, primary edited", withPalette({kViolet, kGreen, kGrey}, kGreen), kGreen, kViolet, {kViolet, kGrey}, kViolet},
      {"unchanged colour", withPalette({kViolet, kGreen}, kGreen), kGreen, kGreen, {kViolet, kGreen}, kGreen},
      {"gone meanwhile", withPalette({kViolet}, kViolet), kGreen, kRed, {kViolet}, kViolet},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ThemeProps after = editPaletteColor(c.before, c.edited, c.color);
    EXPECT_EQ(after.primaryColors, c.palette);
    EXPECT_EQ(after.primaryColor, c.primary);
  }
}

TEST(PaletteEditsTest, AddingAppendsOnceAndSelects) {
  ThemeProps props = addPaletteColor(withPalette({kViolet}, std::nullopt), kRed);
  EXPECT_EQ(props.primaryColors, (QList<qint64>{kViolet, kRed}));
  EXPECT_EQ(props.primaryColor, kRed);
  // Works on the result of the first call: violet is already present, so the list stays as it is
  // and only the primary moves.
  props = addPaletteColor(props, kViolet);
  EXPECT_EQ(props.primaryColors, (QList<qint64>{kViolet, kRed}));
  EXPECT_EQ(props.primaryColor, kViolet);
  // The sheet starts from the primary colour, or the system's accent while following the system.
  EXPECT_EQ(addSheetStart(withPalette({}, kGreen), kGrey), kGreen);
  EXPECT_EQ(addSheetStart(withPalette({}, std::nullopt), kGrey), kGrey);
}

// The theme mode and pure black are set to values that must survive the reset. The default check
// covers the colour style, the palette with its order, and the primary colour, so a difference in
// one of them alone makes it false.
TEST(PaletteEditsTest, ResetRestoresOnlyTheColourFields) {
  ThemeProps props = withPalette({kGreen}, std::nullopt);
  props.colorStyle = ColorStyle::soft;
  props.themeMode = ThemeMode::dark;
  props.pureBlack = true;
  EXPECT_FALSE(primaryColorsAreDefault(props));
  const ThemeProps after = resetPrimaryColors(props);
  EXPECT_TRUE(primaryColorsAreDefault(after));
  EXPECT_EQ(after.themeMode, ThemeMode::dark);
  EXPECT_TRUE(after.pureBlack);
  EXPECT_TRUE(primaryColorsAreDefault(ThemeProps{}));
  ThemeProps tinted;
  tinted.colorStyle = ColorStyle::tinted;
  ThemeProps reordered;
  // Holds the same colours as the default in another order, so comparing them as a set would miss
  // the change.
  std::swap(reordered.primaryColors[0], reordered.primaryColors[1]);
  EXPECT_FALSE(primaryColorsAreDefault(tinted));
  EXPECT_FALSE(primaryColorsAreDefault(reordered));
  EXPECT_FALSE(primaryColorsAreDefault(selectPrimaryColor(ThemeProps{}, kGreen)));
}

}  // namespace
}  // namespace ov
