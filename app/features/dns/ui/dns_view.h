#pragma once

// The DNS settings page: the app-wide one over the configuration patch, or one profile's.

#include <QtGlobal>

#include <memory>
#include <optional>

#include "toolkit/widgets/component.h"

namespace ov {

class DnsView final : public tk::StatelessWidget {
 public:
  // The app-wide page.
  DnsView() = default;
  // The page of one stored profile's DNS overrides.
  static std::shared_ptr<DnsView> profile(qint64 profileId);

  std::optional<qint64> profileId;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov
