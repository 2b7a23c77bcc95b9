#pragma once

#include "toolkit/widgets/component.h"

namespace ov {

// The machine's address on the local network in large figures, Copy, and the allow-LAN switch.
class IntranetIpCard final : public tk::StatefulWidget {
 public:
  explicit IntranetIpCard(tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov
