#include <gtest/gtest.h>

#include <QHash>
#include <QSet>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/common/iterable.h"

namespace ov {
namespace {

TEST(ListExt, CopyAndPut) {
  const QList<int> empty;
  EXPECT_EQ(copyAndPut(empty, 5, [](int) { return true; }), QList<int>({5}));
  const QList<int> list = {1, 2, 3, 2};
  EXPECT_EQ(copyAndPut(list, 9, [](int v) { return v == 2; }), QList<int>({1, 9, 3, 2}));
  EXPECT_EQ(copyAndPut(list, 9, [](int v) { return v == 7; }), QList<int>({9, 1, 2, 3, 2}));
  EXPECT_EQ(list, QList<int>({1, 2, 3, 2}));
}

TEST(ListExt, CopyAndReorder) {
  const QStringList abc = {"a", "b", "c"};
  EXPECT_EQ(copyAndReorder(abc, 0, 2), QStringList({"b", "c", "a"}));
  EXPECT_EQ(copyAndReorder(abc, 2, 0), QStringList({"c", "a", "b"}));
  EXPECT_EQ(copyAndReorder(abc, 1, 1), abc);
  EXPECT_EQ(abc, QStringList({"a", "b", "c"}));
}

struct Sample {
  qint64 up = 0;
  qint64 down = 0;
  bool operator==(const Sample&) const = default;
};

TEST(ListExt, SafeLast) {
  EXPECT_EQ(safeLast(QList<Sample>{}), (Sample{0, 0}));
  EXPECT_EQ(safeLast(QList<Sample>{{1, 2}, {3, 4}}), (Sample{3, 4}));
}

TEST(MapExt, UpdateCacheValue) {
  QHash<QString, QString> hash;
  int calls = 0;
  auto compute = [&] { return QString::number(++calls); };
  EXPECT_EQ(updateCacheValue(hash, "a", compute), u"1");
  EXPECT_EQ(updateCacheValue(hash, "a", compute), u"1");
  EXPECT_EQ(calls, 1);
  std::map<QString, std::optional<int>> map{{"n", std::nullopt}, {"v", 7}};
  int computed = 0;
  EXPECT_EQ(updateCacheValue(map, "n", [&] { return std::optional<int>(++computed); }), 1);
  EXPECT_EQ(updateCacheValue(map, "v", [&] { return std::optional<int>(++computed); }), 7);
  EXPECT_EQ(computed, 1);
  QHash<QString, std::shared_ptr<int>> pointers{{"p", nullptr}};
  EXPECT_EQ(*updateCacheValue(pointers, "p", [] { return std::make_shared<int>(3); }), 3);
}

TEST(IterableExt, Chunks) {
  auto sizesOf = [](const std::vector<int>& v) {
    QList<qsizetype> sizes;
    for (const QList<int>& chunk : chunks(v)) sizes << chunk.size();
    return sizes;
  };
  EXPECT_EQ(sizesOf(std::vector<int>(1801)), QList<qsizetype>({900, 900, 1}));
  EXPECT_EQ(sizesOf(std::vector<int>(900)), QList<qsizetype>({900}));
  EXPECT_TRUE(sizesOf({}).isEmpty());
  // Lazy: the source is walked one chunk at a time, once.
  int pulled = 0;
  std::vector<int> source(2000);
  auto counted = source | std::views::transform([&](int v) {
                   ++pulled;
                   return v;
                 });
  auto all = chunks(counted, 900);
  auto it = all.begin();
  EXPECT_EQ(pulled, 900);
  ++it;
  EXPECT_EQ(pulled, 1800);
  EXPECT_EQ((*it).size(), 900);
}

TEST(RetainTrimmedHead, KeepsDroppedHeadEntries) {
  auto a = std::make_shared<int>(1), b = std::make_shared<int>(2), c = std::make_shared<int>(3),
       d = std::make_shared<int>(4), e = std::make_shared<int>(5), x = std::make_shared<int>(6),
       y = std::make_shared<int>(7);
  using L = QList<std::shared_ptr<int>>;
  const L previous = {a, b, c, d};
  EXPECT_EQ(retainTrimmedHead(previous, L{c, d, e}, 6000), (L{a, b, c, d, e}));
  EXPECT_EQ(retainTrimmedHead(previous, L{x, y}, 5), (L{a, b, c, d, x}));
  EXPECT_EQ(retainTrimmedHead(previous, L{a, b}, 5), (L{a, b}));
  EXPECT_EQ(retainTrimmedHead(L{}, L{a}, 5), (L{a}));
  // Identity, not equality: an equal but distinct entry is not the same entry.
  auto cCopy = std::make_shared<int>(3);
  EXPECT_EQ(retainTrimmedHead(previous, L{cCopy}, 10), (L{a, b, c, d, cCopy}));
}

TEST(SetExt, AddOrRemove) {
  QSet<int> set = {1};
  addOrRemove(set, 1);
  EXPECT_TRUE(set.isEmpty());
  addOrRemove(set, 2);
  EXPECT_EQ(set, QSet<int>({2}));
}

}  // namespace
}  // namespace ov
