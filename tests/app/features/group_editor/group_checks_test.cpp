/*
 * Checks which problems refuse a proxy group's save and which are shown to the user. Issues are
 * worked out from a ProxyGroup and the CustomProfileData around it, then narrowed by
 * groupSaveBlockers for the save and by visibleGroupIssues for display. Errors about the two
 * filters come separately, keyed by field, and become issues of their own. The asynchronous check
 * is run to its end and compared with the direct call.
 */
#include "app/features/custom_profile/group_checks.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include "app/common/form/custom_issue_text.h"
#include "app/l10n/locale.h"
#include "app/providers/custom_profile_state.h"
#include "tests/app/common/editor/qt_print.h"

namespace ov {
namespace {

using namespace Qt::StringLiterals;

// The last two flags of visibleGroupIssues mean "new group" and "save attempted". Issues may be
// hidden for true, false; the other pairs tried here must return them unchanged. Blocking and
// hiding are independent: a reserved name blocks but shows at once, while a core rejection hides
// but does not block.
TEST(GroupChecks, WhatBlocksASaveAndWhatANewGroupHidesUntilTheFirstAttempt) {
  const struct {
    CustomIssue issue;
    bool blocks;
    bool hiddenWhileFresh;
  } cases[] = {
      {EmptyNameIssue{}, true, true},
      {ReservedNameIssue{u"REJECT"_s}, true, false},
      {DuplicateNameIssue{u"G"_s}, true, false},
      {NoProxySourceIssue{}, true, true},
      {GroupLoopIssue{{u"A"_s, u"B"_s, u"A"_s}}, true, false},
      {InvalidEmptyFallbackIssue{u"x"_s}, true, false},
      {DialerLoopIssue{u"p"_s, u"G"_s}, true, false},
      {MissingProxiesIssue{{u"gone"_s}}, false, false},
      {MissingProvidersIssue{{u"P"_s}}, false, false},
      {CoreRejectedIssue{u"bad"_s}, false, true},
      {MissingTargetIssue{u"t"_s}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.issue.toText().toStdString());
    EXPECT_EQ(blocksGroupSave(c.issue), c.blocks);
    const bool freshShows = !visibleGroupIssues({c.issue}, {}, true, false).isEmpty();
    EXPECT_EQ(freshShows, !c.hiddenWhileFresh);
    EXPECT_EQ(visibleGroupIssues({c.issue}, {}, true, true), QList<CustomIssue>{c.issue}) << "after an attempt";
    EXPECT_EQ(visibleGroupIssues({c.issue}, {}, false, false), QList<CustomIssue>{c.issue}) << "a stored group";
  }
  const QList<CustomIssue> mixed{MissingProxiesIssue{{u"gone"_s}}, EmptyNameIssue{}, GroupLoopIssue{{u"A"_s, u"A"_s}}};
  EXPECT_EQ(groupSaveBlockers(mixed), (QList<CustomIssue>{EmptyNameIssue{}, GroupLoopIssue{{u"A"_s, u"A"_s}}}));
}

TEST(GroupChecks, TheCoresFilterMessagesBecomeIssuesByField) {
  const AppLocalizations t = currentAppLocalizations();
  ProxyGroup g;
  // Position 0 is the filter and position 1 the exclude filter. An unset one still fills its place
  // with an empty string, so the positions match the keys of the error map.
  EXPECT_EQ(groupFiltersOf(g), (QList<QString>{QString(), QString()}));
  g.excludeFilter = u"(a"_s;
  EXPECT_EQ(groupFiltersOf(g), (QList<QString>{QString(), u"(a"_s}));

  OrderedMap<qint64, QString> errors;
  EXPECT_TRUE(groupFilterIssues(t, errors).isEmpty());
  // Key 1 goes in before key 0, yet the filter's issue must come out first: the result follows
  // field order, not insertion order.
  errors.insert(1, u"invalid pattern: missing ): (a"_s);
  errors.insert(0, u"the pattern is longer than 4096 characters"_s);
  const QList<CustomIssue> issues = groupFilterIssues(t, errors);
  ASSERT_EQ(issues.size(), 2);
  EXPECT_EQ(customIssueMessage(issues[0], t), u"Filter is not a valid regex: the pattern is longer than 4096 characters"_s);
  EXPECT_EQ(customIssueMessage(issues[1], t), u"Exclude filter is not a valid regex: invalid pattern: missing ): (a"_s);
  // Filter issues are never hidden and always follow the group's own.
  EXPECT_EQ(visibleGroupIssues({EmptyNameIssue{}}, issues, true, false), issues);
}

TEST(GroupChecks, AFreshEmptyGroupIsRefusedWithTwoBulletLines) {
  ProxyGroup fresh;
  fresh.id = -1;
  const CustomProfileData data = CustomProfileData::collect({}, {}, {}, {}, {});
  const QList<CustomIssue> issues = QCoro::waitFor(ProxyGroupIssueCheck::once(fresh, data));
  const AppLocalizations t = currentAppLocalizations();
  EXPECT_EQ(customIssuesMessage(groupSaveBlockers(issues), t),
            u"• The name is empty\n• No proxies or proxy providers are selected, so the core rejects this group"_s);
}

// The background path answers what the inline one does.
TEST(GroupChecks, OnceGivesTheSameIssuesInlineAndInItsWorker) {
  ProxyGroup edited;
  edited.id = -1;
  edited.name = u"G0"_s;
  edited.proxies = QList<QString>{u"G1"_s, u"missing"_s};
  for (const int groups : {3, 1200}) {  // 1200 groups of one member: 2400 units, past the limit
    QList<ProxyGroup> stored;
    for (int i = 0; i < groups; ++i) {
      ProxyGroup g;
      g.id = i + 1;
      g.name = u"G%1"_s.arg(i);
      // G1 points back to G0 and the edited G0 lists G1, which closes the loop. The edited group
      // has id -1, so the stored G0 with id 1 is another group and makes the name a duplicate.
      g.proxies = QList<QString>{i == 1 ? u"G0"_s : u"DIRECT"_s};
      stored.append(g);
    }
    const CustomProfileData data = CustomProfileData::collect(stored, {}, {}, {}, {});
    // Guards the test itself: 3 groups must stay below the limit and 1200 must reach it, or both
    // rounds would take the same path.
    EXPECT_EQ(groupWorkOf(data) >= kInlineIssueWork, groups > 3);
    const QList<CustomIssue> issues = QCoro::waitFor(ProxyGroupIssueCheck::once(edited, data));
    EXPECT_EQ(issues, proxyGroupIssues(edited, data)) << groups;
    EXPECT_EQ(issues, (QList<CustomIssue>{DuplicateNameIssue{u"G0"_s}, MissingProxiesIssue{{u"missing"_s}},
                                          GroupLoopIssue{{u"G0"_s, u"G1"_s, u"G0"_s}}}))
        << groups;
  }
}

}  // namespace
}  // namespace ov
