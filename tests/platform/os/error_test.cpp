#include "platform/os/error.h"

#include <gtest/gtest.h>

namespace ovplat {
namespace {

TEST(Error, ChainsContextsOutermostFirstAndKeepsTheOsCode) {
  Error error = Error::fromOs(ENOENT).context("IO error in winapi call").context("create helper service");
  EXPECT_EQ(error.text(), "create helper service");
  EXPECT_EQ(error.causes(), (std::vector<std::string>{"IO error in winapi call", "No such file or directory (os error 2)"}));
  EXPECT_EQ(error.osCode(), ENOENT);
  EXPECT_EQ(Error("plain").osCode(), std::nullopt);
}

TEST(Error, WritesServiceManagerCodesWithMessagesOfTheirOwn) {
  EXPECT_EQ(osErrorText(kServiceDoesNotExist), "no such service is installed (os error 1060)");
  EXPECT_EQ(osErrorText(EACCES), "Permission denied (os error 13)");
  EXPECT_NE(osErrorText(99999).find("(os error 99999)"), std::string::npos);
}

}  // namespace
}  // namespace ovplat
