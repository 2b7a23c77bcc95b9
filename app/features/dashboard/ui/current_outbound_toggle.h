#pragma once

// The outbound card's start toggle: a circle while the proxy is stopped that morphs into a
// turned nine-sided cookie while it runs, with a play glyph turning into pause (the network-off
// glyph while suspended), a coloured shadow, a hover and focus highlight, and an elastic press.

#include <QPainterPath>

#include <memory>
#include <optional>

#include "toolkit/animation/animation.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/painting/decoration.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/component.h"

namespace ov {

// The shape's outline at a progress from the circle (0) to the cookie (1), in the unit square.
QPainterPath _morphPath(double progress);
// The cookie's turn per unit of progress: 2π/9 radians.
double _morphTurn();
// The unit square into a w × h box, turned by progress × 2π/9 about the box centre.
QTransform _morphTransform(QSizeF box, double progress);

class _MorphPainter final : public tk::CustomPainter {
 public:
  _MorphPainter(double progress, std::optional<QColor> fill, QColor shadow, std::optional<tk::BorderSide> focus)
      : progress(progress), fill(fill), shadow(shadow), focus(focus) {}
  double progress;
  std::optional<QColor> fill;
  QColor shadow;
  std::optional<tk::BorderSide> focus;
  void paint(tk::Canvas& canvas, QSizeF size) override;
  bool shouldRepaint(const tk::CustomPainter& old) const override;
};

class _StartToggle final : public tk::StatefulWidget {
 public:
  _StartToggle(double size, bool enabled, bool running, bool suspended, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), size(size), enabled(enabled), running(running), suspended(suspended) {}
  double size;
  bool enabled, running, suspended;
  std::unique_ptr<tk::StateBase> createState() const override;
  // 450 ms; ease-out-back forward, ease-in-cubic in reverse.
  static constexpr std::chrono::milliseconds kMorph{450};
  static constexpr std::chrono::milliseconds kHighlight{150};
};

}  // namespace ov
