#pragma once

// One card of the profiles grid: the profile's label with its expiry chip, its usage or source,
// its last update (or an activity indicator while it updates), the check badge of the current
// profile, and its context menu (none while the profile updates).

#include <QString>

#include <functional>

#include "app/models/profile.h"
#include "toolkit/widgets/component.h"

namespace ov {

// Every card's height, from the measured headline and footnote line heights.
double profileItemHeight(tk::BuildContext& context);

class ProfileItem final : public tk::StatefulWidget {
 public:
  ProfileItem(Profile profile, std::optional<qint64> currentProfileId, std::function<void(qint64)> onSelect,
              tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), profile(std::move(profile)), currentProfileId(currentProfileId),
        onSelect(std::move(onSelect)) {}
  Profile profile;
  std::optional<qint64> currentProfileId;
  std::function<void(qint64)> onSelect;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov
