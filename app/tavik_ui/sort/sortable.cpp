/*
 * Carries sort mode down to the rows of a list, animates each row's trailing slot between its own
 * part and a handle, and turns keys on that handle into one-place moves. The mode flows from
 * `SortModeScope` through `SortableItem` into a record with the row's index; a change of the
 * record's flag starts the slot's animation. A keyboard move reorders the list first and, after
 * the frame, hands focus and the picked-up state to the handle now at the target index.
 */
#include "app/tavik_ui/sort/sortable.h"

#include "app/tavik_ui/controls/control_semantics.h"
#include "app/tavik_ui/focus/key_sets.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/sort/sortable_slot.h"
#include "app/tavik_ui/strings/ui_localizations.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/scrolling/reorderable_list.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/exclude_semantics.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/implicit_animations.h"

namespace tavik {

const SortModeScope* SortModeScope::maybeOf(tk::BuildContext& context) {
  return context.dependOnInheritedWidgetOfExactType<SortModeScope>();
}

std::optional<SortableItemRecord> SortableItem::maybeOf(tk::BuildContext& context) {
  const auto* s = context.dependOnInheritedWidgetOfExactType<_SortableItemScope>();
  return s ? std::optional(s->item) : std::nullopt;
}

bool SortableItem::isSorting(tk::BuildContext& context) {
  const auto item = maybeOf(context);
  return item && item->sorting;
}

tk::WidgetRef SortableItem::build(tk::BuildContext& context) const {
  const SortModeScope* mode = SortModeScope::maybeOf(context);
  // Without a `SortModeScope` above, the row counts as not sorting. The drag listener is built in
  // both modes and merely told the flag, so the widgets around `child` keep the same structure
  // when the mode changes.
  const bool sorting = mode && mode->sorting;
  return tk::make<_SortableItemScope>(SortableItemRecord{index, sorting},
                                      tk::make<tk::ReorderDragStartListener>(index, child, sorting));
}

// ---- trailing slot

std::unique_ptr<tk::StateBase> SortableTrailing::createState() const { return std::make_unique<_SortableTrailingState>(); }

void _SortableTrailingState::initState() {
  // A slot created while sorting starts at 1, so its handle is in place at once instead of playing
  // the entrance.
  _controller = std::make_shared<tk::AnimationController>(*this, SortableTrailing::kEnter, SortableTrailing::kLeave,
                                                          widget().item.sorting ? 1.0 : 0.0);
  // Once the leaving run is over the handle leaves the tree.
  _controller->addStatusListener([this](tk::AnimationStatus s) {
    if ((s == tk::AnimationStatus::completed || s == tk::AnimationStatus::dismissed) && mounted()) setState();
  });
}

void _SortableTrailingState::didUpdateWidget(const tk::Widget& old) {
  const bool sorting = widget().item.sorting;
  // A new index or trailing part alone must not restart the animation; only a change of mode does.
  if (static_cast<const SortableTrailing&>(old).item.sorting == sorting) return;
  const tk::Duration d = BuildContextExtension::motionDuration(context(), sorting ? SortableTrailing::kEnter : SortableTrailing::kLeave);
  // A zero duration jumps straight to the end value. Otherwise the run is linear, because the slot
  // applies its own curves to the value and easing here would distort them.
  if (d.count() == 0) _controller->setValue(sorting ? 1.0 : 0.0);
  else _controller->animateTo(sorting ? 1.0 : 0.0, d, tk::Curves::linear);
}

void _SortableTrailingState::dispose() { _controller.reset(); }

tk::WidgetRef _SortableTrailingState::build(tk::BuildContext&) {
  const bool s = widget().item.sorting;
  // The slot tells its children apart by position, first the trailing part and then the handle, so
  // an empty box takes the place of a missing trailing part.
  tk::WidgetRef trailing = widget().trailing ? widget().trailing : tk::make<tk::SizedBox>(0.0, 0.0);
  // In sort mode the row's own part is neither read out nor reachable by Tab.
  std::vector<tk::WidgetRef> children{tk::make<tk::ExcludeSemantics>(tk::make<tk::ExcludeFocus>(trailing, s), s)};
  // On leaving, the mode is already off while the handle still has to slide out, so it stays until
  // the run stops. After a jump nothing is animating and it goes in this same build.
  if (s || _controller->isAnimating()) children.push_back(tk::make<SortHandle>(widget().item.index));
  return tk::make<tk::RepaintBoundary>(tk::make<SortableSlot>(_controller, s, std::move(children)));
}

// ---- handle

namespace {

ov::Glyph threeLines() {
  ov::Glyph g;
  for (double y : {7.0, 12.0, 17.0}) {
    ov::GlyphPolyline l;
    l.role = ov::GlyphRole::detail;
    l.vertices = {ov::GlyphVertex{4, y, 0}, ov::GlyphVertex{20, y, 0}};
    g.shapes.append(ov::GlyphShape(l));
  }
  return g;
}

}  // namespace

std::unique_ptr<tk::StateBase> SortHandle::createState() const { return std::make_unique<_SortHandleState>(); }

void _SortHandleState::didUpdateWidget(const tk::Widget& old) {
  const int before = static_cast<const SortHandle&>(old).index;
  // The row moved and the handle kept focus: keep it in view, at the end it moved toward.
  if (before != widget().index && _focused) revealAfterMove(widget().index > before);
}

// A reveal still waiting for the end of the frame checks the guard's token and then returns early.
void _SortHandleState::dispose() { _guard.close(); }

void _SortHandleState::_handleFocusChange(bool focused) {
  // Repeated values are dropped, except a loss of focus while picked up, which must still put the
  // row down. The move callback sets `_pickedUp` on a handle before its focus change is reported,
  // so that combination can occur.
  if (focused == _focused && (focused || !_pickedUp)) return;
  setState([&] {
    _focused = focused;
    _pickedUp = _pickedUp && focused;
  });
}

tk::KeyEventResult _SortHandleState::_handleKey(const tk::KeyEvent& e) {
  const bool select = e.key == Qt::Key_Space || isRemoteSelectKey(e);
  if (select) {
    // Just the down event toggles. Other events of a select key are consumed without effect, so
    // releasing the key does not undo the pick-up.
    if (e.type == tk::KeyEvent::Type::down) setState([&] { _pickedUp = !_pickedUp; });
    return tk::KeyEventResult::handled;
  }
  // Until the row is picked up, arrows and Escape are left to other handlers.
  if (!_pickedUp || e.type == tk::KeyEvent::Type::up) return tk::KeyEventResult::ignored;
  int delta;
  switch (e.key) {
    case Qt::Key_Escape:
      setState([&] { _pickedUp = false; });
      return tk::KeyEventResult::handled;
    case Qt::Key_Up: delta = -1; break;
    case Qt::Key_Down: delta = 1; break;
    case Qt::Key_Left:
    case Qt::Key_Right: delta = 0; break;
    default: return tk::KeyEventResult::ignored;
  }
  tk::SliverReorderableListState* list = tk::SliverReorderableList::maybeOf(context());
  // Left and Right, and steps beyond either end, are consumed without a move, so they do not carry
  // focus away from a picked-up row. At index 0, Up gives target -1 and stops below.
  if (!list || delta == 0) return tk::KeyEventResult::handled;
  const int target = widget().index + delta;
  if (target < 0 || target >= list->itemCount()) return tk::KeyEventResult::handled;
  list->reorder(widget().index, target);
  // The lazy list keeps its rows by place: the moved row's handle is the one now at `target`.
  // Focus and the picked-up state go to it, and it is kept in view at the end it moved toward.
  tk::Scheduler::instance().addPostFrameCallback([list, target, grew = delta > 0](tk::Duration) {
    // The search waits for the frame so that the rows rebuilt by the reorder already carry their
    // new indices. Moving row 2 down looks for the handle with index 3; if no such row is built,
    // nothing is handed over.
    _SortHandleState* next = nullptr;
    std::function<void(tk::Element&)> find = [&](tk::Element& e) {
      if (next) return;
      if (auto* s = dynamic_cast<_SortHandleState*>(e.stateBase()); s && s->widget().index == target) {
        next = s;
        return;
      }
      e.visitChildren(find);
    };
    find(list->context());
    if (!next) return;
    // Gaining focus leaves this flag as it is, so it can be set first. The handle that loses focus
    // clears its own.
    next->_pickedUp = true;
    next->_node.requestFocus();
    next->setState();
    next->revealAfterMove(grew);
  });
  return tk::KeyEventResult::handled;
}

void _SortHandleState::revealAfterMove(bool grew) {
  // The row's new position is known only after layout, hence the wait; the token covers a handle
  // disposed of in the meantime.
  tk::Scheduler::instance().addPostFrameCallback([this, grew, alive = _guard.token()](tk::Duration) {
    if (!alive) return;
    tk::Scrollable::ensureVisible(context(), 0, BuildContextExtension::motionDuration(context(), SortHandle::kRevealDuration),
                                  nullptr,
                                  grew ? tk::ScrollPositionAlignmentPolicy::keepVisibleAtEnd
                                       : tk::ScrollPositionAlignmentPolicy::keepVisibleAtStart);
  });
}

tk::WidgetRef _SortHandleState::build(tk::BuildContext& context) {
  const ColorScheme scheme = BuildContextExtension::colorScheme(context);
  QColor fill = scheme.onSurface;
  fill.setAlphaF(_pickedUp ? 0.16f : _focused ? 0.12f : 0.0f);
  tk::BoxDecoration circle;
  circle.color = fill;
  circle.shape = tk::BoxShape::circle;
  auto disc = tk::make<tk::AnimatedContainer>(
      tk::make<tk::Center>(tk::make<GlyphIcon>(threeLines(), std::nullopt, 24.0,
                                               _pickedUp ? std::optional(scheme.primary) : std::nullopt)),
      BuildContextExtension::motionDuration(context, SortHandle::kFillDuration));
  disc->decoration = circle;
  disc->width = 40;
  disc->height = 40;
  tk::BoxDecoration clear;
  clear.color = QColor(0, 0, 0, 0);
  auto target = tk::make<tk::SizedBox>(48.0, 48.0, tk::make<tk::DecoratedBox>(clear, tk::make<tk::Center>(disc)));
  auto region = tk::make<tk::MouseRegion>(target, tk::MouseCursor::grab);
  region->opaque = true;
  // The node belongs to the state, not the widget, so that the move callback of another handle can
  // request focus on it.
  auto focus = tk::make<tk::Focus>(region, &_node);
  focus->onFocusChange = [this](bool f) { _handleFocusChange(f); };
  focus->onKeyEvent = [this](tk::FocusNode&, const tk::KeyEvent& e) { return _handleKey(e); };
  ControlSemanticsData semantics;
  semantics.label = UiLocalizations::of(context).sort();
  semantics.isButton = true;
  semantics.isFocusable = true;
  return tk::make<ControlSemantics>(semantics, focus);
}

}  // namespace tavik
