#pragma once

#include "app/features/dashboard/memory_snapshot.h"
#include "toolkit/widgets/framework.h"

namespace ov {

// Bytes resident in this process (the app's figure).
qint64 ownResidentBytes();

// The two shares of a snapshot's total: the app in the primary colour, then the core in the
// dashboard's muted accent (the card's and the sheet's bar).
tk::WidgetRef memoryProportionBar(tk::BuildContext& context, const MemorySnapshot& snapshot);

}  // namespace ov
