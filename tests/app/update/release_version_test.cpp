/*
 * Pins down how version text is read and printed, and how versions are ordered. Both tests are
 * table driven: one sends each text through tryParse and toString, the other compares each pair
 * from an ascending list. The build number after the plus sign does not count in comparePrecedence
 * but breaks the tie in compareTo and operator>.
 */
#include "app/common/release_version.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

TEST(ReleaseVersionText, ParsesPrintsAndRefuses) {
  struct Case {
    const char* text;
    const char* printed;  // nullptr: does not parse
  };
  // Parsing normalises: the v and outer whitespace are optional, leading zeros go and a zero build
  // is dropped, so "1.2.3+0" prints as "v1.2.3".
  const Case cases[] = {
      {"v1.2.3", "v1.2.3"},
      {"  1.2.3 \n", "v1.2.3"},
      {"1.2.3+0", "v1.2.3"},
      {"1.2.3+7", "v1.2.3+7"},
      {"01.002.3", "v1.2.3"},
      {"1.0.0-beta.11+4", "v1.0.0-beta.11+4"},
      {"1.0.0-x-y.7", "v1.0.0-x-y.7"},
      {"1.2", nullptr},
      {"1.2.3.4", nullptr},
      {"V1.2.3", nullptr},
      {"1.2.3-", nullptr},
      {"1.2.3-a..b", nullptr},
      {"1.2.3+x", nullptr},
      {"1.2.3\n4", nullptr},
      {"99999999999999999999.0.0", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<ReleaseVersion> v = ReleaseVersion::tryParse(QString::fromLatin1(c.text));
    if (!c.printed) {
      EXPECT_FALSE(v) << c.text;
    } else {
      // ASSERT leaves the test here, because the next line dereferences v.
      ASSERT_TRUE(v) << c.text;
      EXPECT_EQ(v->toString(), QString::fromLatin1(c.printed)) << c.text;
    }
  }
  EXPECT_EQ(ReleaseVersion::tryParse("v1.2.3"), ReleaseVersion::tryParse(" 1.2.3 "));
  EXPECT_EQ(ReleaseVersion::zero.toString(), "v0.0.0");
}

TEST(ReleaseVersionOrder, FollowsPrecedenceThenTheBuild) {
  const char* ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                             "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",      "1.0.0",
                             "1.0.1",        "1.1.0",         "2.0.0",           "10.0.0"};
  // The full square of pairs covers both directions and each version against itself, where a > b
  // must be false and precedence 0.
  for (size_t i = 0; i < std::size(ascending); ++i)
    for (size_t j = 0; j < std::size(ascending); ++j) {
      const ReleaseVersion a = *ReleaseVersion::tryParse(ascending[i]);
      const ReleaseVersion b = *ReleaseVersion::tryParse(ascending[j]);
      EXPECT_EQ(a > b, i > j) << ascending[i] << " vs " << ascending[j];
      EXPECT_EQ(a.comparePrecedence(b) == 0, i == j) << ascending[i] << " vs " << ascending[j];
    }
  // Digits-only identifiers compare by value, however long.
  EXPECT_GT(*ReleaseVersion::tryParse("1.0.0-123456789012345678901234567890"),
            *ReleaseVersion::tryParse("1.0.0-99999999999999999999999999999"));
  EXPECT_EQ(ReleaseVersion::tryParse("1.0.0-beta.002")->comparePrecedence(*ReleaseVersion::tryParse("1.0.0-beta.2")), 0);

  const ReleaseVersion five = *ReleaseVersion::tryParse("1.2.3+5");
  const ReleaseVersion seven = *ReleaseVersion::tryParse("1.2.3+7");
  EXPECT_EQ(five.comparePrecedence(seven), 0);
  EXPECT_LT(five.compareTo(seven), 0);
  EXPECT_TRUE(seven > five);
  EXPECT_FALSE(five > seven);
}

}  // namespace
}  // namespace ov
