#pragma once
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/scroll/scrollbar.h"
#include "toolkit/rendering/box.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/render_object_widget.h"

#include <QString>
#include <functional>
#include <optional>

namespace tavik {

// The kit's scrollbar around a long scroll view with a pill beside the thumb while the thumb is
// dragged, telling where the drag has arrived (`labelOf` the scroll fraction, 0 at the start);
// on touch platforms the pill also shows the fine-scrub rate. The pill follows the thumb's
// centre inside the area above the bottom inset, fades in as the drag starts and out half a
// second after it ends. `controller` drives one scroll view.
class FloatingScrollbar final : public tk::StatefulWidget {
 public:
  FloatingScrollbar(tk::ScrollControllerRef controller, std::function<QString(double)> labelOf, tk::WidgetRef child,
                    tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), controller(std::move(controller)), labelOf(std::move(labelOf)),
        child(std::move(child)) {}
  tk::ScrollControllerRef controller;
  std::function<QString(double)> labelOf;
  tk::WidgetRef child;
  bool thumbVisibility = false;
  std::unique_ptr<tk::StateBase> createState() const override;

  static constexpr tk::Duration kFade = std::chrono::milliseconds(150);
  static constexpr tk::Duration kHideDelay = std::chrono::milliseconds(500);
  // The pill's distance from the right edge.
  static constexpr double kDesktopRight = 20, kTouchRight = 40;
  // The vertical centre of the thumb in a bar of height `height` whose track is inset by
  // `insets` (the scrollbar's geometry: minimum thumb length 48, no main-axis margin).
  static double thumbCenter(const tk::ScrollMetrics& m, tk::EdgeInsets insets, double height);
};

class _FloatingScrollbarState final : public tk::State<FloatingScrollbar> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& old) override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  bool shown() const { return _shown; }
  bool scrubbing() const { return _scrubbing; }
  std::optional<double> rate() const { return _rate; }
  void handleScrub(std::optional<double> rate);

 private:
  void listen();
  void unlisten();
  void syncPosition();
  void fadeEnded();
  bool _shown = false, _scrubbing = false;
  std::optional<double> _rate;
  double _pillHeight = 0;
  tk::Timer _hideTimer;
  tk::ScrollController* _listened = nullptr;
  tk::ListenerId _listener = 0;
  ViewGuard _guard{this};
};

// The pill: the text in onSurface and, for a fine scrub, the rate as "0.25×".
class _ScrollbarHintPill final : public tk::StatelessWidget {
 public:
  _ScrollbarHintPill(QString text, std::optional<double> rate, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), text(std::move(text)), rate(rate) {}
  QString text;
  std::optional<double> rate;
  tk::WidgetRef build(tk::BuildContext& context) const override;
  // "0.5×", "0.25×", "0.125×": the rate in its shortest decimal form.
  static QString rateText(double rate);
};

// Reports its child's size after the frame in which it changed.
class _MeasureSize final : public tk::SingleChildRenderObjectWidget {
 public:
  _MeasureSize(std::function<void(QSizeF)> onChange, tk::WidgetRef child)
      : tk::SingleChildRenderObjectWidget(std::move(child)), onChange(std::move(onChange)) {}
  std::function<void(QSizeF)> onChange;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const override;
};

class _MeasureSizeRenderObject final : public tk::RenderProxyBox {
 public:
  std::function<void(QSizeF)> onChange;

 protected:
  void performLayout() override;

 private:
  std::optional<QSizeF> _reported;
  ViewGuard _guard;
};

}  // namespace tavik
