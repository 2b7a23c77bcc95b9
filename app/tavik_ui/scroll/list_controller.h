#pragma once
#include "toolkit/scrolling/scroll_view.h"

namespace tavik {

// Scrolls a long list so that item `index`, built or only estimated, ends with its centre at
// the viewport's centre: a jump by the estimates now, then the list's layouts measure the
// items on the way and correct the rest. Nothing happens when the item is the first (last)
// and the view already rests at its start (end). `scroll` drives exactly one scroll view.
void jumpToItem(tk::SliverListController& list, int index, tk::ScrollController& scroll);

}  // namespace tavik
