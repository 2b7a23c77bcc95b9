/*
 * Arranges children in a row or column: inflexible children are measured first, flexible ones
 * share the space left over, and alignment then spreads what remains. computeSizes does the
 * measuring for both real and dry layout, which keeps their results in step; only performLayout
 * goes on to write child offsets. The intrinsic queries use a separate calculation over the
 * children's own intrinsic sizes. All of these read flex factors from the parent data that
 * setupParentData puts in place.
 */
#include "toolkit/rendering/flex.h"

namespace tk {

void RenderFlex::setDirection(Axis a) {
  if (a == _direction) return;
  _direction = a;
  markNeedsLayout();
}
void RenderFlex::setMainAxisAlignment(MainAxisAlignment a) {
  if (a == _main) return;
  _main = a;
  markNeedsLayout();
}
void RenderFlex::setCrossAxisAlignment(CrossAxisAlignment a) {
  if (a == _cross) return;
  _cross = a;
  markNeedsLayout();
}
void RenderFlex::setMainAxisSize(MainAxisSize s) {
  if (s == _mainSize) return;
  _mainSize = s;
  markNeedsLayout();
}
void RenderFlex::setSpacing(double s) {
  if (s == _spacing) return;
  _spacing = s;
  markNeedsLayout();
}
void RenderFlex::setTextDirection(TextDirection d) {
  if (d == _textDirection) return;
  _textDirection = d;
  markNeedsLayout();
}

void RenderFlex::setupParentData(RenderObject& child) {
  // Existing data of the right type is kept, so a child's flex and fit survive a repeated call.
  if (!dynamic_cast<FlexParentData*>(child.parentData())) child.emplaceParentData<FlexParentData>();
}

namespace {
double mainOf(Axis a, QSizeF s) { return a == Axis::horizontal ? s.width() : s.height(); }
double crossOf(Axis a, QSizeF s) { return a == Axis::horizontal ? s.height() : s.width(); }
// Maps main and cross limits to width and height, so callers need not branch on direction. For a
// vertical axis, a main range of 0 to 50 and a cross range of 100 to 100 give a width of 100 and a
// height up to 50.
BoxConstraints make(Axis a, double minMain, double maxMain, double minCross, double maxCross) {
  return a == Axis::horizontal ? BoxConstraints(minMain, maxMain, minCross, maxCross)
                               : BoxConstraints(minCross, maxCross, minMain, maxMain);
}
}  // namespace

// Measures in two passes, because the flexible children's share is known only after the others
// have been sized. Without `dry` the children are really laid out, and performLayout relies on the
// sizes this leaves in them.
RenderFlex::Sizes RenderFlex::computeSizes(const BoxConstraints& c, bool dry, std::vector<QSizeF>* childSizes) {
  const Axis a = _direction;
  const double maxMain = a == Axis::horizontal ? c.maxWidth : c.maxHeight;
  const double maxCross = a == Axis::horizontal ? c.maxHeight : c.maxWidth;
  // An unbounded main axis has no free space to divide, so flexible children are then measured
  // like inflexible ones.
  const bool canFlex = maxMain < kInfinity;
  const bool stretch = _cross == CrossAxisAlignment::stretch;
  Sizes s;
  int totalFlex = 0;
  const size_t n = _children.size();
  std::vector<QSizeF> sizes(n);
  auto measure = [&](RenderBox* child, const BoxConstraints& cc) {
    if (dry) return child->getDryLayout(cc);
    child->layoutBox(cc, true);
    return child->size();
  };
  for (size_t i = 0; i < n; ++i) {
    RenderBox* child = _children[i];
    const auto* pd = child->parentDataAs<FlexParentData>();
    if (pd->flex > 0 && canFlex) {
      totalFlex += pd->flex;
      continue;
    }
    // The main axis is left unbounded, so inflexible children may together exceed maxMain. Stretch
    // makes the minimum and maximum cross extents equal, leaving the child no choice.
    const BoxConstraints cc = stretch ? make(a, 0, kInfinity, maxCross, maxCross) : make(a, 0, kInfinity, 0, maxCross);
    sizes[i] = measure(child, cc);
    s.allocated += mainOf(a, sizes[i]);
    s.cross = std::max(s.cross, crossOf(a, sizes[i]));
  }
  const double gaps = n > 1 ? _spacing * double(n - 1) : 0;
  if (totalFlex > 0) {
    // With 300 available, 80 allocated and gaps of 20, 200 is free; flex factors 1 and 3 then get
    // 50 and 150. If the inflexible children already overflow, the share is 0, not negative.
    const double free = std::max(0.0, maxMain - s.allocated - gaps);
    const double perFlex = free / totalFlex;
    for (size_t i = 0; i < n; ++i) {
      RenderBox* child = _children[i];
      const auto* pd = child->parentDataAs<FlexParentData>();
      if (pd->flex <= 0) continue;
      const double extent = perFlex * pd->flex;
      // A loose child may take less than its share; what it leaves is not given to other children
      // but goes to the alignment.
      const double minMain = pd->fit == FlexFit::tight ? extent : 0;
      const BoxConstraints cc = stretch ? make(a, minMain, extent, maxCross, maxCross) : make(a, minMain, extent, 0, maxCross);
      sizes[i] = measure(child, cc);
      s.allocated += mainOf(a, sizes[i]);
      s.cross = std::max(s.cross, crossOf(a, sizes[i]));
    }
  }
  s.allocated += gaps;
  // Filling the main axis needs a finite maximum; without one the box shrinks to its content.
  s.main = (_mainSize == MainAxisSize::max && canFlex) ? maxMain : s.allocated;
  if (childSizes) *childSizes = std::move(sizes);
  return s;
}

QSizeF RenderFlex::computeDryLayout(const BoxConstraints& c) {
  const Sizes s = computeSizes(c, true, nullptr);
  return c.constrain(_direction == Axis::horizontal ? QSizeF(s.main, s.cross) : QSizeF(s.cross, s.main));
}

void RenderFlex::performLayout() {
  const BoxConstraints& c = boxConstraints();
  std::vector<QSizeF> sizes;
  const Sizes s = computeSizes(c, false, &sizes);
  const Axis a = _direction;
  setSize(c.constrain(a == Axis::horizontal ? QSizeF(s.main, s.cross) : QSizeF(s.cross, s.main)));
  // Read back from the final size, since the constraints may have changed it: 150 of content under
  // a minimum of 200 leaves 50 to distribute. On overflow the remainder is 0 and children run past
  // the end.
  const double actualMain = mainOf(a, size()), actualCross = crossOf(a, size());
  const double remaining = std::max(0.0, actualMain - s.allocated);
  const size_t n = _children.size();
  double leading = 0, between = 0;
  switch (_main) {
    case MainAxisAlignment::start: break;
    case MainAxisAlignment::end: leading = remaining; break;
    case MainAxisAlignment::center: leading = remaining / 2; break;
    case MainAxisAlignment::spaceBetween: between = n > 1 ? remaining / double(n - 1) : 0; break;
    // `between` comes on top of the fixed spacing, which is already in `allocated`. With 90
    // remaining and three children, spaceBetween puts 45 between them, spaceAround 30 with 15 at
    // each end, and spaceEvenly 22.5 everywhere.
    case MainAxisAlignment::spaceAround:
      between = n ? remaining / double(n) : 0;
      leading = between / 2;
      break;
    case MainAxisAlignment::spaceEvenly:
      between = remaining / double(n + 1);
      leading = between;
      break;
  }
  const bool flip = a == Axis::horizontal && _textDirection == TextDirection::rtl;
  double pos = leading;
  for (size_t i = 0; i < n; ++i) {
    RenderBox* child = _children[i];
    const QSizeF cs = child->size();
    double crossPos = 0;
    switch (_cross) {
      case CrossAxisAlignment::end: crossPos = actualCross - crossOf(a, cs); break;
      case CrossAxisAlignment::center: crossPos = (actualCross - crossOf(a, cs)) / 2; break;
      // Alignments not listed, stretch among them, keep the child at cross position 0.
      default: break;
    }
    // Right-to-left rows mirror each position: in a row 300 wide, a first child 80 wide at
    // position 0 lands at 220.
    double mainPos = flip ? actualMain - pos - mainOf(a, cs) : pos;
    child->parentDataAs<FlexParentData>()->offset = a == Axis::horizontal ? QPointF(mainPos, crossPos) : QPointF(crossPos, mainPos);
    pos += mainOf(a, cs) + between + _spacing;
  }
}

double RenderFlex::intrinsic(Axis sizingAxis, double extent, bool max) {
  const size_t n = _children.size();
  const double gaps = n > 1 ? _spacing * double(n - 1) : 0;
  auto measure = [&](RenderBox* c) {
    if (sizingAxis == Axis::horizontal) return max ? c->getMaxIntrinsicWidth(extent) : c->getMinIntrinsicWidth(extent);
    return max ? c->getMaxIntrinsicHeight(extent) : c->getMinIntrinsicHeight(extent);
  };
  if (sizingAxis == _direction) {
    // Along the main axis: inflexible children add up; flexible ones need their largest
    // per-flex share times the total flex.
    double inflexible = 0, perFlex = 0;
    int totalFlex = 0;
    for (auto* c : _children) {
      const int flex = c->parentDataAs<FlexParentData>()->flex;
      const double v = measure(c);
      if (flex > 0) {
        totalFlex += flex;
        // Flexible children wanting 50 at flex 1 and 60 at flex 2 need 50 and 30 per unit; the
        // larger, times the total of 3, gives 150, enough for both.
        perFlex = std::max(perFlex, v / flex);
      } else {
        inflexible += v;
      }
    }
    return inflexible + perFlex * totalFlex + gaps;
  }
  // Across the main axis the largest child decides, so gaps don't count, and without children the
  // result is 0.
  double best = 0;
  for (auto* c : _children) best = std::max(best, measure(c));
  return best;
}

// The axis passed by these four is the one being sized, whatever the flex direction; intrinsic
// compares the two to choose between sum and maximum.
double RenderFlex::computeMinIntrinsicWidth(double h) { return intrinsic(Axis::horizontal, h, false); }
double RenderFlex::computeMaxIntrinsicWidth(double h) { return intrinsic(Axis::horizontal, h, true); }
double RenderFlex::computeMinIntrinsicHeight(double w) { return intrinsic(Axis::vertical, w, false); }
double RenderFlex::computeMaxIntrinsicHeight(double w) { return intrinsic(Axis::vertical, w, true); }

}  // namespace tk
