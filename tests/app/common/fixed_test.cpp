/*
 * Checks truncate and FixedList, a list with a maximum length that drops its oldest items. Copies
 * of a FixedList and the results of append share one store, while each value has its own version
 * and a cached snapshot of the items. The tests follow store, version and snapshot through append,
 * add, clear and copyWith to fix which values see a change and which stay equal.
 */
#include "app/common/fixed.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QSet>

namespace ov {
namespace {

QList<int> range(int from, int to) {
    QList<int> list;
    for (int i = from; i < to; ++i) list.append(i);
    return list;
}

TEST(TruncateTest, KeepsTheNewestItems) {
    struct Case {
        QList<int> list;
        qint64 maxLength;
        QList<int> expected;
    };
    const Case cases[] = {
        {{1, 2, 3, 4}, 2, {3, 4}},
        {{1, 2, 3, 4}, 0, {1, 2, 3, 4}},  // 0: no limit
        {{1, 2}, 5, {1, 2}},
        {{}, 3, {}},
    };
    // Taken by value because truncate shortens the list in place and the table is const.
    for (Case c : cases) {
        truncate(c.list, c.maxLength);
        EXPECT_EQ(c.list, c.expected);
    }
}

TEST(FixedListTest, CapacityZeroNeverDrops) {
    FixedList<int> list(0);
    for (int i = 0; i < 10000; ++i) list = list.append(i);
    EXPECT_EQ(list.size(), 10000);
    EXPECT_EQ(list.version(), 10000);
}

// The list adopts the caller's store instead of copying it, so cutting ten items to three shows in
// `seed` too.
TEST(FixedListTest, SeedLongerThanCapacityShortensTheCallersStore) {
    auto seed = std::make_shared<QList<int>>(range(0, 10));
    FixedList<int> list(3, seed);
    EXPECT_EQ(*seed, (QList<int>{7, 8, 9}));
    EXPECT_EQ(list.list(), (QList<int>{7, 8, 9}));
    EXPECT_EQ(list.version(), 0);
}

TEST(FixedListTest, AppendToAFullListDropsTheOldestAndSharesTheStore) {
    FixedList<int> full(30, range(0, 30));
    const QList<int> before = full.list();
    // Appending 30 to 0..29 drops the 0, so index 0 holds 1 and index 29 holds 30.
    FixedList<int> next = full.append(30);
    EXPECT_EQ(next.size(), 30);
    EXPECT_EQ(next.version(), full.version() + 1);
    EXPECT_EQ(next[0], 1);
    EXPECT_EQ(next[29], 30);
    EXPECT_NE(next, full);
    // The older value sees the same store, yet an earlier snapshot is unchanged.
    EXPECT_EQ(full.list().last(), 30);
    EXPECT_EQ(before.last(), 29);
    EXPECT_EQ(before.size(), 30);
}

TEST(FixedListTest, EqualityIsStoreIdentityAndVersion) {
    FixedList<int> a(5, {1, 2});
    FixedList<int> sameStore = a;
    FixedList<int> sameItems(5, {1, 2});
    EXPECT_EQ(a, sameStore);
    EXPECT_EQ(qHash(a), qHash(sameStore));
    EXPECT_NE(a, sameItems);
    a.add(3);  // in place: same version, still equal to its copy
    EXPECT_EQ(a, sameStore);
    QSet<FixedList<int>> set{a, sameStore, sameItems};
    // `a` and `sameStore` collapse into one entry; `sameItems` has equal items in another store
    // and stays apart.
    EXPECT_EQ(set.size(), 2);
}

TEST(FixedListTest, ClearingACopyLeavesTheOriginal) {
    FixedList<int> traffic(30, {1, 2, 3});
    // copyWith gives the copy its own store; a plain copy would share it, and clear would empty
    // both.
    FixedList<int> cleared = traffic.copyWith();
    cleared.clear();
    EXPECT_EQ(traffic.list(), (QList<int>{1, 2, 3}));
    EXPECT_TRUE(cleared.isEmpty());
    EXPECT_EQ(cleared.version(), 0);
    EXPECT_EQ(cleared.maxLength(), 30);
    EXPECT_NE(cleared, traffic);
}

TEST(FixedListTest, SnapshotIsRebuiltOnlyAfterAChangeThroughThisValue) {
    FixedList<int> list(10, {1});
    const QList<int> first = list.list();
    EXPECT_TRUE(first.isSharedWith(list.list()));  // cached
    list.add(2);
    EXPECT_EQ(list.list(), (QList<int>{1, 2}));
    EXPECT_EQ(first, (QList<int>{1}));
}

}  // namespace
}  // namespace ov
