#pragma once

#include <functional>

#include "app/features/dashboard/memory_snapshot.h"
#include "app/features/dashboard/ui/memory_bar.h"
#include "toolkit/widgets/component.h"

namespace ov {

// The memory of the UI program and the core: their sum, a bar of the two shares and a legend.
// Reads a snapshot every two seconds while its page is active and shows it on the traffic beat.
class MemoryCard final : public tk::StatefulWidget {
 public:
  explicit MemoryCard(tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)) {}
  // The app's resident bytes; this process's by default (tests give a fixed figure).
  std::function<qint64()> appBytes = ownResidentBytes;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov
