#pragma once
#include "toolkit/widgets/media_query.h"

#include <initializer_list>

namespace tk {

// The nearest MediaQuery's data (the defaults where there is none), with each of `aspects`
// registered on it as MediaQuery's own `…Of` functions register theirs: one lookup for a
// widget that reads several aspects in every build.
const MediaQueryData& mediaQueryAspectsOf(BuildContext& c, std::initializer_list<MediaQueryAspect> aspects);

}  // namespace tk
