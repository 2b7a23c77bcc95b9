#pragma once

#include <functional>

#include "app/features/dashboard/memory_snapshot.h"
#include "app/features/dashboard/ui/memory_bar.h"
#include "toolkit/widgets/component.h"

namespace ov {

// The memory in detail: the total and its bar, the app's resident memory, the core's parts as
// shares of its resident memory, and the release action (the core collects its garbage).
// Reads a snapshot every two seconds while it is open, starting from `snapshot`.
class MemorySheet final : public tk::StatefulWidget {
 public:
  explicit MemorySheet(MemorySnapshot snapshot, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), snapshot(std::move(snapshot)) {}
  MemorySnapshot snapshot;
  std::function<qint64()> appBytes = ownResidentBytes;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov
