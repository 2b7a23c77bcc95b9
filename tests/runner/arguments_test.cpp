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

TEST(StartupArguments, TheRequestTakesAnUnknownOptionFirstThenHelpVersionAndCleanUp) {
  struct Case {
    QStringList arguments;
    StartAction action;
    QString option;
  };
  const std::vector<Case> cases = {
      {{}, StartAction::run, ""},
      {{"clash://install-config?url=https%3A%2F%2Fa.test%2Fs"}, StartAction::run, ""},
      {{"--help"}, StartAction::help, ""},
      {{"-h", "--version"}, StartAction::help, ""},
      {{"--version", "--clear-stale-proxy"}, StartAction::version, ""},
      {{"--clear-stale-proxy"}, StartAction::clearStaleProxy, ""},
      {{"--help", "--verbose"}, StartAction::unknownOption, "--verbose"},
      {{"-x"}, StartAction::unknownOption, "-x"},
      {{"--version=1"}, StartAction::unknownOption, "--version=1"},
      {{"-"}, StartAction::unknownOption, "-"},
  };
  for (const auto& c : cases) {
    const StartRequest request = startRequest(c.arguments);
    EXPECT_EQ(request.action, c.action) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(request.option, c.option) << c.arguments.join(' ').toStdString();
  }
}

}  // namespace
}  // namespace ovrunner
