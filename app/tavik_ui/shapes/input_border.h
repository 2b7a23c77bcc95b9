#pragma once
#include "toolkit/painting/input_border.h"

#include <optional>

namespace tavik {

// The kit's text-field outline: a rounded superellipse of `borderRadius` stroked with the side.
class AppInputBorder final : public tk::InputBorder {
 public:
  explicit AppInputBorder(tk::BorderSide borderSide = {}, tk::BorderRadius borderRadius = {})
      : tk::InputBorder(borderSide), borderRadius(borderRadius) {}

  const tk::BorderRadius borderRadius;

  bool isOutline() const override { return true; }
  // The side's width on all four sides.
  tk::EdgeInsets dimensions() const override;
  QPainterPath getOuterPath(const QRectF& rect, tk::TextDirection direction = tk::TextDirection::ltr) const override;
  QPainterPath getInnerPath(const QRectF& rect, tk::TextDirection direction = tk::TextDirection::ltr) const override;
  void paint(tk::Canvas& canvas, const QRectF& rect, tk::TextDirection direction = tk::TextDirection::ltr) const override;
  void paintInterior(tk::Canvas& canvas, const QRectF& rect, const tk::Paint& paint,
                     tk::TextDirection direction = tk::TextDirection::ltr) const override;
  // Side and radius both times t.
  tk::ShapeBorderRef scale(double t) const override;
  std::shared_ptr<const AppInputBorder> copyWith(std::optional<tk::BorderRadius> borderRadius = std::nullopt,
                                                 std::optional<tk::BorderSide> borderSide = std::nullopt) const;
  std::shared_ptr<const tk::InputBorder> copyWithSide(const tk::BorderSide& side) const override;
  // From another input border of this kind the side and radius blend; from none this border is
  // scaled by t; any other kind gets no answer, so the caller falls back to its default blend.
  tk::ShapeBorderRef lerpFrom(const tk::ShapeBorder* a, double t) const override;
  tk::ShapeBorderRef lerpTo(const tk::ShapeBorder* b, double t) const override;
  bool equals(const tk::ShapeBorder& other) const override;

 private:
  tk::RoundedSuperellipseBorder _shape() const { return tk::RoundedSuperellipseBorder(borderRadius, borderSide); }
};

// An input border that draws no outline: its side is empty (width 0) and a fill covers the
// whole rectangle. One shared instance.
class NoInputBorder final : public tk::InputBorder {
 public:
  NoInputBorder() : tk::InputBorder(tk::BorderSide{QColor(0, 0, 0), 0, -1}) {}
  static const std::shared_ptr<const NoInputBorder>& instance();

  bool isOutline() const override { return false; }
  tk::EdgeInsets dimensions() const override { return {}; }
  QPainterPath getOuterPath(const QRectF& rect, tk::TextDirection direction = tk::TextDirection::ltr) const override;
  QPainterPath getInnerPath(const QRectF& rect, tk::TextDirection direction = tk::TextDirection::ltr) const override;
  void paint(tk::Canvas&, const QRectF&, tk::TextDirection = tk::TextDirection::ltr) const override {}
  void paintInterior(tk::Canvas& canvas, const QRectF& rect, const tk::Paint& paint,
                     tk::TextDirection direction = tk::TextDirection::ltr) const override;
  tk::ShapeBorderRef scale(double) const override { return instance(); }
  std::shared_ptr<const tk::InputBorder> copyWithSide(const tk::BorderSide&) const override { return instance(); }
  bool equals(const tk::ShapeBorder& other) const override { return dynamic_cast<const NoInputBorder*>(&other) != nullptr; }
};

// True for the empty side (width 0): a border with it draws no outline.
inline bool hasNoSide(const tk::BorderSide& side) { return side.width <= 0; }

}  // namespace tavik
