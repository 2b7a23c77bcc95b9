#pragma once

#include "toolkit/widgets/component.h"

namespace ov {

// The outbound mode chosen with three connected buttons under a header.
class OutboundModeCard final : public tk::StatefulWidget {
 public:
  explicit OutboundModeCard(tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The same in one row, for the wide layout.
class OutboundModeBar final : public tk::StatefulWidget {
 public:
  explicit OutboundModeBar(tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov
