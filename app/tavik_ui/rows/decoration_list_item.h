#pragma once
#include "toolkit/rendering/box.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/render_object_widget.h"
#include "toolkit/widgets/widget_state.h"

#include <functional>
#include <optional>

namespace tavik {

// The row screens put in grouped lists: a ListRow on a pressable card whose corners follow the
// row's place in its group, with a separator under it unless it ends the group. As the lifted
// copy of a reorderable row it has no tap and no separator, and rounds its corners as it lifts.
class DecorationListItem final : public tk::StatefulWidget {
 public:
  explicit DecorationListItem(tk::WidgetRef title, tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)), title(std::move(title)) {}
  tk::WidgetRef title, subtitle, leading, trailing;
  bool selected = false;
  std::optional<double> gap;
  std::optional<tk::EdgeInsetsGeometry> padding;
  std::function<void()> onTap;
  std::optional<double> minVerticalPadding;
  std::optional<double> minHeight;
  // Drawn in the card's error colouring; counts as highlighted for separators.
  bool emphasized = false;
  bool separated = true;
  bool subtitleDescribes = false;  // see ListRow
  std::unique_ptr<tk::StateBase> createState() const override;
};

class DecorationListItemState final : public tk::State<DecorationListItem> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override;
  tk::WidgetStatesController& states() { return _states; }

 private:
  tk::WidgetStatesController _states;
};

// Gives its child the whole height when the height is bounded (a row in a fixed-extent list
// fills the extent); otherwise passes the constraints on.
class RenderFillsBoundedHeight final : public tk::RenderProxyBox {
 public:
  QString debugName() const override { return QStringLiteral("RenderFillsBoundedHeight"); }

 protected:
  void performLayout() override;
  QSizeF computeDryLayout(const tk::BoxConstraints& c) override;

 private:
  static tk::BoxConstraints childConstraints(const tk::BoxConstraints& c);
};

class FillsBoundedHeight final : public tk::SingleChildRenderObjectWidget {
 public:
  using tk::SingleChildRenderObjectWidget::SingleChildRenderObjectWidget;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderFillsBoundedHeight>();
  }
};

}  // namespace tavik
