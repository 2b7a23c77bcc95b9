// Sorting record tables: stable in both directions, cached on the same list object, and the
// header's three-click cycle.
#include <gtest/gtest.h>

#include "tests/app/models/qt_printers.h"

#include "app/features/connection/record_sort.h"

namespace ov {
namespace {

struct Row {
  QString name;
  qint64 size = 0;
};

const QList<RecordColumn<Row>> kColumns = {
    {"name", [](const Row& r) { return RecordSortKey(r.name); }, false},
    {"size", [](const Row& r) { return RecordSortKey(r.size); }, true},
    {"cell", nullptr, false},
};

QList<QString> namesOf(const QList<Row>& rows) {
  QList<QString> out;
  for (const Row& r : rows) out.append(r.name);
  return out;
}

TEST(RecordSorter, SortsStablyAndLeavesUnsortableStatesAlone) {
  const QList<Row> rows = {{"c", 2}, {"a", 1}, {"b", 2}, {"d", 1}};
  RecordSorter<Row> sorter;
  struct Case {
    RecordSort sort;
    QList<QString> names;
  } cases[] = {
      {RecordSortState{"name", false}, {"a", "b", "c", "d"}},
      {RecordSortState{"name", true}, {"d", "c", "b", "a"}},
      {RecordSortState{"size", false}, {"a", "d", "c", "b"}},  // equal keys keep input order
      {RecordSortState{"size", true}, {"c", "b", "a", "d"}},
  };
  for (const Case& c : cases) EXPECT_EQ(namesOf(sorter.sort(rows, kColumns, c.sort)), c.names);
  for (const RecordSort& unsortable : {RecordSort(), RecordSort(RecordSortState{"gone", false}),
                                       RecordSort(RecordSortState{"cell", true})})
    EXPECT_TRUE(sorter.sort(rows, kColumns, unsortable).isSharedWith(rows));
}

TEST(RecordSorter, TheSameListObjectReturnsTheLastResult) {
  const QList<Row> rows = {{"b", 1}, {"a", 2}};
  RecordSorter<Row> sorter;
  int keys = 0;
  QList<RecordColumn<Row>> counting = {{"name", [&](const Row& r) { ++keys; return RecordSortKey(r.name); }, false}};
  const QList<Row> first = sorter.sort(rows, counting, RecordSortState{"name", false});
  EXPECT_EQ(keys, 2) << "one key per record";
  const QList<Row> again = sorter.sort(rows, counting, RecordSortState{"name", false});
  EXPECT_TRUE(again.isSharedWith(first));
  EXPECT_EQ(keys, 2);
  const QList<Row> copy = {{"b", 1}, {"a", 2}};  // equal contents, another list
  sorter.sort(copy, counting, RecordSortState{"name", false});
  EXPECT_EQ(keys, 4);
}

TEST(RecordSorter, ThreeClicksCycleAndAnotherHeaderStartsAtItsOwnDirection) {
  const RecordColumn<Row>& size = kColumns[1];
  RecordSort s = nextRecordSort(RecordSort(), size);
  EXPECT_EQ(s, (RecordSort(RecordSortState{"size", true})));
  s = nextRecordSort(s, size);
  EXPECT_EQ(s, (RecordSort(RecordSortState{"size", false})));
  s = nextRecordSort(s, size);
  EXPECT_EQ(s, RecordSort());
  s = nextRecordSort(RecordSort(RecordSortState{"size", true}), kColumns[0]);
  EXPECT_EQ(s, (RecordSort(RecordSortState{"name", false})));
}

}  // namespace
}  // namespace ov
