#pragma once

// The "External resources" page of a field-by-field profile: the proxy providers its groups use
// (each with its options editor) and the rule sets its rules and overrides name, each marked when
// the profile cannot use it.

#include <QtGlobal>

#include <memory>

#include "toolkit/widgets/component.h"

namespace ov {

class CustomProvidersView final : public tk::StatefulWidget {
 public:
  explicit CustomProvidersView(qint64 profileId, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), profileId(profileId) {}
  qint64 profileId;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov
