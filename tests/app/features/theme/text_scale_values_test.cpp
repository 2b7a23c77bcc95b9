// The text scaling section's numbers: the value shown (dragged, own, system), its label, the
// reset's presence and the factor applied, with damaged stored scales kept within the range.
#include "app/features/theme/text_scale_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ov {
namespace {

using namespace Qt::StringLiterals;
namespace V = TextScaleValues;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A dragged value comes first, then the stored scale if enabled, then the system scale. A stored
// or system value is held between 0.8 and 1.4, and NaN becomes 1.0, since clamping by comparison
// alone would not catch it.
TEST(TextScaleValuesTest, ShownValueAndItsLabel) {
  struct Case {
    const char* name;
    TextScale stored;
    double system;
    std::optional<double> dragged;
    double shown;
    QString label;
  };
  const Case cases[] = {
      {"following, a large system scale stops at the top", {false, 1.25}, 2.0, {}, 1.4, u"140%"_s},
      {"following, a small system scale stops at the bottom", {false, 1.25}, 0.5, {}, 0.8, u"80%"_s},
      {"following, within the range", {false, 1.25}, 1.1, {}, 1.1, u"110%"_s},
      {"own scale, whatever the system", {true, 1.25}, 2.0, {}, 1.25, u"125%"_s},
      {"own scale of 1.0", {true, 1.0}, 1.3, {}, 1.0, u"100%"_s},
      {"a drag wins over both", {true, 1.25}, 2.0, 0.85, 0.85, u"85%"_s},
      {"a step of 0.05 rounds to its whole percentage", {true, 1.15}, 1.0, {}, 1.15, u"115%"_s},
      {"stored NaN", {true, kNaN}, 1.3, {}, 1.0, u"100%"_s},
      {"stored 0", {true, 0.0}, 1.3, {}, 0.8, u"80%"_s},
      {"stored 9", {true, 9.0}, 1.3, {}, 1.4, u"140%"_s},
      {"stored infinity", {true, std::numeric_limits<double>::infinity()}, 1.0, {}, 1.4, u"140%"_s},
      {"a system scale that is not a number", {false, 1.0}, kNaN, {}, 1.0, u"100%"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double shown = V::shown(c.stored, c.system, c.dragged);
    EXPECT_DOUBLE_EQ(shown, c.shown);
    // The label is made from the value already limited, so both agree. It must round: 1.15 * 100
    // falls just below 115 in binary floating point, and truncating would show 114%.
    EXPECT_EQ(V::percentLabel(shown), c.label);
  }
}

// The check looks at the stored scale, not the shown one: an enabled NaN is shown as 100% and
// still offers the reset, which gives a way to replace it.
TEST(TextScaleValuesTest, ResetShowsOnlyForAnOwnScaleOtherThanOne) {
  struct Case {
    TextScale stored;
    bool reset;
  };
  const Case cases[] = {
      {{false, 1.25}, false},  // hidden while following the system, whatever is stored
      {{false, kNaN}, false},
      {{true, 1.0}, false},
      {{true, 1.25}, true},
      {{true, 0.8}, true},
      {{true, kNaN}, true},  // not a number counts as different
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stored.enable << " " << c.stored.scale);
    EXPECT_EQ(V::offersReset(c.stored), c.reset);
  }
}

// No value means that the app adds no factor of its own, which differs from a factor of 1.0. An
// enabled scale gets the same limits as the shown one, so -1.0 is applied as 0.8 and NaN as 1.0.
TEST(TextScaleValuesTest, AppliedFactorIsNoneWhileFollowingAndWithinTheRangeOtherwise) {
  struct Case {
    TextScale stored;
    std::optional<double> applied;
  };
  const Case cases[] = {
      {{false, 1.25}, std::nullopt}, {{true, 1.25}, 1.25}, {{true, kNaN}, 1.0}, {{true, 0.0}, 0.8},
      {{true, 9.0}, 1.4},           {{true, -1.0}, 0.8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stored.enable << " " << c.stored.scale);
    EXPECT_EQ(V::applied(c.stored), c.applied);
  }
}

}  // namespace
}  // namespace ov
