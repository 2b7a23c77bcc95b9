#pragma once

// The miniature of the app drawn by one painter: one of the four main pages and the navigation
// bar in a colour scheme, with the bar docked or floating (with or without glass), optionally
// caught part way through a page change. The theme page shows it live at the top and frozen as
// the picture of each choice, cropped to its bar by `MiniScreenThumb` or split into a light and
// a dark half by `MiniSplitScreen`. Lengths are logical pixels; the sketch's unit u is the
// screen's width / 20.

#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>

#include "app/enum/appearance.h"
#include "app/features/theme/ui/mini_page_sketch.h"
#include "app/tavik_ui/hct/color_scheme.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/component.h"

namespace ov {

// The bar and page rectangles of a screen of `size`.
struct _MiniGeometry {
  _MiniGeometry(QSizeF size, bool floatingBar);
  QSizeF size;
  double u = 0;          // size.width() / 20
  double margin = 0;     // 1.5 u
  double barHeight = 0;  // 3.6 u docked, 3.2 u floating
  double pageBottom = 0; // the space under the pages: the bar when docked, 0 when floating
  QRectF bar;
  // The page's rectangle shifted by `shift` horizontally.
  QRectF page(double shift = 0) const;
};

// What the painter draws; equal values draw the same picture (the scheme compared by value).
struct MiniScreenLook {
  tavik::ColorScheme colorScheme;
  bool floatingBar = true;
  bool liquidGlass = false;
  int page = 0;
  std::optional<int> previousPage;
  double progress = 1;
  TabAnimation tabAnimation = TabAnimation::slide;
  bool operator==(const MiniScreenLook&) const = default;
};

class MiniScreen final : public tk::StatelessWidget {
 public:
  MiniScreen(tavik::ColorScheme colorScheme, bool floatingBar, bool liquidGlass, int page, tk::KeyRef key = nullptr);
  tavik::ColorScheme colorScheme;
  bool floatingBar;
  bool liquidGlass;
  int page;
  std::optional<int> previousPage;
  double progress = 1;
  TabAnimation tabAnimation = TabAnimation::slide;
  std::function<void(int)> onSelect;  // none: no tap areas over the bar
  MiniScreenLook look() const;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

class _MiniScreenPainter final : public tk::CustomPainter {
 public:
  explicit _MiniScreenPainter(MiniScreenLook look) : look(std::move(look)) {}
  MiniScreenLook look;
  void paint(tk::Canvas& canvas, QSizeF size) override;
  bool shouldRepaint(const tk::CustomPainter& old) const override;
};

// Lays its miniature out at 96 by 128, shows the bottom 66 of it (the bar) scaled to 30 high,
// its corners clipped to radius 8.
class MiniScreenThumb final : public tk::StatelessWidget {
 public:
  explicit MiniScreenThumb(tk::WidgetRef child, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), child(std::move(child)) {}
  tk::WidgetRef child;
  tk::WidgetRef build(tk::BuildContext& context) const override;
  static constexpr double kScreenWidth = 96, kScreenHeight = 128, kShownHeight = 66, kHeight = 30, kRadius = 8;
};

// The light miniature with the dark one over it, cut along a diagonal: dark on the right of the
// line from 70 % of the width at the top to 30 % at the bottom.
class MiniSplitScreen final : public tk::StatelessWidget {
 public:
  MiniSplitScreen(tk::WidgetRef light, tk::WidgetRef dark, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), light(std::move(light)), dark(std::move(dark)) {}
  tk::WidgetRef light, dark;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov
