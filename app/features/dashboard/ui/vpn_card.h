#pragma once

#include "toolkit/widgets/component.h"

namespace ov {

// The VPN switch as a card; offered on Android only, so this platform's column never shows it.
class VpnCard final : public tk::StatefulWidget {
 public:
  explicit VpnCard(tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov
