// A row's labels: failure kind in the error tone, then the repeat count from two on; a change of
// one repeat group rebuilds only the rows that read that group's id.
#include <gtest/gtest.h>

#include "app/features/connection/ui/tracker_labels.h"
#include "tests/app/models/tracker_fixtures.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

namespace ov {
namespace {

// Keeps three connection rows and notes, per connection id, how often each row's builder ran and
// which labels it last got. The row widgets are made once in the constructor and handed over again
// by each call of show, so a second show builds a row anew only through what that row read from
// the TrackerRepeats scope. The last test leaves the rows aside and nests a scope inside its own
// builder.
struct LabelsFixture : ::testing::Test {
  tk::ViewTester tester{QSizeF(200, 100)};
  QHash<QString, int> builds;
  QHash<QString, QList<TrackerLabel>> shown;
  std::vector<tk::WidgetRef> rows;

  LabelsFixture() {
    TrackerInfo refused = testing::connection("a");
    refused.failure = ConnectionFailure{ConnectionFailureKind::refused, "connection refused"};
    for (const TrackerInfo& info : {refused, testing::connection("b"), testing::connection("c")})
      rows.push_back(tk::make<tk::Builder>([this, info](tk::BuildContext& context) {
        ++builds[info.id];
        shown[info.id] = trackerLabels(context, info);
        return tk::WidgetRef(tk::make<tk::SizedBox>(0.0, 0.0));
      }));
  }
  // tester is declared before the two maps and so is destroyed after them. Putting an empty box in
  // the tree first takes down the rows, whose builders write to those maps.
  ~LabelsFixture() override { tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0)); }
  void show(QHash<QString, qsizetype> counts) {
    tester.pumpWidget(tk::make<TrackerRepeats>(std::move(counts), tk::make<tk::Column>(rows)));
  }
};

TEST_F(LabelsFixture, FailureThenRepeatCount) {
  show({{"a", 5}, {"b", 1}, {"c", 2}});
  EXPECT_EQ(shown["a"], (QList<TrackerLabel>{{"Refused", RecordTone::error}, {"×5", RecordTone::neutral}}));
  EXPECT_TRUE(shown["b"].isEmpty()) << "a group of one shows no count";
  EXPECT_EQ(shown["c"], (QList<TrackerLabel>{{"×2", RecordTone::neutral}}));
}

TEST_F(LabelsFixture, OneGroupsChangeRebuildsOnlyItsRow) {
  show({{"a", 5}, {"b", 1}});
  // A copy, because the second show goes on counting in builds.
  const auto before = builds;
  show({{"a", 5}, {"b", 3}});
  EXPECT_EQ(builds["a"], before["a"]);
  EXPECT_EQ(builds["b"], before["b"] + 1);
  EXPECT_EQ(builds["c"], before["c"]) << "an id missing before and after reads 1 both times";
  EXPECT_EQ(shown["b"], (QList<TrackerLabel>{{"×3", RecordTone::neutral}}));
}

TEST_F(LabelsFixture, WithoutAScopeOrTheFailureFlag) {
  TrackerInfo refused = testing::connection("a");
  refused.failure = ConnectionFailure{ConnectionFailureKind::refused, "connection refused"};
  QList<TrackerLabel> plain, withoutFailure;
  tester.pumpWidget(tk::make<tk::Builder>([&](tk::BuildContext& context) {
    plain = trackerLabels(context, refused);
    // With no scope above it the lookup falls back to 1, and a count of 1 gives no label, so plain
    // holds the failure alone.
    EXPECT_EQ(TrackerRepeats::of(context, "a"), 1);
    return tk::WidgetRef(tk::make<TrackerRepeats>(QHash<QString, qsizetype>{{"a", 4}},
                                                  tk::make<tk::Builder>([&](tk::BuildContext& inner) {
                                                    // The inner context lies beneath the scope and reads
                                                    // 4 for the same connection; the false leaves out
                                                    // the failure label.
                                                    withoutFailure = trackerLabels(inner, refused, false);
                                                    return tk::WidgetRef(tk::make<tk::SizedBox>(0.0, 0.0));
                                                  })));
  }));
  EXPECT_EQ(plain, (QList<TrackerLabel>{{"Refused", RecordTone::error}}));
  EXPECT_EQ(withoutFailure, (QList<TrackerLabel>{{"×4", RecordTone::neutral}})) << "the repeat count only";
}

}  // namespace
}  // namespace ov
