#pragma once

#include "toolkit/widgets/component.h"

namespace ov {

// The current profile: its name, where it comes from or the days its subscription has left, when
// it was last updated, and its traffic usage or the counts of the applied configuration.
class ProfilesCard final : public tk::StatefulWidget {
 public:
  explicit ProfilesCard(tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov
