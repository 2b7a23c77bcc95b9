#pragma once

// What the live status deck remembers between frames, without its animations: the list shown,
// the settled page, the front and the asking status, a drag, and the reflow that carries cards
// from where they stood to their new places when the list changes. The deck view owns the
// three animations (position, reflow, question) and feeds their values in.

#include <QList>

#include <optional>
#include <utility>

#include "app/features/dashboard/live_status.h"
#include "app/features/dashboard/live_status_deck_geometry.h"

namespace ov {

struct LiveStatusLayoutEntry {
  bool leaving = false;
  LiveStatusSlot slot;
  LiveStatus status;
};

// A card whose status has gone, shown until the reflow ends.
struct LiveStatusLeaving {
  LiveStatusSlot from;
  LiveStatus status;
};

class LiveStatusDeckModel final {
 public:
  const QList<LiveStatus>& statuses() const { return _statuses; }
  int count() const { return int(_statuses.size()); }
  bool cycles() const { return count() >= 2; }
  // i mod n, between 0 and n − 1 (0 with no statuses).
  int indexOf(int i) const;
  // The settled position; the front status is the one at indexOf(page). Not wrapped.
  int page() const { return _page; }
  const std::optional<LiveStatusKey>& frontKey() const { return _frontKey; }
  const std::optional<LiveStatusKey>& askingKey() const { return _askingKey; }
  bool isReflowing() const { return _reflowFrom.has_value(); }
  const QList<LiveStatusLeaving>& leaving() const { return _leaving; }
  bool isDragging() const { return _dragging; }

  // Every card's slot at this position and reflow progress: the statuses in list order, then
  // the leaving cards.
  QList<LiveStatusLayoutEntry> layout(double position, double reflowProgress) const;
  // The cards to draw, deepest first, leaving out those beyond the visible depths.
  QList<LiveStatusLayoutEntry> paintOrder(double position, double reflowProgress) const;

  struct Followed {
    bool startsReflow = false;  // run the reflow animation from 0
    bool closes = false;        // the list is empty: close the route
    bool dropsQuestion = false;  // the asked status lost its question: jump the question to 0
    std::optional<int> jumpTo;   // the position jumps here
  };
  // Takes a new list (at every rebuild): keeps the card the user looks at in front while
  // statuses come and go around it; when the front status itself goes, the one at its index
  // (modulo the new count) comes forward.
  Followed follow(const QList<LiveStatus>& next, double position, double reflowProgress, bool animationsDisabled);
  void endReflow();

  // Sets the page for a target (0 when the deck does not cycle) and the front key; the position
  // animates there. None with no statuses.
  std::optional<int> settle(int target);
  std::optional<int> step(int delta) { return settle(_page + delta); }

  void startDrag();
  // The position to show after a further `dy` px.
  double updateDrag(double dy);
  // Where the drag settles (none unless dragging); a cancel is an end at 0 px/s.
  std::optional<int> endDrag(double velocity);

  void ask(const LiveStatusKey& key) { _askingKey = key; }
  // The question has closed.
  void questionDismissed() { _askingKey.reset(); }
  bool isAsking() const { return _askingKey.has_value(); }
  // Whether this status's card asks its question.
  bool isAsking(const LiveStatus& status) const { return _askingKey && *_askingKey == LiveStatusExt::keyOf(status); }

 private:
  void startReflow(const QList<LiveStatus>& next, double position, double reflowProgress);
  std::optional<LiveStatusSlot> reflowSlotOf(const LiveStatusKey& key) const;

  QList<LiveStatus> _statuses;
  int _count = 0;
  std::optional<LiveStatusKey> _frontKey;
  std::optional<LiveStatusKey> _askingKey;
  int _page = 0;
  double _dragStart = 0;
  double _dragDy = 0;
  bool _dragging = false;
  std::optional<QList<std::pair<LiveStatusKey, LiveStatusSlot>>> _reflowFrom;
  QList<LiveStatusLeaving> _leaving;
};

}  // namespace ov
