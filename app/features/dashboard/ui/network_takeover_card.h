#pragma once

#include "toolkit/widgets/component.h"

namespace ov {

enum class TakeoverSwitch { systemProxy, tun };

// The system proxy and TUN switches, one row each, under a header.
class NetworkTakeoverCard final : public tk::StatefulWidget {
 public:
  explicit NetworkTakeoverCard(tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
};

// One of the two switches as a card of its own, for the wide layout.
class NetworkTakeoverTile final : public tk::StatefulWidget {
 public:
  explicit NetworkTakeoverTile(TakeoverSwitch which, tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)), which(which) {}
  TakeoverSwitch which;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov
