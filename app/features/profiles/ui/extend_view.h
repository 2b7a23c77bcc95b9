#pragma once

// The extension of a file or subscription profile: the script that transforms its configuration
// before it is applied, its added rules and the exits they use. On the current profile it offers
// to apply what changed at once; leaving it re-applies when needed.

#include "toolkit/widgets/component.h"

namespace ov {

class ExtendView final : public tk::StatefulWidget {
 public:
  explicit ExtendView(qint64 profileId, tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)), profileId(profileId) {}
  qint64 profileId;
  // The busy state of an apply lasts at least this long.
  static constexpr std::chrono::milliseconds kMinimumApply{600};
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov
