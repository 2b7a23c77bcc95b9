#include "app/features/connection/ui/record_list_selection.h"

#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/rendering/box.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/scrolling/scroll_view.h"

namespace ov {
namespace {

class _TrackerSelectedState final : public tk::State<TrackerSelected> {
 public:
  void didChangeDependencies() override {
    tk::State<TrackerSelected>::didChangeDependencies();
    const TrackerSelection* marker = TrackerSelection::maybeOf(context());
    tk::ValueListenable<std::optional<QString>>* observed = marker ? marker->selectedId.get() : nullptr;
    if (observed == _observed) return;
    _handle.reset();
    _observed = observed;
    _kept = marker ? marker->selectedId : nullptr;
    if (_observed) _handle = tk::ListenerHandle(_observed, _observed->addListener([this] { changed(); }));
    _selected = compute();
  }
  void didUpdateWidget(const tk::Widget& old) override {
    tk::State<TrackerSelected>::didUpdateWidget(old);
    _selected = compute();
  }
  void dispose() override {
    _handle.reset();
    tk::State<TrackerSelected>::dispose();
  }
  tk::WidgetRef build(tk::BuildContext& context) override { return widget().builder(context, _selected); }

 private:
  bool compute() const { return _observed && _observed->value() == widget().id; }
  void changed() {
    const bool now = compute();
    if (now == _selected) return;
    setState([&] { _selected = now; });
    if (now) tk::Scheduler::instance().addPostFrameCallback(_guard.bind([this](tk::Duration) { reveal(); }));
  }
  // Centres the row in its scroll view unless it is wholly visible there.
  void reveal() {
    auto* row = dynamic_cast<tk::RenderBox*>(context().findRenderObject());
    tk::ScrollableState* scrollable = tk::Scrollable::maybeOf(context());
    if (!row || !scrollable) return;
    auto* view = dynamic_cast<tk::RenderBox*>(scrollable->context().findRenderObject());
    if (!view || !row->attached() || !row->hasSize() || !view->hasSize()) return;
    const double top = row->localToGlobal({0, 0}, view).y();
    if (top >= 0 && top + row->size().height() <= view->size().height()) return;
    tk::Scrollable::ensureVisible(context(), 0.5, TrackerSelected::kReveal);
  }

  tk::ValueListenable<std::optional<QString>>* _observed = nullptr;
  SelectedId _kept;
  tk::ListenerHandle _handle;
  bool _selected = false;
  tavik::ViewGuard _guard{this};
};

}  // namespace

bool TrackerSelection::updateShouldNotify(const tk::InheritedWidget& old) const {
  return static_cast<const TrackerSelection&>(old).selectedId != selectedId;
}

const TrackerSelection* TrackerSelection::maybeOf(const tk::BuildContext& context) {
  return context.getInheritedWidgetOfExactType<TrackerSelection>();
}

std::unique_ptr<tk::StateBase> TrackerSelected::createState() const { return std::make_unique<_TrackerSelectedState>(); }

}  // namespace ov
