#pragma once

// The page of a field-by-field profile for now: titled with the profile's name, it holds the
// profile's proxy groups section.

#include "toolkit/widgets/component.h"

namespace ov {

class CustomGroupsPage final : public tk::StatefulWidget {
 public:
  explicit CustomGroupsPage(qint64 profileId, tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)), profileId(profileId) {}
  qint64 profileId;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov
