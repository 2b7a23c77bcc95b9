/*
 * Puts off calling a builder until an animation has run far enough: a listener checks the value on
 * each tick, and a one-way flag, read in build, switches from the empty box to the content.
 */
#include "app/tavik_ui/unfold/unfold_row.h"

#include "toolkit/widgets/basic.h"

namespace tavik {

std::unique_ptr<tk::StateBase> UnfoldRow::createState() const { return std::make_unique<UnfoldRowState>(); }

bool UnfoldRowState::due() const { return widget().motion && widget().motion->value() > widget().threshold; }

void UnfoldRowState::initState() {
  _built = due();
  listen();
}

void UnfoldRowState::didUpdateWidget(const tk::Widget&) {
  // _listening still holds the previous animation here, so unlisten takes the listener off the
  // object it was added to.
  if (widget().motion != _listening) {
    unlisten();
    listen();
  }
  _built = _built || due();
}

void UnfoldRowState::dispose() { unlisten(); }

void UnfoldRowState::listen() {
  _listening = widget().motion;
  if (_listening) _id = _listening->addListener([this] { handleTick(); });
}

void UnfoldRowState::unlisten() {
  if (_listening && _id) _listening->removeListener(_id);
  _listening = nullptr;
  _id = 0;
}

void UnfoldRowState::handleTick() {
  if (_built || !due()) return;
  setState([this] { _built = true; });
}

tk::WidgetRef UnfoldRowState::build(tk::BuildContext& context) {
  if (!_built) return tk::make<tk::SizedBox>(0.0, 0.0);
  return widget().builder(context);
}

}  // namespace tavik
