#pragma once

// The exits a profile's rules and modules name, each with the target it resolves to in this
// profile; tapping one picks that target from the profile's real outbounds. Nothing at all is
// shown when there are no exits.

#include "toolkit/widgets/component.h"

namespace ov {

class ExitsSection final : public tk::StatefulWidget {
 public:
  ExitsSection(qint64 profileId, bool modulesOnly, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), profileId(profileId), modulesOnly(modulesOnly) {}
  qint64 profileId;
  bool modulesOnly;  // only the exits of modules, as on a field-by-field profile's page
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov
