#pragma once
// What the glass picture tests lay glass over: four coloured stripes of 30 pixels.
#include "toolkit/widgets/basic.h"

#include <QColor>
#include <vector>

namespace tavik::glass_scene {

inline tk::WidgetRef stripes() {
  std::vector<tk::WidgetRef> rows;
  const QColor colors[] = {QColor(0xE5, 0x39, 0x35), QColor(0x1E, 0x88, 0xE5), QColor(0xFD, 0xD8, 0x35), QColor(0x43, 0xA0, 0x47)};
  for (const QColor& c : colors) rows.push_back(tk::make<tk::SizedBox>(tk::kInfinity, 30.0, tk::ColoredBox(c)));
  return tk::make<tk::Column>(rows);
}

// `child` placed in a stack at (left, top) with the given size.
inline tk::WidgetRef at(double left, double top, double width, double height, tk::WidgetRef child) {
  auto p = tk::make<tk::Positioned>(std::move(child));
  p->left = left, p->top = top, p->width = width, p->height = height;
  return p;
}

}  // namespace tavik::glass_scene
