#pragma once

#include "toolkit/widgets/component.h"

namespace ov {

// Open connections, requests and DNS queries side by side; each number opens Requests on its list.
class ConnectionStatsCard final : public tk::StatefulWidget {
 public:
  explicit ConnectionStatsCard(tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov
