#include "toolkit/navigation/overlay.h"

#include "toolkit/rendering/box.h"
#include "toolkit/widgets/inherited.h"
#include "toolkit/widgets/render_object_widget.h"

namespace tk {

namespace {

using OverlayScope = InheritedValue<OverlayState*>;

// The entries' stack: a modal barrier in one entry leaves the entries below it out of the
// semantics tree, as it keeps the pointer from them, and nothing outside the overlay.
class RenderOverlayEntries final : public RenderProxyBox {
 public:
  void describeSemanticsConfiguration(SemanticsConfiguration& c) const override { c.isBlockingScope = true; }
  QString debugName() const override { return QStringLiteral("RenderOverlayEntries"); }
};

class OverlayEntryView final : public StatefulWidget {
 public:
  explicit OverlayEntryView(OverlayEntryRef entry) : entry(std::move(entry)) {}
  OverlayEntryRef entry;
  std::unique_ptr<StateBase> createState() const override;
};

}  // namespace

class OverlayEntryViewState final : public State<OverlayEntryView> {
 public:
  void initState() override { widget().entry->_view = this; }
  void didUpdateWidget(const Widget&) override { widget().entry->_view = this; }
  void dispose() override {
    if (widget().entry->_view == this) widget().entry->_view = nullptr;
  }
  WidgetRef build(BuildContext& context) override { return widget().entry->builder(context); }
};

std::unique_ptr<StateBase> OverlayEntryView::createState() const { return std::make_unique<OverlayEntryViewState>(); }

void OverlayEntry::setOpaque(bool o) {
  if (o == _opaque) return;
  _opaque = o;
  if (_overlay) _overlay->setState();
}

void OverlayEntry::setMaintainState(bool m) {
  if (m == _maintainState) return;
  _maintainState = m;
  if (_overlay) _overlay->setState();
}

void OverlayEntry::markNeedsBuild() {
  if (_view && _view->mounted()) _view->setState();
}

void OverlayEntry::remove() {
  if (_overlay) _overlay->remove(*this);
}

std::unique_ptr<StateBase> Overlay::createState() const { return std::make_unique<OverlayState>(); }

OverlayState* Overlay::maybeOf(BuildContext& context) {
  auto* w = context.getInheritedWidgetOfExactType<OverlayScope>();
  return w ? w->value : nullptr;
}

void OverlayState::initState() { insertAll(widget().initialEntries); }

void OverlayState::dispose() {
  for (auto& e : _entries) e->_overlay = nullptr;
}

void OverlayState::insert(OverlayEntryRef entry, const OverlayEntry* above) { insertAll({std::move(entry)}, above); }

void OverlayState::insertAll(const std::vector<OverlayEntryRef>& entries, const OverlayEntry* above) {
  auto at = _entries.end();
  if (above) {
    at = std::find_if(_entries.begin(), _entries.end(), [&](auto& e) { return e.get() == above; });
    if (at != _entries.end()) ++at;
  }
  for (auto& e : entries) e->_overlay = this;
  _entries.insert(at, entries.begin(), entries.end());
  if (mounted()) setState();
}

void OverlayState::remove(OverlayEntry& entry) {
  entry._overlay = nullptr;
  std::erase_if(_entries, [&](auto& e) { return e.get() == &entry; });
  if (mounted()) setState();
}

WidgetRef OverlayState::build(BuildContext&) {
  // Top down: everything above and including the first opaque entry shows; below it only the
  // entries that maintain state, offstage.
  // Each entry sits in a Positioned keyed by the entry, so its subtree keeps its state while
  // entries come and go around it.
  std::vector<WidgetRef> children;
  bool covered = false;
  for (auto it = _entries.rbegin(); it != _entries.rend(); ++it) {
    const bool shown = !covered;
    if (shown) covered = (*it)->opaque();
    else if (!(*it)->maintainState()) continue;
    auto p = make<Positioned>(make<Offstage>(!shown, make<OverlayEntryView>(*it)), (*it)->key());
    p->left = p->top = p->right = p->bottom = 0.0;
    children.insert(children.begin(), p);
  }
  auto stack = make<Stack>(std::move(children));
  stack->fit = StackFit::expand;
  return make<OverlayScope>(this, make<RenderObjectBuilder<RenderOverlayEntries>>(nullptr, stack));
}

}  // namespace tk
