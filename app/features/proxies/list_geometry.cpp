/*
 * Computes the list's lanes and columns, each group's offset, the unfold animation's extent and
 * the scroll target for a header. All of it is arithmetic on the caller's sizes, and rowCount is
 * shared so that offsets and unfolding agree on a group's rows.
 */
#include "app/features/proxies/list_geometry.h"

#include <algorithm>
#include <cmath>

#include "app/common/num.h"

namespace ov {

namespace {
constexpr double kLaneMinWidth = 360;
constexpr double kLaneInnerInset = 20;
constexpr double kBodyFoot = 2;
constexpr double kRevealMargin = 24;
}  // namespace

ListLayout listLayoutFor(double width, double pageInset, double spacing, bool mobile, ProxiesLayout layout) {
  const double d = std::max(width - 2 * pageInset, 0.0);
  ListLayout out;
  // Adding one spacing to both sides counts n lanes with n - 1 gaps: width 800, inset 16 and
  // spacing 8 give 776 / 368, so 2 lanes.
  out.lanes = mobile ? 1 : std::clamp(static_cast<int>(std::floor((d + spacing) / (kLaneMinWidth + spacing))), 1, 3);
  out.laneWidth = std::max((d - (out.lanes - 1) * spacing) / out.lanes - kLaneInnerInset, 0.0);
  out.columns = getProxiesColumns(layout, out.laneWidth);
  return out;
}

int rowCount(qsizetype members, int columns) {
  const auto c = std::max(columns, 1);
  // Rounds up: 7 members in 3 columns take 3 rows.
  return static_cast<int>((members + c - 1) / c);
}

GroupOffsets::GroupOffsets(const QList<Group>& groups, const QSet<QString>& unfolded, int lanes, int columns,
                           double spacing, double headerHeight, double rowExtent) {
  // Groups are dealt to the lanes in turn, and each offset is its lane's total before the group is
  // added.
  QList<double> totals(std::max(lanes, 1), 0.0);
  _names.reserve(groups.size());
  _offsets.reserve(groups.size());
  for (int i = 0; i < groups.size(); ++i) {
    const Group& g = groups[i];
    double& total = totals[i % totals.size()];
    _names.append(g.name);
    _offsets.append(total);
    total += headerHeight + spacing;
    if (unfolded.contains(g.name) && !g.all.isEmpty()) total += rowCount(g.all.size(), columns) * rowExtent + kBodyFoot;
  }
}

double GroupOffsets::offsetOf(const QString& name) const {
  const auto i = _names.indexOf(name);
  return i < 0 ? 0 : _offsets[i];
}

UnfoldPlan unfoldPlanFor(qsizetype members, int columns, double rowExtent, double screenHeight) {
  UnfoldPlan plan;
  plan.rows = rowCount(members, columns);
  const double fit = rowExtent > 0 ? std::floor(std::min<double>(plan.rows, screenHeight / rowExtent)) : plan.rows;
  // One row beyond the full ones covers a partly visible row: 50 rows of 60 on a height of 800
  // give 13 + 1 = 14.
  plan.animatedRows = std::min(plan.rows, static_cast<int>(fit) + 1);
  plan.unfoldingExtent = plan.animatedRows * rowExtent + (plan.animatedRows >= plan.rows ? kBodyFoot : 0);
  return plan;
}

double unfoldRowThreshold(int row, const UnfoldPlan& plan, double rowExtent) {
  if (row < plan.animatedRows) {
    if (plan.unfoldingExtent <= 0) return 0;
    // Falls from row to row: with 14 rows of 60 it runs from about 0.93 down to 0.
    return std::max(0.0, 1 - (row + 1) * rowExtent / plan.unfoldingExtent);
  }
  return std::min(0.6 + 0.1 * (row - plan.animatedRows), 0.95);
}

std::optional<double> headerRevealTarget(double offset, double visibleHeight, double groupTop, double headerHeight) {
  const double p = offset;
  const double v = p + visibleHeight;
  const double headerBottom = groupTop + headerHeight;
  // A fully visible header needs no scrolling.
  if (p <= groupTop && headerBottom <= v) return std::nullopt;
  // A header below the view, or cut at its bottom, is brought up to the lower edge plus the
  // margin: top 700, height 50, view 0 to 600 give 174. Otherwise the header goes to the top.
  if (headerBottom > p && (groupTop >= v || std::abs(headerBottom - p) >= std::abs(v - groupTop)))
    return headerBottom - (v - p) + kRevealMargin;
  return groupTop;
}

}  // namespace ov
