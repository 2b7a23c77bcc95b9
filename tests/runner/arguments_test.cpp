#include "runner/arguments.h"

#include <gtest/gtest.h>

namespace ovrunner {
namespace {

TEST(StartupArguments, KeepEveryArgumentInOrderAndBlankInvalidText) {
  struct Case {
    std::vector<const char*> argv;
    QStringList expected;
  };
  const std::vector<Case> cases = {
      {{"/opt/OstrelVeltra"}, {}},
      {{"prog", "a", "", "b"}, {"a", "", "b"}},
      {{"prog", "caf\xc3\xa9", "\xff\xfe", "z"}, {QString::fromUtf8("caf\xc3\xa9"), "", "z"}},
      // An encoded surrogate is not valid UTF-8.
      {{"prog", "\xed\xa0\x80"}, {""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(startupArguments(int(c.argv.size()), c.argv.data()), c.expected) << c.argv.size();
  }
}

TEST(StartupArguments, OnlyTheExactOptionsAreTaken) {
  EXPECT_TRUE(wantsClearStaleProxy({"a", "b", "--clear-stale-proxy", "c"}));
  EXPECT_FALSE(wantsClearStaleProxy({"--clear-stale-proxy=1"}));
  EXPECT_FALSE(wantsClearStaleProxy({"--Clear-Stale-Proxy"}));
  EXPECT_FALSE(wantsClearStaleProxy({}));
  EXPECT_TRUE(wantsVersion({"x", "--version"}));
  EXPECT_FALSE(wantsVersion({"--version=1"}));
  EXPECT_FALSE(wantsVersion({"-v"}));
}

}  // namespace
}  // namespace ovrunner
