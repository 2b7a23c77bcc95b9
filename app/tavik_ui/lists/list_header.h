#pragma once
#include "toolkit/rendering/box.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/render_object_widget.h"

#include <QString>
#include <optional>

namespace tavik {

// The title of a list section (header style, up to two lines), an optional caption under it
// and an optional trailing part. With a trailing part a one-line title is centred on the
// 36-high section controls while its top stays where it would be without them.
class ListHeader final : public tk::StatelessWidget {
 public:
  explicit ListHeader(QString title, tk::KeyRef key = nullptr) : tk::StatelessWidget(std::move(key)), title(std::move(title)) {}
  QString title;
  std::optional<QString> subtitle;
  tk::WidgetRef trailing;
  // The header is the first thing on the page: no top padding.
  bool atTop = false;
  tk::WidgetRef build(tk::BuildContext& context) const override;

  // The height of the section-size controls the header lines its title up with.
  static constexpr double kSectionExtent = 36;
};

// A caption under a group. Unless it ends the page's last section its lower 18.67 (times the
// capped adaptive scale) hangs over what follows.
class ListFooter final : public tk::StatelessWidget {
 public:
  explicit ListFooter(QString text, bool last = false, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), text(std::move(text)), last(last) {}
  QString text;
  bool last;
  tk::WidgetRef build(tk::BuildContext& context) const override;
  static constexpr double kHang = 18.67;
};

// Vertical space before a group without a header: the list header padding's top.
class ListSectionGap final : public tk::StatelessWidget {
 public:
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// A box shorter than its child by `hang`: the child's last `hang` pixels lie below the box,
// over what follows, and still take hits.
class RenderHangingBottom final : public tk::RenderProxyBox {
 public:
  void setHang(double v);
  double hang() const { return _hang; }
  bool hitTest(tk::BoxHitTestResult& result, QPointF position) override;
  QString debugName() const override { return QStringLiteral("RenderHangingBottom"); }

 protected:
  void performLayout() override;
  QSizeF computeDryLayout(const tk::BoxConstraints& c) override;
  double computeIntrinsic(Intrinsic kind, double extent) override;

 private:
  double _hang = 0;
};

class HangingBottom final : public tk::SingleChildRenderObjectWidget {
 public:
  HangingBottom(double hang, tk::WidgetRef child) : tk::SingleChildRenderObjectWidget(std::move(child)), hang(hang) {}
  double hang;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override {
    return tk::createConfigured<RenderHangingBottom>(*this, context);
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& ro) const override {
    static_cast<RenderHangingBottom&>(ro).setHang(hang);
  }
};

}  // namespace tavik
