#pragma once

// The profiles page: every stored profile as a card in a grid of one to three columns, the
// current one marked; a tap makes a profile current. Without profiles, an empty state with the
// add-profile menu. `inSheet` is the dashboard's sheet form: no bar actions.

#include "toolkit/widgets/component.h"

namespace ov {

class ProfilesView final : public tk::StatefulWidget {
 public:
  explicit ProfilesView(bool inSheet = false, tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)), inSheet(inSheet) {}
  bool inSheet;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov
