/*
 * Lets a page be drawn from a snapshot by switching a snapshot controller from two inputs, the
 * cover animation's status and the glass scope's value. `apply` combines the two and runs on each
 * build and on each status change, while `watch` keeps the status listener on the current
 * animation alone.
 */
#include "app/tavik_ui/sheets/still_under_sheet.h"

#include "app/tavik_ui/glass/glass_scope.h"
#include "toolkit/widgets/snapshot_widget.h"

namespace tavik {

namespace {

class StillUnderSheetState final : public tk::State<StillUnderSheet> {
 public:
  void initState() override { watch(widget().cover); }
  void didChangeDependencies() override { _glass = LiquidGlassScope::of(context()); }
  void didUpdateWidget(const tk::Widget& old) override {
    const auto& previous = static_cast<const StillUnderSheet&>(old).cover;
    if (previous != widget().cover) watch(widget().cover);
  }
  void dispose() override {
    watch(nullptr);
  }
  tk::WidgetRef build(tk::BuildContext&) override {
    apply();
    return tk::make<tk::SnapshotWidget>(_controller, widget().child, tk::SnapshotMode::permissive, true);
  }

 private:
  void watch(tk::AnimationRef<double> cover) {
    // The id belongs to the animation held so far, so the listener is removed before `_cover` is
    // replaced. Passing null, as `dispose` does, leaves no listener behind that would call into
    // this state.
    if (_cover && _coverId) _cover->removeStatusListener(_coverId);
    _coverId = 0;
    _cover = std::move(cover);
    if (_cover) _coverId = _cover->addStatusListener([this](tk::AnimationStatus) { apply(); });
  }
  // The controller notifies only when the value changes.
  void apply() {
    const bool moving = _cover && (_cover->status() == tk::AnimationStatus::forward ||
                                   _cover->status() == tk::AnimationStatus::reverse);
    _controller->setAllowSnapshotting(!_glass && moving);
  }
  tk::SnapshotControllerRef _controller = std::make_shared<tk::SnapshotController>(false);
  tk::AnimationRef<double> _cover;
  tk::ListenerId _coverId = 0;
  bool _glass = false;
};

}  // namespace

std::unique_ptr<tk::StateBase> StillUnderSheet::createState() const { return std::make_unique<StillUnderSheetState>(); }

}  // namespace tavik
