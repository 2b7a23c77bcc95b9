#pragma once
#include "app/tavik_ui/buttons/hover_mark.h"
#include "app/tavik_ui/buttons/tonal_button.h"
#include "toolkit/foundation/listenable.h"

namespace tavik {

// Tonal buttons joined into one pill: one capsule background (or glass pane), one elastic
// press, and with two or more buttons a hover mark that slides between them.
class TonalButtonGroup final : public tk::StatefulWidget {
 public:
  TonalButtonGroup(TonalButtonSize size, std::vector<tk::WidgetRef> children) : size(size), children(std::move(children)) {}
  TonalButtonSize size;
  std::vector<tk::WidgetRef> children;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _TonalButtonGroupState final : public tk::State<TonalButtonGroup> {
 public:
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  // The primary pointer down inside a glass group (it glows while one is).
  tk::ValueNotifier<std::optional<int>> pressedPointer{std::nullopt};
  _HoverMark* mark() const { return _mark.get(); }

 private:
  std::unique_ptr<_HoverMark> _mark;
};

}  // namespace tavik
