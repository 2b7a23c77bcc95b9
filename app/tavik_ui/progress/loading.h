#pragma once
#include "toolkit/animation/animation_controller.h"
#include "toolkit/painting/inline_span.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/component.h"

#include <QColor>
#include <optional>
#include <utility>

namespace tavik {

// A 3-pixel indeterminate bar along the top of a page: grows in over 240 ms when loading starts,
// collapses over 200 ms when it ends, then takes no space.
class LoadingBar final : public tk::StatefulWidget {
 public:
  explicit LoadingBar(bool isLoading, tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)), isLoading(isLoading) {}
  bool isLoading;
  std::unique_ptr<tk::StateBase> createState() const override;
  // The two moving segments at loop value L, as clamped fractions of the width (start, end);
  // a segment whose end is not past its start is not drawn.
  static std::pair<std::pair<double, double>, std::pair<double, double>> segmentsAt(double loop);
};

class _LoadingBarState final : public tk::State<LoadingBar> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& oldWidget) override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  const tk::AnimationControllerRef& presence() const { return _presence; }
  const tk::AnimationControllerRef& loop() const { return _loop; }
  double height() const { return _height->value(); }

 private:
  void handlePresence(tk::AnimationStatus status);
  tk::AnimationControllerRef _presence, _loop;
  tk::AnimationRef<double> _height;
  tk::ListenerId _presenceListener = 0;
};

// A determinate pill-shaped progress bar, as wide as its parent allows and at least
// `minHeight` high. Its accessibility value is the rounded percentage ("130%" for 1.3).
class LinearProgressIndicator final : public tk::StatelessWidget {
 public:
  LinearProgressIndicator(double value, QColor trackColor, double minHeight = 4, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), value(value), trackColor(trackColor), minHeight(minHeight) {}
  double value;
  QColor trackColor;
  double minHeight;
  tk::WidgetRef build(tk::BuildContext& context) const override;
  static QString semanticsValueOf(double value);
  // The horizontal span of a pill of `fraction` (clamped) in a bar of `width`; empty at 0 or less.
  static std::optional<std::pair<double, double>> spanOf(double fraction, double width, tk::TextDirection direction);
};

// 0.75 + 0.25·cos(2π·t): 1 at t = 0, 0.5 at t = 0.5.
double skeletonPulse(double t);

// A pulsing placeholder pill (0.5 to 1 opacity every 1600 ms, in phase across the screen; still
// while animations are off), hidden from accessibility.
class SkeletonPill final : public tk::StatefulWidget {
 public:
  SkeletonPill(double width, double height, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), width(width), height(height) {}
  double width, height;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _SkeletonPillState final : public tk::State<SkeletonPill> {
 public:
  void initState() override;
  void didChangeDependencies() override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  const tk::AnimationControllerRef& controller() const { return _controller; }
  double opacity() const;

 private:
  tk::AnimationControllerRef _controller;
  bool _animate = true;
};

// A placeholder one line of text high (of the ambient style merged with `style`) and `width`
// wide, with a pill as high as the scaled font size (14 when the style has none).
class SkeletonText final : public tk::StatelessWidget {
 public:
  explicit SkeletonText(double width, std::optional<tk::TextStyle> style = std::nullopt, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), width(width), style(std::move(style)) {}
  double width;
  std::optional<tk::TextStyle> style;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace tavik
