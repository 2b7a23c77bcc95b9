#pragma once

// The dashboard page: its title, top-bar actions and edit mode, and the choice between the narrow
// column of the user's cards and the wide grid, under the density scope its cards read.

#include <map>
#include <memory>

#include "app/common/ui/state_scope.h"
#include "app/enum/dashboard.h"
#include "toolkit/scrolling/scroll_position.h"
#include "toolkit/widgets/component.h"

namespace ov {

class DashboardView final : public tk::StatefulWidget {
 public:
  explicit DashboardView(tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _DashboardViewState final : public tk::State<DashboardView> {
 public:
  void initState() override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  // The key of a value's card for the page's lifetime, made on first request: the narrow column
  // and the editor key the card with it, so it keeps its state across edit mode.
  const tk::GlobalKeyRef& _cardKeyOf(DashboardWidget widget);
  void _setEditing(bool editing);
  bool editing() const { return _editing; }

 private:
  bool _editing = false;
  std::map<DashboardWidget, tk::GlobalKeyRef> _cardKeys;
  std::shared_ptr<tk::ScrollController> _controller;
  StateWatches _watches{this};
};

}  // namespace ov
