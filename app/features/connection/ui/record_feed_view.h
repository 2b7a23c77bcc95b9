#pragma once

// The scrolling view of one record list of the requests page: the minute-grouped list with the
// newest rows on top, held at its newest end while following; a scrollbar whose pill names the
// time of the record under the thumb; the empty state, or "No matching results" while a search or
// a filter narrows the list; and pointer tracking, so the owner can hold the list still while
// the pointer rests on it.
//
// Needs from the owner (the requests page): the rows as a MinuteListModel, whether nothing is
// left to show and whether anything narrows the list, the empty status view, the scroll
// controller (the page's), the record time at a scroll fraction, the feed's following flag with
// the actions that turn it off and on, and the action told whether the pointer rests on the
// non-empty list.

#include <functional>
#include <optional>

#include "app/common/datetime.h"
#include "app/features/connection/ui/minute_record_list.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/scrolling/scroll_physics.h"
#include "toolkit/widgets/component.h"

namespace ov {

class RecordFeedView final : public tk::StatefulWidget {
 public:
  RecordFeedView(MinuteListModel rows, tk::ScrollControllerRef controller, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), rows(std::move(rows)), controller(std::move(controller)) {}
  MinuteListModel rows;
  tk::ScrollControllerRef controller;
  bool empty = false;
  bool filtered = false;
  tk::WidgetRef emptyStatus;
  std::function<std::optional<DateTime>(double fraction)> timeAt;
  bool following = true;
  std::function<void()> onUnfollow, onFollow;
  std::function<void(bool)> onHover;
  bool keepAlive = false;  // rows scrolled out of view keep their state
  std::unique_ptr<tk::StateBase> createState() const override;

  // The pill's text: the local time to the second, or empty without a time.
  static QString timeLabel(const std::optional<DateTime>& time);
};

class RecordFeedViewState final : public tk::State<RecordFeedView> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& old) override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  bool pointerIn() const { return _pointerIn; }

 private:
  void setPointerIn(bool in);
  void tellHover();
  bool _pointerIn = false;
  tk::ScrollPhysicsRef _physics;
  tavik::ViewGuard _guard{this};
};

}  // namespace ov
