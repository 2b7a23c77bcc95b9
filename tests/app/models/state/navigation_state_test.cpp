/*
 * Checks how navigation state is derived from a list of entries: which index is current for a
 * page, and which entries the selector for further tools offers in a view mode. Both tests build
 * their entries through one helper that leaves them differing in label and modes alone.
 */
#include <gtest/gtest.h>

#include "app/models/state.h"
#include "tests/app/models/test_support.h"

namespace ov {
namespace {

using M = NavigationItemMode;

NavigationItem item(PageLabel label, QList<M> modes) { return NavigationItem{Glyph{}, label, {}, std::move(modes)}; }

TEST(NavigationState, CurrentIndexIsTheLastEntryWithThePageLabel) {
  const QList<NavigationItem> items = {item(PageLabel::dashboard, {M::mobile}), item(PageLabel::tools, {M::mobile}),
                                       item(PageLabel::profiles, {M::mobile}), item(PageLabel::tools, {M::desktop})};
  struct Case {
    PageLabel page;
    qint64 index;
  };
  // The label at positions 1 and 3 resolves to 3. Profiles gives 2 although its entry is mobile
  // only and the view is desktop, so modes do not filter the index. An absent label gives 0, the
  // same as a match at the first entry.
  for (const Case c : {Case{PageLabel::dashboard, 0}, Case{PageLabel::profiles, 2}, Case{PageLabel::tools, 3},
                       Case{PageLabel::logs, 0}}) {
    const NavigationState state = NavigationState::make(c.page, items, ViewMode::desktop, u"en"_qs);
    EXPECT_EQ(state.currentIndex, c.index) << enumName(c.page).toStdString();
    EXPECT_EQ(state.pageLabel, c.page);
    EXPECT_EQ(state.navigationItems, items);
  }
  EXPECT_EQ(NavigationState::make(PageLabel::tools, {}, ViewMode::mobile, std::nullopt).currentIndex, 0);
}

TEST(MoreToolsSelectorState, ListsMoreEntriesAndDesktopOnesOnlyInMobileView) {
  const NavigationItem more = item(PageLabel::logs, {M::more});
  const NavigationItem moreFull = item(PageLabel::requests, {M::moreFull, M::mobile});
  const NavigationItem desktopMore = item(PageLabel::dns, {M::desktop, M::more});
  const NavigationItem plain = item(PageLabel::dashboard, {M::mobile, M::desktop});
  const QList<NavigationItem> items = {more, moreFull, desktopMore, plain};
  EXPECT_EQ(MoreToolsSelectorState::make(items, ViewMode::mobile).navigationItems,
            (QList<NavigationItem>{more, moreFull, desktopMore}));
  // The dns entry carries both desktop and more, so it drops out here.
  for (ViewMode wide : {ViewMode::laptop, ViewMode::desktop}) {
    EXPECT_EQ(MoreToolsSelectorState::make(items, wide).navigationItems, (QList<NavigationItem>{more, moreFull}));
  }
}

}  // namespace
}  // namespace ov
