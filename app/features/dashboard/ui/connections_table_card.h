#pragma once

#include "toolkit/widgets/component.h"

namespace ov {

// The wide layout's large card: open connections, recent requests or DNS queries in a table,
// chosen by a segment strip that shows each list's size.
class ConnectionsTableCard final : public tk::StatefulWidget {
 public:
  explicit ConnectionsTableCard(tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov
