#pragma once
// What a popup looks like while it opens and closes, and one card of a popup menu. Both only
// paint: their layout is their child's, so the popup is laid out once while the motion runs.
#include "app/tavik_ui/glass/glass_pane.h"
#include "app/tavik_ui/glass/glass_rim.h"
#include "app/tavik_ui/glass/glass_style.h"
#include "toolkit/animation/animation.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/painting/decoration.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/framework.h"

#include <QImage>
#include <optional>

namespace tavik {

// Gives, in a box's coordinates, the rectangle of the popup's topmost card while a submenu is
// open (none at the root level). Filled in by the menu.
struct PopupSurface {
  std::function<std::optional<QRectF>(const tk::RenderBox& box)> topCardIn;
};

// The glass of a popup, present only while glass is on.
struct PopupGlassSet {
  bool standardQuality = false;
  LiquidGlassStyle regular, menu;
  LiquidGlassRim rim;
  bool operator==(const PopupGlassSet&) const = default;
};

// The rim of glass menus and popups in a scheme.
LiquidGlassRim popupRimOf(const ColorScheme& scheme);

// The morph's motion as functions of elapsed seconds. Time is always derived from the route's
// animation value, never from a clock of the morph's own.
namespace popup_morph {
constexpr double kOpenSeconds = 0.45, kDismissSeconds = 0.5;
constexpr double kBridge = 28;
// The opening spring (mass 1, stiffness 400, damping 30.16) from 0 to 1.
double openAt(double seconds);
// The corner spring (mass 1, stiffness 324, damping 27) from 1 to 0.
double cornersAt(double seconds);
// The droplet spring from 0 to 1.
double dropletAt(double seconds);
// A bump rising to exactly 1 at `peak` and dying away; 0 at or before 0.
double pulse(double seconds, double peak, double k);

// The anchor as the drop starts from: a bare source's drop is 24 wider and 12 taller.
QRectF dropAnchorOf(const QRectF& anchor, bool bare);
// How much longer than wide, or wider than long, a rectangle is.
QSizeF beyondRound(const QRectF& r);
// r's centre, r's size times the ratio of the anchor's to the drop anchor's.
QRectF glyphIn(const QRectF& r, const QRectF& anchor, const QRectF& dropAnchor);

// The shapes of an opening at `seconds` into target `target` out of the drop anchor.
struct Opening {
  std::optional<QRectF> drop;  // only with a snapshot
  QRectF body;
  double a = 0;  // the opening spring's position (may overshoot 1)
  double radius = 0;
};
Opening opening(const QRectF& dropAnchor, const QRectF& target, double seconds, bool snapshot);

// The shapes of the fold back into the anchor at `seconds` into the return, starting from the
// card `from` (and, when the closing began before the opening ended, the opening's time then).
struct Return {
  QRectF body, drop;
  double radius = 0;
  double bridge = 0;   // goo bridge between body and drop
  double merge = 0;    // I: 0 until 0.3 s, 1 from 0.45 s
  double droplet = 0;  // g' (forced to rest over the last 0.1 s)
  double content = 0;  // N': the content's opacity
  double glass = 0;    // Q: how much the body is still a menu
  double sourceOpacity = 0;
  QRectF from;         // C: the start body
  double fromOpacity = 1;  // N before the fade
};
Return returning(const QRectF& dropAnchor, const QRectF& from, std::optional<double> frameSeconds, double seconds);
}  // namespace popup_morph

// Draws a popup between its layout and the popup view: a platter that grows out of the anchor
// into the popup's box while it opens, and the fold back into the anchor (or, without a
// snapshot, a shrink and fade toward it) while it closes.
class RenderPopupMorph final : public tk::RenderProxyBox {
 public:
  RenderPopupMorph();
  ~RenderPopupMorph() override;
  void setAnchor(const QRectF& r);
  void setAnimation(tk::AnimationRef<double> a);
  void setPlatter(std::shared_ptr<tk::ValueNotifier<bool>> p);
  void setSurface(std::shared_ptr<PopupSurface> s) { _surface = std::move(s); }
  void setSourceColor(const QColor& c);
  void setSourceImage(std::shared_ptr<tk::ValueNotifier<QImage>> i);
  void setBareSource(bool b) { _bare = b; }
  void setSurfaceColor(const QColor& c);
  void setShadows(const std::vector<tk::BoxShadow>& s);
  void setGlass(std::optional<PopupGlassSet> g);

  // The anchor in this box's coordinates, and the drop's start.
  QRectF localAnchor() const;
  QRectF dropAnchor() const { return popup_morph::dropAnchorOf(localAnchor(), _bare); }
  // (platter, elapsed seconds) while opening; none once fully open.
  std::optional<std::pair<bool, double>> frame() const;
  // The record taken when the closing began.
  double closingFrom() const { return _closingValue; }
  std::optional<QRectF> closingCard() const { return _closingCard; }
  const LiquidGlassPane& pane() const { return _pane; }

  void attach(tk::PipelineOwner* owner) override;
  void detach() override;
  // Its transforms and clips hold the layers of the fades, blurs and glass inside them.
  bool alwaysNeedsCompositing() const override { return true; }
  void paint(tk::PaintingContext& context, QPointF offset) override;
  QString debugName() const override { return QStringLiteral("RenderPopupMorph"); }

 private:
  void listen();
  void unlisten();
  void statusChanged(tk::AnimationStatus s);
  void paintFrame(tk::PaintingContext& context, QPointF offset, const std::optional<std::pair<bool, double>>& frame);
  void paintReturn(tk::PaintingContext& context, QPointF offset, double seconds);
  void paintContent(tk::PaintingContext& context, QPointF offset, const QTransform& transform, double opacity, double blur);
  void paintSource(tk::Canvas& canvas, const QRectF& rect, double opacity, double blur) const;
  void paintGlass(tk::PaintingContext& context, QPointF offset, double fade, const tk::PaintingContextCallback& painter);
  QImage image() const { return _image ? _image->value() : QImage(); }

  QRectF _anchor;
  tk::AnimationRef<double> _animation;
  std::shared_ptr<tk::ValueNotifier<bool>> _platter;
  std::shared_ptr<PopupSurface> _surface;
  QColor _sourceColor = Qt::transparent, _surfaceColor = Qt::white;
  std::shared_ptr<tk::ValueNotifier<QImage>> _image;
  bool _bare = false;
  std::vector<tk::BoxShadow> _shadows;
  std::optional<PopupGlassSet> _glass;
  LiquidGlassPane _pane;
  bool _listening = false;
  tk::ListenerId _tick = 0, _status = 0, _platterId = 0, _imageId = 0;
  double _closingValue = 1;
  std::optional<std::pair<bool, double>> _closingFrame;
  std::optional<QRectF> _closingCard;
  std::shared_ptr<class GlassFadeLayer> _fadeLayer, _glassFade;
};

class PopupMorph final : public tk::SingleChildRenderObjectWidget {
 public:
  PopupMorph(QRectF anchor, tk::AnimationRef<double> animation, tk::WidgetRef child)
      : tk::SingleChildRenderObjectWidget(std::move(child)), anchor(anchor), animation(std::move(animation)) {}
  QRectF anchor;
  tk::AnimationRef<double> animation;
  std::shared_ptr<tk::ValueNotifier<bool>> platter;
  std::shared_ptr<PopupSurface> surface;
  QColor sourceColor = Qt::transparent;
  std::shared_ptr<tk::ValueNotifier<QImage>> sourceImage;
  bool bareSource = false;
  QColor surfaceColor = Qt::white;
  std::vector<tk::BoxShadow> shadows;
  std::optional<PopupGlassSet> glass;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override;
  void updateRenderObject(tk::BuildContext& context, tk::RenderObject& r) const override;
};

// One card of a popup menu: its shadows and fill or glass, its rim, the clipped content, the
// veil of a covered card, and a submenu card's growth out of the row that opened it.
class RenderPopupMenuCard final : public tk::RenderProxyBox {
 public:
  RenderPopupMenuCard();
  ~RenderPopupMenuCard() override;
  void setProgress(double p);
  // (row height, row top) in the card's coordinates, for a submenu's top card.
  void setOrigin(std::optional<std::pair<double, double>> o);
  void setShadows(const std::vector<tk::BoxShadow>& s);
  void setFill(const QColor& c);
  void setDim(const QColor& c);
  void setGlass(std::optional<LiquidGlassStyle> g);
  void setRim(std::optional<LiquidGlassRim> r);
  void setBare(bool b);

  // The card's visible rectangle and corner radius now.
  QRectF visibleRect() const;
  double radius() const;
  const LiquidGlassPane& pane() const { return _pane; }

  bool alwaysNeedsCompositing() const override { return _glass.has_value(); }
  bool hitTest(tk::BoxHitTestResult& result, QPointF position) override;
  void paint(tk::PaintingContext& context, QPointF offset) override;
  QString debugName() const override { return QStringLiteral("RenderPopupMenuCard"); }

 private:
  double _progress = 1;
  std::optional<std::pair<double, double>> _origin;
  std::vector<tk::BoxShadow> _shadows;
  QColor _fill = Qt::white, _dim = Qt::transparent;
  std::optional<LiquidGlassStyle> _glass;
  std::optional<LiquidGlassRim> _rim;
  bool _bare = false;
  LiquidGlassPane _pane;
  tk::ContainerLayerRef _clip;
};

class PopupMenuCard final : public tk::SingleChildRenderObjectWidget {
 public:
  explicit PopupMenuCard(tk::WidgetRef child, tk::KeyRef key = nullptr)
      : tk::SingleChildRenderObjectWidget(std::move(child), std::move(key)) {}
  double progress = 1;
  std::optional<std::pair<double, double>> origin;
  std::vector<tk::BoxShadow> shadows;
  QColor fill = Qt::white;
  QColor dim = Qt::transparent;
  std::optional<LiquidGlassStyle> glass;
  std::optional<LiquidGlassRim> rim;
  bool bare = false;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override;
  void updateRenderObject(tk::BuildContext& context, tk::RenderObject& r) const override;
};

}  // namespace tavik
