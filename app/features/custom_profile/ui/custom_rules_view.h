#pragma once

// The rules of one custom profile: a list editor page over the profile's rule copy with search,
// selection, reordering, adding and editing in the rule editor, per-row copy and delete, quick
// edit of the whole list as text and the ready-made rules.

#include "toolkit/widgets/component.h"

namespace ov {

class CustomRulesView final : public tk::StatefulWidget {
 public:
  explicit CustomRulesView(qint64 profileId, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), profileId(profileId) {}
  qint64 profileId;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov
