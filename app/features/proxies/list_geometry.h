#pragma once

// The arithmetic of the proxies list view: lanes and columns for a width, where each group
// starts, how much of a group unfolds at once and when each row is built, and where to scroll to
// bring a header into view. Everything follows from fixed header heights and row extents.

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

#include "app/enum/proxies_view.h"
#include "app/models/common/group.h"

namespace ov {

struct ListLayout {
  int lanes = 1;
  int columns = 1;
  double laneWidth = 0;
  friend bool operator==(const ListLayout&, const ListLayout&) = default;
};

// `width` is the view's width, `pageInset` the list's side inset, `spacing` the card spacing.
ListLayout listLayoutFor(double width, double pageInset, double spacing, bool mobile, ProxiesLayout layout);

// Offsets of each group's top within its lane, counted from the top of the group area: group i
// goes to lane i mod lanes; a group adds its header and the spacing, and its rows when unfolded.
class GroupOffsets final {
 public:
  GroupOffsets(const QList<Group>& groups, const QSet<QString>& unfolded, int lanes, int columns, double spacing,
               double headerHeight, double rowExtent);
  // The offset of the first group of that name; 0 when there is none.
  double offsetOf(const QString& name) const;
  const QList<double>& offsets() const { return _offsets; }

 private:
  QList<QString> _names;
  QList<double> _offsets;
};

int rowCount(qsizetype members, int columns);

// How a group's body unfolds: only `animatedRows` rows (the screen height's worth plus one) move
// with the spring; `unfoldingExtent` is their height (plus the 2-pixel foot when they are all).
struct UnfoldPlan {
  int rows = 0;
  int animatedRows = 0;
  double unfoldingExtent = 0;
  friend bool operator==(const UnfoldPlan&, const UnfoldPlan&) = default;
};

UnfoldPlan unfoldPlanFor(qsizetype members, int columns, double rowExtent, double screenHeight);

// The motion value a row's cells wait for before they are built: the rows within the unfolding
// extent as soon as the unfolding edge reaches them, the later ones towards the end.
double unfoldRowThreshold(int row, const UnfoldPlan& plan, double rowExtent);

// Where to jump so that a group's header is visible (none: it already is). `offset` is the scroll
// offset, `visibleHeight` the viewport less the pinned top padding; the result is not clamped.
std::optional<double> headerRevealTarget(double offset, double visibleHeight, double groupTop, double headerHeight);

}  // namespace ov
