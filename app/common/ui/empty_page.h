#pragma once

// The page a row opens while the screen it leads to is still to come: the screen's title in the
// bar over the empty state.

#include <QString>

#include "toolkit/widgets/component.h"

namespace ov {

tk::WidgetRef emptyPage(QString title);

}  // namespace ov
