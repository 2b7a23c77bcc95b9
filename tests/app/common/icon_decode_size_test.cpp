#include "app/common/icon_decode_size.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

TEST(IconDecodeSize, FitsWithinTheLimitKeepingTheAspectAndNeverEnlarges) {
  const std::pair<QSize, QSize> cases[] = {
      {{500, 300}, {48, 29}},  // 28.8 rounds up
      {{300, 500}, {29, 48}},
      {{48, 48}, {48, 48}},
      {{96, 96}, {48, 48}},
      {{16, 16}, {16, 16}},   // small icons stay as they are
      {{40, 100}, {19, 48}},  // 19.2
      {{10000, 10}, {48, 1}},  // never below one pixel
      {{0, 10}, {}},
  };
  for (const auto& [source, decoded] : cases)
    EXPECT_EQ(iconDecodeSize(source), decoded) << source.width() << "x" << source.height();
}

}  // namespace
}  // namespace ov
