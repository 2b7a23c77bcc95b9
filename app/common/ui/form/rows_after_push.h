#pragma once

// Keeps a page's rows out of the frame in which the page starts to slide in: that frame shows
// an empty box and the rows follow in the next one. Tells the route's arrival hold whether the
// rows are shown.

#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/widgets/component.h"

#include <memory>

namespace ov {

class _RowsAfterPush final : public tk::StatefulWidget {
 public:
  explicit _RowsAfterPush(tk::WidgetRef child, tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)), child(std::move(child)) {}
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _RowsAfterPushState final : public tk::State<_RowsAfterPush> {
 public:
  void didChangeDependencies() override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  bool shown() const { return _shown; }
  // Whether the rows waited for the frame after the slide-in started.
  bool heldBack() const { return _heldBack; }

 private:
  bool _looked = false;
  bool _shown = true;
  bool _heldBack = false;
  tavik::ViewGuard _guard{this};
};

}  // namespace ov
