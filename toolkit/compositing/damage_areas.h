#pragma once
// The view's frame: separate damage areas composited in one walk of the layer tree.
#include "toolkit/compositing/layer.h"

#include <QPainter>
#include <span>

namespace tk {

// Draws the tree within each of `areas` (disjoint device rectangles of the painter's surface;
// not cleared first) in one walk: each pixel as compositing its own area alone would draw it,
// each drawing once for every area it meets. Returns the count of drawings that needed an
// offscreen mask.
int compositeDamageAreas(const Layer& root, QPainter& painter, std::span<const QRect> areas);

}  // namespace tk
