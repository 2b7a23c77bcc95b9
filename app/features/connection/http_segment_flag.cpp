#include "app/features/connection/http_segment_flag.h"

namespace ov {

const NotifierProvider<HttpSegmentFlag> httpSegmentFlagProvider("httpSegmentFlagProvider", Lifetime::keepAlive);

}  // namespace ov
