#pragma once
#include "app/tavik_ui/sheets/snap_sheet_model.h"
#include "toolkit/scrolling/scroll_position.h"

#include <cmath>
#include <memory>

namespace tavik {

class _SheetScrollPosition;

// A drag on scrolling content inside a snap sheet: pulling up grows the sheet until it is open,
// then scrolls the content; pulling down scrolls the content back to its top and, only when the
// drag began there, shrinks the sheet. Deltas are screen pixels, downward positive.
class _SheetContentDrag final : public tk::ScrollActivity, public tk::ScrollDrag {
 public:
  _SheetContentDrag(_SheetScrollPosition& position, bool startedAtTop);
  bool isScrolling() const override { return true; }
  const char* name() const override { return "sheet drag"; }
  double velocity() const override { return _lastVelocity; }
  void update(double primaryDelta) override;
  void end(double primaryVelocity) override;
  void cancel() override;

  const bool startedAtTop;
  bool movingSheet = false;

 protected:
  bool byUser() const override { return true; }

 private:
  bool _live() const;
  void _scrollContent(double screenDelta);
  _SheetScrollPosition& _sheetPosition;
  bool _ended = false;
  double _lastVelocity = 0;
};

// The scroll position of content inside a snap sheet: its drags and wheel steps move the sheet
// first where the sheet should move.
// A scroll position whose first offset outside its content (past the end, or the largest double
// for an upward list) starts at the nearest end instead of overscrolling in its first frame.
template <class Base>
class InitialPixelsInRange : public Base {
 public:
  template <class... A>
  explicit InitialPixelsInRange(A&&... args) : Base(std::forward<A>(args)...) {}
  bool applyContentDimensions(double minExtent, double maxExtent) override {
    if (!this->hasContentDimensions() && this->hasPixels()) {
      const double p = this->pixels();
      const double q = p < minExtent ? minExtent : (p > maxExtent || std::isnan(p)) ? maxExtent : p;
      if (q != p) {
        this->correctPixels(q);
        return false;  // the viewport lays out once more with the corrected offset
      }
    }
    return Base::applyContentDimensions(minExtent, maxExtent);
  }
};

class _SheetScrollPosition final : public InitialPixelsInRange<tk::ScrollPosition> {
 public:
  _SheetScrollPosition(_SheetModel& model, tk::ScrollPhysicsRef physics, tk::ScrollContext& context, double initialPixels,
                       const tk::ScrollPosition* oldPosition);
  _SheetModel& model;
  tk::ScrollDrag* drag() override;
  void pointerScroll(double delta) override;
  bool applyContentDimensions(double minExtent, double maxExtent) override;
  // Away from its start edge (never before both extents are known).
  bool contentScrolled() const;
  bool reversed() const;

 private:
  std::optional<double> _lastViewport;
};

// Hands out sheet scroll positions bound to one sheet's model.
class _SheetScrollController final : public tk::ScrollController {
 public:
  _SheetScrollController(_SheetModel& model, double initialScrollOffset = 0)
      : tk::ScrollController(initialScrollOffset), model(model) {}
  _SheetModel& model;
  std::unique_ptr<tk::ScrollPosition> createScrollPosition(tk::ScrollPhysicsRef physics, tk::ScrollContext& context,
                                                           const tk::ScrollPosition* oldPosition) override;
};

}  // namespace tavik
