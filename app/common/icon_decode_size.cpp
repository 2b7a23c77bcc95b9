/*
 * Scales a size down to fit the limit: at 48, 96 by 30 gives 48 by 15, and 1000 by 4 gives 48 by
 * 1.
 */
#include "app/common/icon_decode_size.h"

#include <algorithm>
#include <cmath>

namespace ov {

QSize iconDecodeSize(QSize source, int limit) {
  if (source.isEmpty()) return {};
  const double scale = std::min({1.0, double(limit) / source.width(), double(limit) / source.height()});
  if (scale >= 1) return source;
  return {std::max(1, int(std::lround(source.width() * scale))), std::max(1, int(std::lround(source.height() * scale)))};
}

}  // namespace ov
