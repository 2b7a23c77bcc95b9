#pragma once

#include <QList>
#include <functional>

#include "app/enum/dashboard.h"
#include "app/enum/platform.h"
#include "toolkit/scrolling/scroll_position.h"
#include "toolkit/widgets/component.h"

namespace ov {

// The card-key lookup of the dashboard page: one global key per card for the page's lifetime,
// so a card keeps its state between the column and the editor.
using DashboardCardKeyOf = std::function<tk::GlobalKeyRef(DashboardWidget)>;

// The narrow dashboard in edit mode: the shown cards, live but not operable, swaying, dragged into
// a new order, removed (all but the current outbound card) and added from the cards of `platform`
// that are not shown. Every change is saved at once into the app settings' `dashboardWidgets`,
// with the values of other platforms kept at their places.
//
// The editor is the narrow layout's scroll view while edit mode is on: it scrolls on `controller`
// (the page's; a controller of its own when none is given) and keeps eleven viewport heights
// built beyond the visible area. The back action, or the page becoming inactive, runs `onDone`.
class DashboardEditor final : public tk::StatefulWidget {
 public:
  DashboardEditor(SupportPlatform platform, QList<DashboardWidget> cards, DashboardCardKeyOf cardKeyOf,
                  tk::EdgeInsets padding, double spacing, std::function<void()> onDone, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), platform(platform), cards(std::move(cards)), cardKeyOf(std::move(cardKeyOf)),
        padding(padding), spacing(spacing), onDone(std::move(onDone)) {}
  SupportPlatform platform;
  // The shown values of `platform`, in the stored order.
  QList<DashboardWidget> cards;
  DashboardCardKeyOf cardKeyOf;
  // The narrow layout's padding; its top and bottom also inset the reveal of an added card.
  tk::EdgeInsets padding;
  double spacing;  // between cards
  std::function<void()> onDone;
  tk::ScrollControllerRef controller;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov
