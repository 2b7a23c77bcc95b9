#include "app/providers/copy_values.h"

namespace ov {

const Provider<std::optional<CopyStorage>> copyStorageProvider("copyStorageProvider",
                                                               [](Ref&) { return std::optional<CopyStorage>(); });

}  // namespace ov
