#pragma once
#include "toolkit/painting/canvas.h"
#include "toolkit/foundation/small_object_pool.h"
#include "toolkit/painting/picture.h"

#include <memory>
#include <optional>
#include <vector>

namespace tk {

class ContainerLayer;

// Where a backdrop filter reads and writes, in device pixels: it replaces `target` by a filtered
// copy of what lies beneath within `sample` (the target grown by the blur's reach).
struct BackdropArea {
  QRectF target, sample;
};

// A node of the retained layer tree that the rendering layer paints into and the compositor
// draws. Layers are kept across frames; a repaint replaces only the pictures of what changed.
class Layer : public std::enable_shared_from_this<Layer> {
 public:
  Layer() : _version(nextVersion()) {}
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;
  virtual ~Layer() = default;

  ContainerLayer* parent() const { return _parent; }
  // Detaches from the parent.
  void remove();
  virtual void composite(Canvas& canvas) const = 0;
  // Where this layer can draw, in its parent's coordinates (conservative).
  virtual QRectF paintBounds() const = 0;
  // Maps this layer's coordinates (those of its content) to its parent's.
  virtual QTransform transformToParent() const { return {}; }
  QTransform transformToRoot() const;
  // Cached bounds along the ancestors are stale (and so is what they draw).
  void markNeedsBoundsUpdate();
  // What this layer draws changed, its bounds did not.
  void markNeedsRecomposite();
  // Changes whenever anything this layer's subtree draws may have changed. Values are unique
  // across layers, so (layer, version) names one rendering even after an address is reused.
  uint64_t version() const { return _version; }
  // Whether this subtree's drawing depends on where it is drawn (it reads the backdrop or
  // records its placement), so it cannot be rendered once and redrawn elsewhere.
  virtual bool dependsOnPlacement() const { return false; }
  // Adds the areas of the backdrop filters in this subtree, given the transform from this
  // layer's parent to device pixels and the device clip there (conservative: clips by bounds).
  virtual void collectBackdropAreas(const QTransform& parentToDevice, const QRectF& deviceClip,
                                    std::vector<BackdropArea>& out) const {
    (void)parentToDevice, (void)deviceClip, (void)out;
  }

 protected:
  friend class ContainerLayer;
  virtual void invalidateBounds() {}
  ContainerLayer* _parent = nullptr;
  size_t _slot = 0;  // index in the parent's children

 private:
  static uint64_t nextVersion() {
    static uint64_t last = 0;  // layers live on the UI thread
    return ++last;
  }
  uint64_t _version;
};

using LayerRef = std::shared_ptr<Layer>;

class PictureLayer final : public Layer {
 public:
  explicit PictureLayer(PictureRef picture = nullptr) : _picture(std::move(picture)) {}
  const PictureRef& picture() const { return _picture; }
  void setPicture(PictureRef p);
  void composite(Canvas& canvas) const override;
  QRectF paintBounds() const override { return _picture ? _picture->bounds() : QRectF(); }

 private:
  PictureRef _picture;
};

class ContainerLayer : public Layer {
 public:
  using Children = std::vector<LayerRef, PoolAllocator<LayerRef>>;
  // Children that outlive it (a repaint boundary's layer, kept across frames) forget it.
  ~ContainerLayer() override;
  void append(LayerRef child);
  void removeAllChildren();
  const Children& children() const;
  bool hasChildren() const { return _children.size() > _holes; }
  void composite(Canvas& canvas) const override;
  QRectF paintBounds() const override;
  // The union of the children's bounds in this layer's own coordinates.
  QRectF childrenBounds() const;
  void collectBackdropAreas(const QTransform& parentToDevice, const QRectF& deviceClip,
                            std::vector<BackdropArea>& out) const override;
  bool dependsOnPlacement() const override;
  // Maps the children's bounds to the parent's coordinates (clip, transform, and the reach of a
  // filter that draws beyond its children).
  virtual QRectF boundsInParent(const QRectF& childBounds) const { return transformToParent().mapRect(childBounds); }

 protected:
  // The clip this layer applies to its children, in its own coordinates; none by default.
  virtual std::optional<QRectF> clipBounds() const { return std::nullopt; }
  void compositeChildren(Canvas& canvas) const;
  void invalidateBounds() override { _cache.reset(); }

 private:
  friend class Layer;
  void compact() const;
  // Removal leaves a null in its slot (so it costs O(1)); nulls are squeezed out lazily.
  mutable Children _children;
  mutable size_t _holes = 0;
  mutable std::optional<QRectF> _cache;
};

using ContainerLayerRef = std::shared_ptr<ContainerLayer>;

class OffsetLayer : public ContainerLayer {
 public:
  explicit OffsetLayer(QPointF offset = {}) : _offset(offset) {}
  QPointF offset() const { return _offset; }
  void setOffset(QPointF o);
  void composite(Canvas& canvas) const override;
  QTransform transformToParent() const override { return QTransform::fromTranslate(_offset.x(), _offset.y()); }
  // Renders the children (in this layer's coordinates) inside `bounds` to an image at
  // `pixelRatio` device pixels per logical pixel.
  QImage toImage(const QRectF& bounds, double pixelRatio = 1.0) const;

 private:
  QPointF _offset;
};

// Under a rotation, shear or perspective, drawing the children through the transform costs a
// transformed fill per drawing every frame. Their rendering is instead kept as an image at the
// device scale beneath this layer (a snapshot, redone only when the children's content or that
// scale changes), and each frame draws that one image through the transform. Children that
// depend on their placement (backdrops, leaders, followers) are drawn directly.
class TransformLayer final : public OffsetLayer {
 public:
  explicit TransformLayer(QTransform t = {}) : _transform(t) {}
  const QTransform& transform() const { return _transform; }
  void setTransform(const QTransform& t);
  void composite(Canvas& canvas) const override;
  QTransform transformToParent() const override;
  // Times the children were rendered into a snapshot (for tests and benchmarks).
  int snapshotRenders() const { return _snapshotRenders; }

 private:
  struct Snapshot {
    QImage image;
    QRectF bounds;  // in the children's coordinates
    double scale = 0;
    std::vector<std::pair<const Layer*, uint64_t>> content;
    bool placementFree = false;
  };
  // Draws the snapshot (made or refreshed as needed); false when the children must be drawn
  // directly. `outer` maps this layer's parent to device pixels.
  bool drawSnapshot(Canvas& canvas, const QTransform& outer) const;
  QTransform _transform;
  mutable std::unique_ptr<Snapshot> _snapshot;
  mutable int _snapshotRenders = 0;
};

class OpacityLayer final : public OffsetLayer {
 public:
  int alpha() const { return _alpha; }
  void setAlpha(int a);
  void composite(Canvas& canvas) const override;
  QRectF paintBounds() const override { return _alpha == 0 ? QRectF() : OffsetLayer::paintBounds(); }

 private:
  int _alpha = 255;
};

class ClipRectLayer final : public ContainerLayer {
 public:
  void setClipRect(const QRectF& r, Clip behavior = Clip::hardEdge);
  const QRectF& clipRect() const { return _rect; }
  void composite(Canvas& canvas) const override;

 protected:
  std::optional<QRectF> clipBounds() const override {
    return _behavior == Clip::none ? std::nullopt : std::optional<QRectF>(_rect);
  }
  QRectF boundsInParent(const QRectF& b) const override { return b.intersected(_rect); }

 private:
  QRectF _rect;
  Clip _behavior = Clip::hardEdge;
};

class ClipRRectLayer final : public ContainerLayer {
 public:
  void setClipRRect(const RRect& r, Clip behavior = Clip::antiAlias);
  const RRect& clipRRect() const { return _rrect; }
  void composite(Canvas& canvas) const override;

 protected:
  std::optional<QRectF> clipBounds() const override {
    return _behavior == Clip::none ? std::nullopt : std::optional<QRectF>(_rrect.rect);
  }
  QRectF boundsInParent(const QRectF& b) const override { return b.intersected(_rrect.rect); }

 private:
  RRect _rrect;
  Clip _behavior = Clip::antiAlias;
};

// Clips to a path; also the rounded superellipse clip (setClipRSuperellipse).
class ClipPathLayer final : public ContainerLayer {
 public:
  void setClipPath(const QPainterPath& p, Clip behavior = Clip::antiAlias);
  void setClipRSuperellipse(const RRect& shape, Clip behavior = Clip::antiAlias);
  const QPainterPath& clipPath() const { return _path; }
  void composite(Canvas& canvas) const override;

 protected:
  std::optional<QRectF> clipBounds() const override {
    return _behavior == Clip::none ? std::nullopt : std::optional<QRectF>(_path.boundingRect());
  }
  QRectF boundsInParent(const QRectF& b) const override { return b.intersected(_path.boundingRect()); }

 private:
  QPainterPath _path;
  Clip _behavior = Clip::antiAlias;
};

class ColorFilterLayer final : public ContainerLayer {
 public:
  void setColorFilter(const ColorMatrix& m);
  void composite(Canvas& canvas) const override;

 private:
  ColorMatrix _matrix;
};

// Blurs (and optionally colour-filters) its children's rendering.
class ImageFilterLayer final : public OffsetLayer {
 public:
  void setFilter(double blurSigma, std::optional<ColorMatrix> matrix = std::nullopt);
  void composite(Canvas& canvas) const override;

 protected:
  QRectF boundsInParent(const QRectF& b) const override;

 private:
  double _sigma = 0;
  std::optional<ColorMatrix> _matrix;
};

// Composites a shader over the children's rendering with a blend mode (srcIn, dstIn, ...):
// gradient fades and masks.
class ShaderMaskLayer final : public ContainerLayer {
 public:
  void setMask(ShaderRef shader, const QRectF& maskRect, BlendMode mode);
  void composite(Canvas& canvas) const override;

 private:
  ShaderRef _shader;
  QRectF _maskRect;
  BlendMode _mode = BlendMode::modulate;
};

// Filters what was painted beneath it (within the current clip) before painting its children.
class BackdropFilterLayer final : public ContainerLayer {
 public:
  BackdropFilterLayer() { ++_alive; }
  ~BackdropFilterLayer() override { --_alive; }
  void setFilter(double blurSigma, std::optional<ColorMatrix> matrix = std::nullopt);
  void composite(Canvas& canvas) const override;
  void collectBackdropAreas(const QTransform& parentToDevice, const QRectF& deviceClip,
                            std::vector<BackdropArea>& out) const override;
  // Backdrop filter layers alive on any tree: with none, a frame need not look for them.
  static int aliveCount() { return _alive; }
  bool dependsOnPlacement() const override { return true; }

 private:
  Paint _filter;
  static inline int _alive = 0;  // layers live on the UI thread
};

// Connects a follower to a leader painted elsewhere in the tree (popups anchored to a target).
class LayerLink final {
 public:
  bool hasLeader() const { return _leaderSeen; }
  QTransform leaderTransform() const { return _leaderTransform; }
  QSizeF leaderSize;

 private:
  friend class LeaderLayer;
  friend class FollowerLayer;
  QTransform _leaderTransform;
  bool _leaderSeen = false;
};

class LeaderLayer final : public ContainerLayer {
 public:
  explicit LeaderLayer(std::shared_ptr<LayerLink> link, QPointF offset = {})
      : _link(std::move(link)), _offset(offset) {}
  void setOffset(QPointF o);
  void composite(Canvas& canvas) const override;
  QTransform transformToParent() const override { return QTransform::fromTranslate(_offset.x(), _offset.y()); }
  bool dependsOnPlacement() const override { return true; }
  ~LeaderLayer() override;

 private:
  std::shared_ptr<LayerLink> _link;
  QPointF _offset;
};

class FollowerLayer final : public ContainerLayer {
 public:
  FollowerLayer(std::shared_ptr<LayerLink> link, QPointF linkedOffset = {}, QPointF unlinkedOffset = {},
                bool showWhenUnlinked = true)
      : _link(std::move(link)), _linked(linkedOffset), _unlinked(unlinkedOffset), _showUnlinked(showWhenUnlinked) {}
  void composite(Canvas& canvas) const override;
  // A follower can be anywhere; its bounds are not known before compositing.
  QRectF paintBounds() const override { return QRectF(-1e7, -1e7, 2e7, 2e7); }
  bool dependsOnPlacement() const override { return true; }
  // Nor are its backdrops': each may cover the whole clip.
  void collectBackdropAreas(const QTransform& parentToDevice, const QRectF& deviceClip,
                            std::vector<BackdropArea>& out) const override;

 private:
  std::shared_ptr<LayerLink> _link;
  QPointF _linked, _unlinked;
  bool _showUnlinked;
};

// Draws a layer tree. The damage rectangle (device pixels) limits what is redrawn; pictures
// outside it are skipped.
struct Compositor {
  static void composite(const Layer& root, QPainter& painter, const QRectF& deviceDamage);
  // The damage grown so that every backdrop filter it touches is redrawn whole, from content
  // freshly painted this frame: a backdrop whose sample area meets the damage is re-filtered,
  // and reads nothing left from an earlier frame (which holds already filtered pixels).
  static QRect damageWithBackdrops(const Layer& root, const QRect& damage, const QRect& frame);
  static QImage toImage(const Layer& root, QSize devicePixels);
};

}  // namespace tk
