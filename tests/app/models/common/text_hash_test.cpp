#include "app/models/common/text_hash.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

// Kept values depend on these exact results: whole UTF-16 units, Latin-1 as its bytes would hash.
TEST(Fnv1a64, KnownValues) {
  const struct {
    QString text;
    std::uint64_t hash;
  } cases[] = {
      {QString(), 0xcbf29ce484222325ULL},
      {u"a"_qs, 0xaf63dc4c8601ec8cULL},
      {u"foobar"_qs, 0x85944171f73967e8ULL},
      {u"\u4e2d\u6587"_qs, 0x032881088a0547adULL},
      {u"\U0001F600"_qs, 0xe5e45a0a241b88d8ULL},  // a surrogate pair: two units
  };
  for (const auto& c : cases) EXPECT_EQ(fnv1a64(c.text), c.hash) << c.text.toStdString();
  // Hashing in two steps continues where the first left off.
  EXPECT_EQ(fnv1a64(u"bar", fnv1a64(u"foo")), fnv1a64(u"foobar"));
}

TEST(TextHash, FindsViewsWithoutACopy) {
  TextMap<int> map{{u"alpha"_qs, 1}, {u"beta"_qs, 2}};
  const QString text = u"xbetax"_qs;
  const QStringView inner = QStringView(text).mid(1, 4);
  EXPECT_EQ(TextHash{}(inner), TextHash{}(u"beta"_qs));
  ASSERT_NE(map.find(inner), map.end());
  EXPECT_EQ(map.find(inner)->second, 2);
  EXPECT_EQ(map.find(QStringView(text)), map.end());
}

}  // namespace
}  // namespace ov
