#include "app/common/icon_bytes_cache.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

QByteArray bytesOf(int n) { return QByteArray(n, 'x'); }

TEST(IconBytesCache, DropsTheLeastRecentlyReadEntriesOverTheLimit) {
  IconBytesCache cache(10);
  cache.put("a", bytesOf(4));
  cache.put("b", bytesOf(4));
  ASSERT_TRUE(cache.get("a"));  // "b" is now the oldest
  cache.put("c", bytesOf(4));   // 12 > 10: "b" goes
  EXPECT_TRUE(cache.contains("a"));
  EXPECT_FALSE(cache.contains("b"));
  EXPECT_TRUE(cache.contains("c"));
  EXPECT_EQ(cache.totalBytes(), 8);

  // membership does not reorder: "a" stays the oldest and goes next
  EXPECT_TRUE(cache.contains("a"));
  cache.put("d", bytesOf(3));
  EXPECT_FALSE(cache.contains("a"));
  EXPECT_EQ(cache.totalBytes(), 7);
}

TEST(IconBytesCache, ReplacesRemembersEmptyValuesAndRefusesEntriesOverTheLimit) {
  IconBytesCache cache(10);
  cache.put("bad", QByteArray());
  EXPECT_EQ(cache.get("bad"), QByteArray());  // known to have no bytes
  EXPECT_EQ(cache.get("missing"), std::nullopt);
  cache.put("a", bytesOf(6));
  cache.put("a", bytesOf(2));
  EXPECT_EQ(cache.totalBytes(), 2);
  cache.put("a", bytesOf(11));  // too big: the old entry is gone too
  EXPECT_FALSE(cache.contains("a"));
  EXPECT_EQ(cache.totalBytes(), 0);
  cache.put("b", bytesOf(10));  // exactly the limit is kept
  EXPECT_TRUE(cache.contains("bad"));
  EXPECT_TRUE(cache.contains("b"));
  cache.remove("b");
  EXPECT_EQ(cache.totalBytes(), 0);
  EXPECT_EQ(cache.size(), 1u);
}

}  // namespace
}  // namespace ov
