#pragma once
#include "toolkit/rendering/box.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/render_object_widget.h"

#include <QString>
#include <optional>

namespace tavik {

// How the leading and trailing parts sit: centred in the row, or at the row's minimum vertical
// padding from the top.
enum class ListRowAlignment { center, top };
QString toString(ListRowAlignment a);

// The kit's generic row: leading part, title, optional subtitle under it, trailing part, with
// the list text and icon styles applied and the shared row layout rules.
class ListRow final : public tk::StatelessWidget {
 public:
  explicit ListRow(tk::WidgetRef title, tk::KeyRef key = nullptr) : tk::StatelessWidget(std::move(key)), title(std::move(title)) {}
  tk::WidgetRef leading, title, subtitle, trailing;
  tk::EdgeInsetsGeometry padding;
  std::optional<double> gap;                 // default 16
  std::optional<double> minVerticalPadding;  // default 15.5, or 10 with a subtitle
  std::optional<double> minHeight;           // default the measured list row height
  ListRowAlignment alignment = ListRowAlignment::center;
  // The subtitle is read as the row's description, not as part of its name (a switch row).
  bool subtitleDescribes = false;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// The row's layout. Children, in order: leading (when present), title, subtitle (when
// present), trailing (when present); paint and hit testing follow that order.
class RenderListRow final : public tk::RenderBoxContainer {
 public:
  static constexpr double kLeadingSlotMin = 24;  // logical pixels
  static constexpr double kTrailingExtentMin = 32;
  static constexpr double kSideMaxHeight = 56;

  void setPadding(const tk::EdgeInsets& v);
  void setTextDirection(tk::TextDirection v);
  void setGap(double v);
  void setMinVerticalPadding(double v);
  void setMinHeight(double v);
  void setAlignment(ListRowAlignment v);
  // Which optional slots hold a child (set by the widget before the children arrive).
  void setSlots(bool leading, bool subtitle, bool trailing);

  const tk::EdgeInsets& padding() const { return _padding; }
  // The row less its padding (empty before the first layout).
  QRectF contentRect() const { return _content; }
  tk::RenderBox* leading() const;
  tk::RenderBox* title() const;
  tk::RenderBox* subtitle() const;
  tk::RenderBox* trailing() const;

  void paint(tk::PaintingContext& context, QPointF offset) override;
  QString debugName() const override { return QStringLiteral("RenderListRow"); }

 protected:
  void performLayout() override;
  QSizeF computeDryLayout(const tk::BoxConstraints& c) override;
  std::optional<double> computeDistanceToActualBaseline() override;
  double computeMinIntrinsicWidth(double h) override { return intrinsicWidth(h, false); }
  double computeMaxIntrinsicWidth(double h) override { return intrinsicWidth(h, true); }
  double computeMinIntrinsicHeight(double w) override;
  double computeMaxIntrinsicHeight(double w) override { return computeMinIntrinsicHeight(w); }
  bool hitTestSelf(QPointF p) override { return _content.contains(p); }
  bool hitTestChildren(tk::BoxHitTestResult& result, QPointF position) override;

 public:
  // The dry baseline of the title under constraints `c` (for baseline layouts without a layout).
  std::optional<double> dryBaseline(const tk::BoxConstraints& c);

 private:
  struct Sizing {
    QSizeF size{0, 0}, leading{0, 0}, title{0, 0}, subtitle{0, 0}, trailing{0, 0};
    double slot = 0, leadingExtent = 0, trailingExtent = 0, innerWidth = 0, height = 0, textTop = 0;
    tk::BoxConstraints text;
  };
  // One routine for layout (`real`: lays the children out) and dry layout.
  Sizing sizing(const tk::BoxConstraints& c, bool real);
  double intrinsicWidth(double height, bool max);
  tk::RenderBox* at(int slot) const;
  tk::EdgeInsets _padding;
  tk::TextDirection _direction = tk::TextDirection::ltr;
  double _gap = 16, _minVerticalPadding = 15.5, _minHeight = 0;
  ListRowAlignment _alignment = ListRowAlignment::center;
  bool _hasLeading = false, _hasSubtitle = false, _hasTrailing = false;
  QRectF _content;
};

}  // namespace tavik
