#pragma once
#include "toolkit/rendering/shifted_box.h"
#include "toolkit/widgets/render_object_widget.h"

#include <memory>

namespace tk {

// Decides the size, the child's constraints and the child's place of a one-child layout.
class SingleChildLayoutDelegate {
 public:
  virtual ~SingleChildLayoutDelegate() = default;
  // The layout's own size: the biggest the constraints allow by default.
  virtual QSizeF getSize(const BoxConstraints& constraints) const { return constraints.biggest(); }
  virtual BoxConstraints getConstraintsForChild(const BoxConstraints& constraints) const { return constraints; }
  virtual QPointF getPositionForChild(QSizeF size, QSizeF childSize) const = 0;
  // Whether a new delegate lays out differently from `old` (another delegate of the same type).
  virtual bool shouldRelayout(const SingleChildLayoutDelegate& old) const = 0;
};
using SingleChildLayoutDelegateRef = std::shared_ptr<const SingleChildLayoutDelegate>;

class RenderCustomSingleChildLayoutBox final : public RenderShiftedBox {
 public:
  explicit RenderCustomSingleChildLayoutBox(SingleChildLayoutDelegateRef d = nullptr) : _delegate(std::move(d)) {}
  const SingleChildLayoutDelegateRef& delegate() const { return _delegate; }
  void setDelegate(SingleChildLayoutDelegateRef d);
  QString debugName() const override { return QStringLiteral("RenderCustomSingleChildLayoutBox"); }

 protected:
  void performLayout() override;
  QSizeF computeDryLayout(const BoxConstraints& c) override;

 private:
  SingleChildLayoutDelegateRef _delegate;
};

class CustomSingleChildLayout final : public SingleChildRenderObjectWidget {
 public:
  CustomSingleChildLayout(SingleChildLayoutDelegateRef delegate, WidgetRef child = nullptr, KeyRef key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)), delegate(std::move(delegate)) {}
  SingleChildLayoutDelegateRef delegate;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
};

}  // namespace tk
