#pragma once

// The dashboard's status card: whether the proxy runs (with the start toggle), the outbound
// address of the current route with its country, type and quality, the organisation that holds
// it and how long the proxy has run. It owns no data: it watches the outbound-IP probe's empty
// key while it is shown, and the address's quality lookup.

#include <memory>

#include "toolkit/widgets/component.h"

namespace ov {

class CurrentOutboundCard final : public tk::StatefulWidget {
 public:
  explicit CurrentOutboundCard(tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov
