#pragma once
#include "toolkit/animation/animation_controller.h"
#include "toolkit/rendering/box.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/inherited.h"

#include <QRectF>
#include <optional>

namespace tavik {

class _HoverSlotState;

// The soft highlight a tonal button group slides from button to button under the pointer. Owned
// by the group's state; its two controllers run on the group's tickers.
class _HoverMark final {
 public:
  explicit _HoverMark(tk::TickerProvider& vsync);
  ~_HoverMark();
  _HoverMark(const _HoverMark&) = delete;
  _HoverMark& operator=(const _HoverMark&) = delete;

  void enter(_HoverSlotState* slot, tk::RenderBox* box);
  void leave(_HoverSlotState* slot);
  // The stacking layer around the group's row: the mark painted below the row.
  tk::WidgetRef build(tk::BuildContext& context, tk::WidgetRef row);

  // The rectangle painted now, in the stacking layer's coordinates; records it as the last.
  std::optional<QRectF> _rect();
  // The current slot's visible bounds in the stacking layer, deflated by 2 by 4.
  std::optional<QRectF> _slotRect() const;

  tk::AnimationControllerRef slide, fade;
  tk::GlobalKeyRef key = tk::makeGlobalKey();
  _HoverSlotState* slot = nullptr;
  tk::RenderBox* slotBox = nullptr;
  std::optional<QRectF> from, last;
  tk::Listenable& motion();

  // Fade: a critically damped spring of perceived duration 380 ms; slide: stiffness 2350,
  // damping ratio 0.95.
  static const tk::SpringDescription& _markFade();
  static const tk::SpringDescription& _markSlide();

 private:
  void springTo(tk::AnimationController& controller, const tk::SpringDescription& spring, double target);
  std::shared_ptr<tk::Listenable> _motion;
};

class _HoverMarkScope final : public tk::InheritedWidget {
 public:
  _HoverMarkScope(_HoverMark* mark, tk::WidgetRef child) : tk::InheritedWidget(std::move(child)), mark(mark) {}
  _HoverMark* mark;
  bool updateShouldNotify(const tk::InheritedWidget& old) const override {
    return static_cast<const _HoverMarkScope&>(old).mark != mark;
  }
  static _HoverMark* maybeOf(tk::BuildContext& context);
};

// Reports the pointer over one button to the mark (never a touch pointer, never while disabled).
class _HoverSlot final : public tk::StatefulWidget {
 public:
  _HoverSlot(_HoverMark* mark, bool enabled, tk::WidgetRef child) : mark(mark), enabled(enabled), child(std::move(child)) {}
  _HoverMark* mark;
  bool enabled;
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _HoverSlotState final : public tk::State<_HoverSlot> {
 public:
  void didUpdateWidget(const tk::Widget& oldWidget) override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  tk::RenderBox* box();
};

}  // namespace tavik
