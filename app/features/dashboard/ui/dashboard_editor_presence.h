#pragma once

#include <functional>

#include "toolkit/widgets/component.h"

namespace ov {

// A card of the dashboard editor coming or going: an entering card opens its room and then fades
// and grows in, scrolling the list so that it comes into view while its room opens; a leaving
// card fades and shrinks out and then closes its room, ignoring input. `onSettled` runs, after
// the frame, once a run has finished. Without motion every run takes effect in the next frame.
// Keyed by its value, so each card keeps its animation in the list.
class DashboardCardPresence final : public tk::StatefulWidget {
 public:
  DashboardCardPresence(bool entering, bool leaving, tk::WidgetRef child, std::function<void()> onSettled,
                        tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), entering(entering), leaving(leaving), child(std::move(child)),
        onSettled(std::move(onSettled)) {}
  bool entering, leaving;
  tk::WidgetRef child;
  std::function<void()> onSettled;
  // The card's box is grown by these at its top and bottom when it is scrolled into view.
  double revealTop = 0, revealBottom = 0;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov
