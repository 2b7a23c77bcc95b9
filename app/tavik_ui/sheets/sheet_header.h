#pragma once
#include "toolkit/foundation/listenable.h"
#include "toolkit/rendering/box.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/render_object_widget.h"

#include <QColor>

namespace tavik {

// The top bar of a sheet: a drag handle above `bar` in a bottom sheet (a 10 px gap on a page
// pushed inside the sheet or elsewhere), 10 px below it; in a bottom sheet the whole bar takes
// hits so a drag anywhere on it moves the sheet.
class SheetToolBar final : public tk::StatelessWidget {
 public:
  SheetToolBar(tk::WidgetRef bar, bool inBottomSheet) : bar(std::move(bar)), inBottomSheet(inBottomSheet) {}
  tk::WidgetRef bar;
  bool inBottomSheet;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// A header over scrolling content with a scrim behind it: 90 % `color` from the top down to
// `fadeStart` of the header's height, fading out smoothly to nothing `extension` px below it.
class FloatingHeader final : public tk::StatelessWidget {
 public:
  FloatingHeader(QColor color, double fadeStart, double extension, tk::WidgetRef child)
      : color(color), fadeStart(fadeStart), extension(extension), child(std::move(child)) {}
  QColor color;
  double fadeStart, extension;
  tk::WidgetRef child;
  tk::WidgetRef build(tk::BuildContext& context) const override;
  // The scrim's gradient stops and colours over a total height `h`.
  static std::pair<std::vector<double>, std::vector<QColor>> scrim(QColor color, double fadeStart, double extension, double h);
};

// Keeps its child (a bottom bar) on screen while a snap sheet is pulled below its first stop:
// it moves the child up by the sheet's overhang.
class SheetOverhangLift final : public tk::SingleChildRenderObjectWidget {
 public:
  explicit SheetOverhangLift(tk::WidgetRef child) : tk::SingleChildRenderObjectWidget(std::move(child)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override;
  void updateRenderObject(tk::BuildContext& context, tk::RenderObject& r) const override;
};

class _RenderSheetOverhangLift final : public tk::RenderProxyBox {
 public:
  ~_RenderSheetOverhangLift() override;
  QString debugName() const override { return QStringLiteral("_RenderSheetOverhangLift"); }
  void setOverhang(std::shared_ptr<tk::ValueNotifier<double>> overhang);
  double lift() const { return _lift; }

 protected:
  void performLayout() override;
  void paint(tk::PaintingContext& context, QPointF offset) override;
  bool hitTestChildren(tk::BoxHitTestResult& result, QPointF position) override;
  void applyPaintTransform(const tk::RenderObject& child, QTransform& transform) const override;

 private:
  void _update();
  std::shared_ptr<tk::ValueNotifier<double>> _overhang;
  tk::ListenerId _listener = 0;
  double _lift = 0;
};

}  // namespace tavik
