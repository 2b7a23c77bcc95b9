#pragma once
#include "app/tavik_ui/hct/color_scheme.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/component.h"

namespace tavik {

// The kit's round check mark for multi-selection rows: a thin ring unchecked, a filled disc with
// a check checked; the change fades the ring out, the disc in and draws the check along its
// path. Keeps no value: a press asks `onChanged` for the negated value.
class Checkbox final : public tk::StatelessWidget {
 public:
  Checkbox(bool value, std::function<void(bool)> onChanged, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), value(value), onChanged(std::move(onChanged)) {}
  bool value;
  std::function<void(bool)> onChanged;
  bool circular = true;  // the only form there is
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// Paints the check at a progress from 0 (ring) to 1 (disc and full check).
class _CheckPainter final : public tk::CustomPainter {
 public:
  _CheckPainter(double progress, QColor fill, QColor ring, QColor check) : progress(progress), fill(fill), ring(ring), check(check) {}
  double progress;
  QColor fill, ring, check;
  void paint(tk::Canvas& canvas, QSizeF size) override;
  bool shouldRepaint(const tk::CustomPainter& old) const override;
  // The leading part of the check's polyline of length `fraction` of the whole.
  static QPainterPath checkPath(double side, double fraction);
};

// The animated part: the progress heads for the value over 150 ms (ease-out) from wherever it is.
class _AnimatedCheck final : public tk::StatefulWidget {
 public:
  explicit _AnimatedCheck(bool value) : value(value) {}
  bool value;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace tavik
