#pragma once
#include "app/tavik_ui/app_bar/app_bar.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/rendering/box.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/render_object_widget.h"

#include <QColor>
#include <functional>
#include <optional>

namespace tavik {

// Where a scaffold sits: whether its nearest sheet is a compact one (a bottom or form sheet), and
// whether it is a bottom sheet.
struct ScaffoldSurface {
  bool inCompactSheet = false;
  bool inBottomSheet = false;
  static ScaffoldSurface of(tk::BuildContext& context);
};

// A compact sheet's page: the body, with the sheet's tool bar floating over its top on a scrim of
// `backgroundColor`, and an optional foot at the bottom that the sheet's overhang lifts.
class FloatingHeaderBody final : public tk::StatelessWidget {
 public:
  FloatingHeaderBody(QColor backgroundColor, tk::WidgetRef header, tk::WidgetRef body, tk::WidgetRef foot = nullptr)
      : backgroundColor(backgroundColor), header(std::move(header)), body(std::move(body)), foot(std::move(foot)) {}
  QColor backgroundColor;
  tk::WidgetRef header, body, foot;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// The frame of a page: a bar floating over the body across the top (its background a fading
// scrim of the bar's own), an optional header under the bar, the body reaching under the bar,
// and an optional foot docked at the bottom. Content learns the space the bar and the foot cover
// through FloatingBarScope, TopInsetScope and BottomInsetScope. In a compact sheet the bar is the
// sheet's tool bar over the content, and a sheet that does not fill its detent gets a scaffold
// as tall as its content.
class TavikScaffold final : public tk::StatelessWidget {
 public:
  explicit TavikScaffold(tk::WidgetRef body, tk::KeyRef key = nullptr) : tk::StatelessWidget(std::move(key)), body(std::move(body)) {}

  std::shared_ptr<const ScaffoldBar> bar;
  tk::WidgetRef body;
  // Rebuilds the header and the body column; none never does.
  std::shared_ptr<tk::Listenable> headerListenable;
  // The header under the bar; it may build nothing.
  std::function<tk::WidgetRef(tk::BuildContext&)> headerBuilder;
  tk::WidgetRef foot;
  // Hides the foot; the space it reserves stays.
  bool hideFoot = false;
  double footExtent = 64;
  // A row of actions under a sheet's content (Cancel and the confirmation of a form sheet).
  tk::WidgetRef footActions;
  std::optional<QColor> backgroundColor;
  std::optional<bool> resizeToAvoidBottomInset;  // none = true

  tk::WidgetRef build(tk::BuildContext& context) const override;

 private:
  tk::WidgetRef buildCompactSheet(tk::BuildContext& context, tk::WidgetRef content, bool inBottomSheet, bool shrink) const;
};

// Lays out the bar over the body and moves the bar's height into the body's top padding.
class _ScaffoldFrame final : public tk::StatelessWidget {
 public:
  _ScaffoldFrame(tk::WidgetRef bar, double barExtent, bool resize, std::optional<QColor> backgroundColor, tk::WidgetRef body)
      : bar(std::move(bar)), barExtent(barExtent), resize(resize), backgroundColor(backgroundColor), body(std::move(body)) {}
  tk::WidgetRef bar;
  double barExtent;
  bool resize;
  std::optional<QColor> backgroundColor;
  tk::WidgetRef body;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// Takes the largest size it may and lays its child out without reading the child's size, so a
// re-layout of the body never re-lays the frame.
class _RenderBodyBoundary final : public tk::RenderProxyBox {
 public:
  QString debugName() const override { return QStringLiteral("_RenderBodyBoundary"); }
  bool sizedByParent() const override { return true; }

 protected:
  void performLayout() override;
  QSizeF computeDryLayout(const tk::BoxConstraints& c) override { return c.biggest(); }
};

class _BodyBoundary final : public tk::SingleChildRenderObjectWidget {
 public:
  explicit _BodyBoundary(tk::WidgetRef child) : tk::SingleChildRenderObjectWidget(std::move(child)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<_RenderBodyBoundary>();
  }
};

}  // namespace tavik
