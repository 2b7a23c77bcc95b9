#pragma once
#include "app/models/glyph.h"
#include "toolkit/animation/animation.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/component.h"

#include <QColor>
#include <memory>

namespace tavik {

// A glyph icon that fills when selected and empties when not (350 ms, ease in-out cubic), with a
// short swell in size (the pop) each time it becomes selected.
class AnimatedGlyph final : public tk::StatefulWidget {
 public:
  AnimatedGlyph(ov::Glyph glyph, bool selected, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), glyph(std::move(glyph)), selected(selected) {}
  ov::Glyph glyph;
  bool selected;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _AnimatedGlyphState final : public tk::State<AnimatedGlyph> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& oldWidget) override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  double fill() const { return _curvedFill->value(); }
  // 1 + 0.1 · sin(π · pop) while the pop runs, else 1.
  double scale() const;
  bool popping() const { return _pop->isAnimating(); }

 private:
  std::shared_ptr<tk::AnimationController> _fill, _pop;
  tk::AnimationRef<double> _curvedFill;
  std::shared_ptr<tk::Listenable> _merged;
};

// The four window-caption symbols, drawn as 1-pixel hairlines in a 10 by 10 box.
enum class CaptionGlyph { minimize, maximize, restore, close };

class _CaptionGlyphPainter final : public tk::CustomPainter {
 public:
  _CaptionGlyphPainter(CaptionGlyph glyph, QColor color) : _glyph(glyph), _color(color) {}
  void paint(tk::Canvas& canvas, QSizeF size) override;
  bool shouldRepaint(const tk::CustomPainter& old) const override;

 private:
  CaptionGlyph _glyph;
  QColor _color;
};

// Painted in the icon theme's colour, else the theme's onSurface.
class CaptionIcon final : public tk::StatelessWidget {
 public:
  explicit CaptionIcon(CaptionGlyph glyph, tk::KeyRef key = nullptr) : tk::StatelessWidget(std::move(key)), glyph(glyph) {}
  CaptionGlyph glyph;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace tavik
