#pragma once
// The glass layers: a pane's leaf layer, the host layer that captures the backdrop of every
// pane below it once per frame, and the glass-aware fade and veil layers.
#include "app/tavik_ui/glass/glass_geometry.h"
#include "app/tavik_ui/glass/glass_rim.h"
#include "app/tavik_ui/glass/glass_style.h"
#include "toolkit/compositing/layer.h"
#include "toolkit/host/fragment_program.h"

#include <array>
#include <optional>
#include <set>
#include <vector>

namespace tavik {

// Incremented at every capture and whenever a host gives up its layer: a pane whose
// generation is not the current one was not captured for the frame being composed.
int glassCaptureGeneration();
void advanceGlassCaptureGeneration();

// Where and how finely one pane's backdrop is captured; kept across frames for panes that
// declare a hold area.
struct GlassPlacement {
  double sigma = 0;      // Gaussian sigma left for the atlas band
  double texelBlur = 0;  // the blur in capture texels
  QRectF capture;        // host area captured, on the texel grid
  QSize texelSize;
  double texelScale = 1;  // capture texels per logical pixel of the host
  bool operator==(const GlassPlacement&) const = default;
};

// The 23 values the host hands a pane: main sampling (8), logical pixels per device pixel,
// texel blur, haze sampling (8), haze weight, veil colour (4).
using GlassHostValues = std::array<double, 23>;

// The colour matrix of the backdrop under frost: BT.709 saturation s, then brightness b.
tk::ColorMatrix glassOptics(double saturation, double brightness);

// The flat interior beyond the bezel band, edge line and rim shine; an empty rectangle at the
// origin when there is none.
QRectF liquidGlassInner(const QRectF& rect, double radius, QSizeF size, const LiquidGlassStyle& style, bool hasRim);

class GlassPaneLayer final : public tk::Layer {
 public:
  GlassPaneLayer();
  ~GlassPaneLayer() override;

  // What the pane painted (layer coordinates).
  std::shared_ptr<tk::FragmentProgram> program;
  QRectF rect;
  tk::BorderRadius borderRadius;
  std::optional<QPainterPath> path;
  std::array<double, 64> profile = glassFlatProfile();
  std::array<double, 68> goo = glassNoGoo();
  bool isGoo = false;
  std::optional<std::pair<QRectF, double>> inner;
  LiquidGlassStyle style = LiquidGlassStyle::neutral();
  LiquidGlassGlow glow;
  std::optional<QRectF> hold;
  std::optional<double> holdFrost;
  bool steadyFrost = false;
  std::optional<LiquidGlassRim> rim;
  const void* group = nullptr;

  // Kept by the host between frames.
  std::optional<GlassPlacement> mainPlacement, hazePlacement;
  int generation = -1;

  // Called by the host with the level's atlas.
  void captureFrom(int generation, const QImage& image, const GlassHostValues& values, tk::BlendMode blend,
                   const LiquidGlassStyle& capturedStyle);
  void dropCaptured();
  const tk::PictureRef& heldPicture() const { return _held; }
  // The 285 float inputs of the glass program for the last capture (empty before one).
  const std::vector<double>& programInputs() const { return _inputs; }
  // Indices 29–284 of the program inputs.
  std::vector<double> look(const LiquidGlassStyle& s) const;
  std::array<double, 4> innerValues(const LiquidGlassStyle& s) const;

  QPainterPath outline() const;
  // The frost layers over whatever lies beneath; over a capture the tint keeps its own alpha.
  // The rim's shine adds light to what lies beneath, so it can be left for the caller.
  void drawFrost(tk::Canvas& canvas, bool overCapture, bool withShine = true) const;
  // The captured look without the program: the backdrop through the colour matrix, the haze,
  // the veil colour, then the frost.
  void frostFrom(tk::Canvas& canvas, const QImage& image, const GlassHostValues& values, tk::BlendMode blend,
                 const LiquidGlassStyle& s) const;
  // Times the fallback frost picture was recorded, and drawn into device pixels (for tests).
  int frostRecordings() const { return _frostRecordings; }
  int frostRasters() const { return _frostRasters; }

  void composite(tk::Canvas& canvas) const override;
  QRectF paintBounds() const override;
  bool dependsOnPlacement() const override { return true; }
  void collectBackdropAreas(const QTransform& parentToDevice, const QRectF& deviceClip,
                            std::vector<tk::BackdropArea>& out) const override;

 private:
  struct FrostKey {
    QRectF rect;
    tk::BorderRadius radius;
    std::optional<QPainterPath> path;
    LiquidGlassStyle style;
    std::optional<LiquidGlassRim> rim;
    bool operator==(const FrostKey& o) const;
  };
  struct CaptureKey {
    qint64 image = 0;
    const void* path = nullptr;
    tk::BlendMode blend = tk::BlendMode::srcOver;
    const void* program = nullptr;
    std::vector<double> inputs;
    bool operator==(const CaptureKey&) const = default;
  };
  // Where the fallback frost lands on the device: its look, the device scale, and the offset
  // of the device transform from the whole pixel the frost's image starts at.
  struct PlainKey {
    FrostKey frost;
    double sx = 0, sy = 0, fx = 0, fy = 0;
    bool operator==(const PlainKey& o) const {
      return sx == o.sx && sy == o.sy && fx == o.fx && fy == o.fy && frost == o.frost;
    }
  };
  void rasterisePlainFrost(const QTransform& device, QPoint origin, QSize size) const;
  mutable tk::PictureRef _frost;
  mutable std::optional<FrostKey> _frostKey;
  mutable int _frostRecordings = 0;
  // The fallback frost without the rim's shine in device pixels, once the pane lay twice at one
  // place (whole-pixel moves keep it); until then it is drawn from `_frost`.
  mutable QImage _plain;
  mutable std::optional<PlainKey> _plainKey;
  mutable int _frostRasters = 0;
  // The frost over a capture (tint, edge and inner lines, rim shine, clipped to the outline)
  // in device pixels from `_decorOrigin`, drawn once for its key rather than at every capture.
  mutable QImage _decor;
  mutable QPointF _decorOrigin;
  mutable double _decorScale = 0;
  mutable std::optional<FrostKey> _decorKey;
  tk::PictureRef _held;
  std::optional<CaptureKey> _captureKey;
  std::unique_ptr<tk::FragmentShader> _shader;
  std::vector<double> _inputs;
  // The compositor grows the frame's damage by backdrop areas only while a backdrop filter
  // lives; this unattached one keeps that pass on while the pane exists.
  std::unique_ptr<tk::BackdropFilterLayer> _backdropMark = std::make_unique<tk::BackdropFilterLayer>();
};

// Runs `body` while no glass pane is drawn (pictures of the screen without glass); the count is
// restored also when `body` throws.
template <class F>
auto withoutGlassPanes(F&& body) -> decltype(body());
int glassPanesSuppressed();
void adjustGlassPanesSuppressed(int delta);

class GlassHostLayer final : public tk::OffsetLayer {
 public:
  ~GlassHostLayer() override;
  double devicePixelRatio = 1;
  LiquidGlassQuality quality = LiquidGlassQuality::ultra;
  QRectF bounds;

  struct Band {
    std::vector<double> drawn;  // what was drawn into the band (pictures and layers by identity)
    QRect rect;                 // in texels
    double sigma = 0;
  };
  struct Level {
    std::vector<Band> bands;
    QImage image;
    // The pictures the bands' descriptions name by address, kept so that no other picture
    // can take an address while it is compared.
    std::vector<tk::PictureRef> pictures;
    // The atlas before `image`, drawn into again once no pane holds it (a fresh atlas every
    // frame would fault in every page of it).
    QImage spare;
  };
  const std::vector<Level>& levels() const { return _levels; }
  // Atlases drawn anew (not reused) since the layer was made (for tests and benchmarks).
  int atlasRenders() const { return _atlasRenders; }
  // Bands copied from the previous atlas instead of drawn and blurred again.
  int bandsCopied() const { return _bandsCopied; }
  // The level of each pane of the last capture, in paint order (for tests).
  const std::vector<std::pair<const GlassPaneLayer*, int>>& lastLevels() const { return _lastLevels; }

  void composite(tk::Canvas& canvas) const override;
  // Captures unless another host lies above; then the children may be composited.
  void capture() const;

 private:
  struct Behind;
  bool hasHostAbove() const;
  mutable std::vector<Level> _levels;
  // The panes the last capture found; weak, since a pane may go before the host does.
  mutable std::vector<std::weak_ptr<GlassPaneLayer>> _published;
  mutable int _atlasRenders = 0;
  mutable int _bandsCopied = 0;
  mutable std::vector<std::pair<const GlassPaneLayer*, int>> _lastLevels;
  friend struct GlassCapture;
};

// A fade of its own kind: composited like an opacity layer, but never the offscreen owner of
// the panes beneath it, so they keep seeing the real backdrop.
class GlassFadeLayer final : public tk::OffsetLayer {
 public:
  int alpha() const { return _alpha; }
  void setAlpha(int a);
  void composite(tk::Canvas& canvas) const override;
  QRectF paintBounds() const override { return _alpha == 0 ? QRectF() : OffsetLayer::paintBounds(); }

 private:
  int _alpha = 255;
};

// A flat colour over `rect`; a pane above it that it covers evenly takes the colour as a value
// instead of capturing it.
class GlassVeilLayer final : public tk::ContainerLayer {
 public:
  QColor color() const { return _color; }
  const QRectF& rect() const { return _rect; }
  void set(const QColor& color, const QRectF& rect);
  void composite(tk::Canvas& canvas) const override;
  QRectF paintBounds() const override { return _rect; }

 private:
  QColor _color = Qt::transparent;
  QRectF _rect;
};

template <class F>
auto withoutGlassPanes(F&& body) -> decltype(body()) {
  struct Restore {
    Restore() { adjustGlassPanesSuppressed(1); }
    ~Restore() { adjustGlassPanesSuppressed(-1); }
  } restore;
  return body();
}

}  // namespace tavik
