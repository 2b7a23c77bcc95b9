#pragma once
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/rendering/box.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/render_object_widget.h"

#include <QImage>
#include <optional>

namespace tavik {

// When the theme above changes, fades a snapshot of the last frame painted with the old theme
// out over the new one. Holds one image only while it fades.
class ThemeCrossFade final : public tk::StatefulWidget {
 public:
  ThemeCrossFade(tk::Duration duration, tk::WidgetRef child, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), duration(duration), child(std::move(child)) {}
  tk::Duration duration;
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _ThemeCrossFadeState final : public tk::State<ThemeCrossFade> {
 public:
  void initState() override;
  void didChangeDependencies() override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  bool hasSnapshot() const { return _snapshot.has_value(); }

 private:
  void _capture();
  void _drop();

  std::shared_ptr<tk::AnimationController> _controller;
  std::shared_ptr<tk::GlobalKey> _key = std::make_shared<tk::GlobalKey>();
  ThemeDataRef _theme;
  std::optional<QImage> _snapshot;
  std::optional<QSizeF> _snapshotSize;
  tk::ListenerId _statusListener = 0;
};

// Paints its child, then the snapshot weighted by a = 1 − progress: new · (1 − a) + old · a.
class _RenderThemeCrossFade final : public tk::RenderProxyBox {
 public:
  ~_RenderThemeCrossFade() override;
  bool isRepaintBoundary() const override { return true; }
  void setSnapshot(const std::optional<QImage>& snapshot);
  void setSnapshotSize(std::optional<QSizeF> size) { _snapshotSize = size; }
  void setProgress(tk::AnimationRef<double> progress);
  void attach(tk::PipelineOwner* owner) override;
  void detach() override;
  void paint(tk::PaintingContext& context, QPointF offset) override;
  // The current layer as an image, or none when not attached, laid out or composited.
  QImage toImage(double pixelRatio) const;

 private:
  void listen();
  void unlisten();
  std::optional<QImage> _snapshot;
  std::optional<QSizeF> _snapshotSize;
  tk::AnimationRef<double> _progress;
  tk::ListenerId _listener = 0;
};

class _ThemeCrossFadeLayer final : public tk::SingleChildRenderObjectWidget {
 public:
  _ThemeCrossFadeLayer(tk::KeyRef key, std::optional<QImage> snapshot, std::optional<QSizeF> snapshotSize,
                       tk::AnimationRef<double> progress, tk::WidgetRef child)
      : tk::SingleChildRenderObjectWidget(std::move(child), std::move(key)), snapshot(std::move(snapshot)),
        snapshotSize(snapshotSize), progress(std::move(progress)) {}
  std::optional<QImage> snapshot;
  std::optional<QSizeF> snapshotSize;
  tk::AnimationRef<double> progress;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override;
  void updateRenderObject(tk::BuildContext& context, tk::RenderObject& r) const override;
};

}  // namespace tavik
