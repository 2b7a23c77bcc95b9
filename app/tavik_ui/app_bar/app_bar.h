#pragma once
#include "app/tavik_ui/icons/icon_button_data.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/painting/inline_span.h"
#include "toolkit/rendering/shifted_box.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/render_object_widget.h"

#include <QColor>
#include <functional>
#include <optional>
#include <vector>

namespace tavik {

// The bar at the top of a scaffold: on a page it floats over the content on a scrim that fades
// out below it; in a bottom or form sheet it is a plain compact bar. A loading strip shows just
// under its bottom edge.
class ScaffoldBar final : public tk::StatelessWidget {
 public:
  explicit ScaffoldBar(std::function<tk::WidgetRef(tk::BuildContext&)> builder, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), builder(std::move(builder)) {}
  bool inCompactSheet = false;
  std::shared_ptr<tk::Listenable> listenable;  // rebuilds the content
  std::function<tk::WidgetRef(tk::BuildContext&)> builder;
  std::shared_ptr<tk::ValueNotifier<bool>> loading;
  std::optional<QColor> backgroundColor;  // the scrim; none: the page surface colour

  double preferredHeight() const { return inCompactSheet ? kCompactHeight : kFloatingHeight; }
  tk::WidgetRef build(tk::BuildContext& context) const override;

  static constexpr double kFloatingHeight = 72;
  static constexpr double kCompactHeight = 48;
  static constexpr double kScrimBelow = 16;
};

// Bars are compact when forced (the mobile layout) or inside a sheet that is not a page.
bool isCompactBar(tk::BuildContext& context, bool forced);
// 20 in a full bar; in a compact one the list inset in mobile layout, else 16.
double appBarActionInset(tk::BuildContext& context, bool compact);
// A bar button (44) with the action inset on both sides.
double appBarLeadingWidth(tk::BuildContext& context, bool compact);

// The toolbar row of a bar: leading button, title, trailing actions.
class AppBar final : public tk::StatelessWidget {
 public:
  AppBar(tk::KeyRef key = nullptr) : tk::StatelessWidget(std::move(key)) {}  // NOLINT
  tk::WidgetRef leading;
  tk::WidgetRef title;
  // Already separated and ended (ActionEdgeGap) by the caller.
  std::vector<tk::WidgetRef> actions;
  bool centerTitle = false;
  std::optional<double> titleSpacing;   // none: 16
  std::optional<double> toolbarHeight;  // none: 72
  std::optional<tk::TextStyle> titleTextStyle;
  tk::Clip clipBehavior = tk::Clip::none;
  tk::WidgetRef build(tk::BuildContext& context) const override;

  // Titles grow with the text scale only up to this factor.
  static constexpr double kMaxTitleScale = 1.34;
};

// The space between the last action and the bar's edge.
enum class AppBarActionEdge { container };

// One action of a bar: the kit's icon button with the data's tooltip and selected state
// (onPrimary on primary when selected, the fill left out on glass), disabled with a bar-sized
// activity indicator while loading; with menu items it opens a popup menu of the items the
// callback returns, over the button's end.
class AppBarActionButton final : public tk::StatelessWidget {
 public:
  explicit AppBarActionButton(IconButtonData data, tk::WidgetRef icon = nullptr, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), data(std::move(data)), icon(std::move(icon)) {}
  IconButtonData data;
  tk::WidgetRef icon;  // replaces the glyph when given
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

class ActionEdgeGap final : public tk::StatelessWidget {
 public:
  explicit ActionEdgeGap(AppBarActionEdge edge = AppBarActionEdge::container) : edge(edge) {}
  AppBarActionEdge edge;
  tk::WidgetRef build(tk::BuildContext& context) const override;
  static double spaceOf(tk::BuildContext& context, AppBarActionEdge edge, bool isMobile);
};

// Centres its child, laid out with an unbounded height, so a title taller than the bar overflows
// evenly instead of being squeezed.
class _RenderAppBarTitleBox final : public tk::RenderShiftedBox {
 public:
  QString debugName() const override { return QStringLiteral("_RenderAppBarTitleBox"); }

 protected:
  void performLayout() override;
  QSizeF computeDryLayout(const tk::BoxConstraints& c) override;
};

class _AppBarTitleBox final : public tk::SingleChildRenderObjectWidget {
 public:
  explicit _AppBarTitleBox(tk::WidgetRef child) : tk::SingleChildRenderObjectWidget(std::move(child)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<_RenderAppBarTitleBox>();
  }
};

}  // namespace tavik
