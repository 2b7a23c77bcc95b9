#pragma once

// The dashboard editor's decisions: which cards it holds while they come and go, what it saves,
// and the arithmetic of its sway, its presence animation and the reveal of an added card.

#include <QList>

#include <optional>

#include "app/enum/dashboard.h"
#include "app/enum/platform.h"

namespace ov {

// `shown` (this platform's values, in their new order) with every value of `stored` that is not
// `ours` put back right after the value of ours that preceded it there; after a removed value,
// right after the nearest earlier value still placed.
template <class T, class Ours>
QList<T> keepingOthers(const QList<T>& stored, const QList<T>& shown, Ours ours) {
  QList<T> result = shown;
  qsizetype cursor = 0;
  for (const T& v : stored) {
    if (!ours(v)) {
      result.insert(cursor++, v);
    } else if (const qsizetype at = result.indexOf(v); at >= 0) {
      cursor = at + 1;
    }  // a removed value leaves the cursor where it is
  }
  return result;
}
QList<DashboardWidget> keepingOtherPlatforms(const QList<DashboardWidget>& stored, const QList<DashboardWidget>& shown,
                                             SupportPlatform platform);

// The editor's working list. A value is shown (in `cards`, in neither set), entering (in `cards`
// and `added` until its presence settles) or leaving (in `cards` and `removed` until then).
struct DashboardEditorCards {
  QList<DashboardWidget> cards;  // display order, leaving cards included
  QList<DashboardWidget> removed, added;
  bool operator==(const DashboardEditorCards&) const = default;

  // `cards` without the leaving ones: the list that is saved.
  QList<DashboardWidget> shown() const;
  // The values of `platform`, in declared order, that are not shown.
  QList<DashboardWidget> addable(SupportPlatform platform) const;
  // A leaving value comes back where it stands; any other joins the end, entering.
  void add(DashboardWidget value);
  void remove(DashboardWidget value);
  // Indexes into `cards`; `to` is the value's index after the move.
  void reorder(int from, int to);
  // The value's presence has finished: it is no longer entering, and a leaving one goes.
  void settle(DashboardWidget value);
  // A list from elsewhere (the settings changed) that differs from `shown()` replaces `cards`
  // and ends every entry and exit at once; true when it did.
  bool follow(const QList<DashboardWidget>& incoming);
};

// A card's sway at `v` (0 to 1 over one period) for its index in the list.
struct DashboardSway {
  double dy = 0;       // down, in logical pixels
  double radians = 0;  // clockwise about the card's centre
  bool operator==(const DashboardSway&) const = default;
};
DashboardSway dashboardSwayOf(double v, int index);
constexpr int kDashboardSwayPeriodMs = 3600;

// A card coming or going: one run of 460 ms whose first 13/23 opens (or closes) its room and the
// rest fades and grows it in (or out).
constexpr int kDashboardPresenceMs = 460;
constexpr double kDashboardPresenceRoomShare = 13.0 / 23.0;
// The linear progress of each phase at the run's value `t` (0 gone, 1 present), before easing.
struct DashboardPresencePhases {
  double room = 0, appear = 0;
  bool operator==(const DashboardPresencePhases&) const = default;
};
DashboardPresencePhases dashboardPresencePhasesOf(double t);
// The content's scale at an (eased) appearance of `appear`.
double dashboardPresenceScaleOf(double appear);

// Scrolling an added card into view while its room opens. Offsets are the scroll position's.
struct DashboardRevealInput {
  double atTop = 0;     // the offset that shows the grown card box at the viewport's top
  double atBottom = 0;  // the offset that shows it at the viewport's bottom
  double current = 0, minExtent = 0, maxExtent = 0;
  double cardHeight = 0;
  double room = 0;  // how much of the card's room is open now (0 to 1)
};
// Where the list should end up, or none when it is already there: as little scrolling as shows
// the whole box, else its top; never before the start, nor past the end the list will have once
// the room is open.
std::optional<double> dashboardRevealTarget(const DashboardRevealInput& in);
// The offset while following: from `start` toward `target` as far as the room has opened.
double dashboardRevealOffset(double start, double target, double room);

}  // namespace ov
