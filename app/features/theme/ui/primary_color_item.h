#pragma once

// The theme page's primary colour section: the swatches of the system colour, the palette and
// an add button; each palette swatch edits or deletes its colour through a context menu; a
// reset in the header while anything differs from the defaults; the colour style below. Every
// change is written to the theme settings at once.

#include "app/common/ui/state_scope.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/widgets/component.h"

namespace ov {

class PrimaryColorItem final : public tk::StatefulWidget {
 public:
  explicit PrimaryColorItem(tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
};

class PrimaryColorItemState final : public tk::State<PrimaryColorItem> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override;

 private:
  void _add();
  void _edit(qint64 color);
  void _delete(qint64 color);
  void _reset();
  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
};

}  // namespace ov
