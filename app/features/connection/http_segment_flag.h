#pragma once

// Whether the requests page offers its HTTP segment and the capture items of its menu. Off in
// the program: nothing a user reaches turns it on; view tests and the road's test control do.

#include "app/providers/state/container.h"

namespace ov {

class HttpSegmentFlag final : public ValueNotifier<bool> {};

// False until a test sets it; kept for the life of the container.
extern const NotifierProvider<HttpSegmentFlag> httpSegmentFlagProvider;

}  // namespace ov
