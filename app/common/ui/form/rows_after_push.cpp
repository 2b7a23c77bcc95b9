/*
 * Decides once, when the state first gets its dependencies, whether the rows must wait a frame,
 * and rebuilds with them after that frame.
 */
#include "app/common/ui/form/rows_after_push.h"

#include "app/tavik_ui/routes/deferred_push.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/basic.h"

namespace ov {

std::unique_ptr<tk::StateBase> _RowsAfterPush::createState() const { return std::make_unique<_RowsAfterPushState>(); }

void _RowsAfterPushState::didChangeDependencies() {
  if (_looked) return;
  _looked = true;
  tk::ModalRoute* route = tk::ModalRoute::of(context());
  const tk::AnimationRef<double> entrance = route ? route->animation() : nullptr;
  // Rows are held back only at the very start of a forward entrance. Without a route animation, or
  // at a value such as 0.2, they stay shown from the first build.
  if (!entrance || entrance->status() != tk::AnimationStatus::forward || entrance->value() > 0) return;
  _shown = false;
  _heldBack = true;
  tk::Scheduler::instance().addPostFrameCallback(_guard.bind([this](tk::Duration) { setState([&] { _shown = true; }); }));
}

tk::WidgetRef _RowsAfterPushState::build(tk::BuildContext&) {
  return tk::make<tavik::ArrivalHold>(_shown, _shown ? widget().child : tk::WidgetRef(tk::make<tk::SizedBox>(0.0, 0.0)));
}

}  // namespace ov
