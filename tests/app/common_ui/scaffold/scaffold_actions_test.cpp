/*
 * Checks how the app bar shares its room: which actions stay in the bar, which fold into the
 * overflow list, and where the search field and its neighbours lie. Small builders make actions
 * and menu entries that differ mainly by their text, and the folded result is reduced to lists of
 * those texts, so one table row can be compared at a time. The geometry checks work on plain
 * numbers and rectangles, without a widget tree.
 */
#include "app/common/ui/scaffold/scaffold_actions.h"
#include "app/common/ui/scaffold/scaffold_search.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

tavik::IconButtonData action(const char* tooltip) {
  tavik::IconButtonData data;
  data.tooltip = QString::fromUtf8(tooltip);
  // Each call creates a new ActionRef, so comparing onPressed later tells whether the bar holds
  // this very action.
  data.onPressed = tavik::ActionRef([] {});
  return data;
}

tavik::PopupMenuItem entry(const char* label) {
  tavik::PopupMenuItem item;
  item.label = QString::fromUtf8(label);
  return item;
}

QStringList barNames(const _FoldedActions& f) {
  QStringList names;
  // An action without a tooltip gives an empty string, so the list keeps one name for each bar
  // action.
  for (const auto& a : f.bar) names << a.tooltip.value_or(QString());
  return names;
}
QStringList overflowNames(const _FoldedActions& f) {
  QStringList names;
  for (const auto& e : f.overflow) names << e.label;
  return names;
}

TEST(FoldBarActions, Table) {
  const auto a = action("A"), b = action("B"), c = action("C"), p = action("Primary"), ok = action("Save");
  struct Case {
    const char* name;
    bool reserve;
    std::vector<tavik::IconButtonData> actions;
    int taken;
    std::optional<tavik::IconButtonData> primary, confirmation;
    std::vector<tavik::PopupMenuItem> menu;
    QStringList bar, overflow;
  };
  // The rows fit a budget of three slots, in which the reserved search, the taken slots and the
  // overflow button count too. With three actions and a menu, the overflow button uses one slot,
  // so A and B stay and C goes ahead of the menu's own M. Search, primary and overflow button make
  // three, which sends A and B away. With two slots taken even the primary folds, but the
  // confirmation stays although the budget is exceeded.
  const Case cases[] = {
      {"search, primary and two actions keep the primary", true, {a, b}, 0, p, std::nullopt, {}, {"Primary"}, {"A", "B"}},
      {"two actions alone stay", false, {a, b}, 0, std::nullopt, std::nullopt, {}, {"A", "B"}, {}},
      {"three actions alone stay", false, {a, b, c}, 0, std::nullopt, std::nullopt, {}, {"A", "B", "C"}, {}},
      {"menu entries take a slot", false, {a, b, c}, 0, std::nullopt, std::nullopt, {entry("M")}, {"A", "B"}, {"C", "M"}},
      {"two actions and a menu fit", false, {a, b}, 0, std::nullopt, std::nullopt, {entry("M")}, {"A", "B"}, {"M"}},
      {"taken slots and a confirmation fold everything", false, {a, b}, 2, p, ok, {}, {"Save"}, {"Primary", "A", "B"}},
      {"a confirmation never folds", true, {a, b, c}, 0, std::nullopt, ok, {}, {"Save"}, {"A", "B", "C"}},
      {"nothing at all", false, {}, 0, std::nullopt, std::nullopt, {}, {}, {}},
  };
  for (const Case& t : cases) {
    const _FoldedActions f = _foldBarActions(t.reserve, t.actions, t.taken, t.primary, t.confirmation, t.menu);
    EXPECT_EQ(barNames(f), t.bar) << t.name;
    EXPECT_EQ(overflowNames(f), t.overflow) << t.name;
  }
}

TEST(FoldBarActions, KeptActionsAreTheSameObjectsAndFoldedOnesCarryTheirState) {
  const auto a = action("A");
  tavik::IconButtonData loading = action("Loading");
  loading.isLoading = true;
  loading.menuItems = tavik::MenuItemsRef([] { return std::vector<tavik::PopupMenuItem>{entry("sub")}; });
  tavik::IconButtonData filter = action("Filter");
  filter.isSelected = true;
  filter.menuItems = tavik::MenuItemsRef([] { return std::vector<tavik::PopupMenuItem>{entry("x"), entry("y")}; });
  // Search and the primary fill the bar as in the first table row, so both listed actions are
  // forced into the overflow list.
  const _FoldedActions f = _foldBarActions(true, {loading, filter}, 0, a, std::nullopt, {});
  ASSERT_EQ(f.bar.size(), 1u);
  EXPECT_EQ(f.bar[0].onPressed, a.onPressed);  // kept by identity
  ASSERT_EQ(f.overflow.size(), 2u);
  EXPECT_FALSE(bool(f.overflow[0].onTap));      // loading: no action and no sub-entries
  EXPECT_TRUE(f.overflow[0].children.empty());
  EXPECT_TRUE(bool(f.overflow[1].onTap));
  EXPECT_EQ(f.overflow[1].checked, std::optional<bool>(true));
  ASSERT_EQ(f.overflow[1].children.size(), 2u);
  EXPECT_EQ(f.overflow[1].children[1].label, QStringLiteral("y"));
}

TEST(SelectionButtons, ThePairCountsAsOneSlot) {
  // From two buttons on, one slot fewer than the count is used: four buttons take three slots.
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 3}};
  for (const auto& [count, slots] : cases) {
    _SelectionButtons s;
    for (int i = 0; i < count; ++i) s.actions.push_back(action("S"));
    EXPECT_EQ(s.slots(), slots) << count;
  }
}

TEST(BarSearchGeometry, WideAndCompactBars) {
  const double e = 44;
  // Wide, 1000 wide, no row: at most 280 wide, ending at the end edge.
  const _BarSearch wide = _BarSearch::of(1000, 72, 20, 20, e, 0, false);
  // The end edge is 1000 - 20 = 980, so the field starts at 980 - 280 = 700. The top is (72 - 44)
  // / 2 = 14.
  EXPECT_EQ(wide.field, QRectF(700, 14, 280, 44));
  EXPECT_EQ(wide.resting, QRectF(936, 14, 44, 44));
  // Wide with two row buttons: the row sits just before the field.
  const double row = barSearchRowWidth(2, 2, e);
  EXPECT_EQ(row, 96);
  const _BarSearch withRow = _BarSearch::of(1000, 72, 20, 20, e, row, false);
  EXPECT_EQ(withRow.field.left(), 700);
  // A gap of 12 parts the row from the field: 96 + 12 = 108.
  EXPECT_EQ(withRow.row, QRectF(700 - 108, 14, 96, 44));
  // A narrow wide bar: the field starts after the row and never ends before it starts.
  const _BarSearch narrow = _BarSearch::of(200, 72, 20, 20, e, row, false);
  EXPECT_EQ(narrow.field.left(), 20 + 108);
  // The end edge is 200 - 20 = 180 and the start 128, which leaves 52 of the usual 280.
  EXPECT_EQ(narrow.field.width(), 180 - 128);
  // Compact, 390 wide: the field owns the bar up to the Cancel button.
  const _BarSearch compact = _BarSearch::of(390, 72, 16, 16, e, 0, true);
  EXPECT_EQ(compact.cancel, QRectF(330, 14, 44, 44));
  EXPECT_EQ(compact.field, QRectF(16, 14, 374 - 44 - 12 - 16, 44));
  EXPECT_EQ(dockedCancelShownAt(0.5), 0);
  // A straight line from 0.5 to 1.0 would give 0.4 here, so the button appears faster than that.
  EXPECT_NEAR(dockedCancelShownAt(0.7), 0.5, 1e-12);
  EXPECT_EQ(dockedCancelShownAt(1.0), 1);
}

}  // namespace
}  // namespace ov
