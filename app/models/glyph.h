#pragma once

// The kit's vector icons as plain values: a short list of shapes on a 24 x 24 grid (origin top
// left, y downwards, angles in radians), each tagged with the role that decides how it is drawn
// and how it reacts to the fill progress. Painting lives in the kit; this is the model and the
// geometry of the shapes in grid units, free of any painting type.

#include <QList>
#include <QString>
#include <variant>

#include "app/common/record.h"

namespace ov {

enum class GlyphRole { body, detail, line };

template <>
struct EnumTraits<GlyphRole> {
  static constexpr std::string_view typeName = "GlyphRole";
  static constexpr std::array<EnumEntry<GlyphRole>, 3> entries{
      {{GlyphRole::body, "body", "body"}, {GlyphRole::detail, "detail", "detail"}, {GlyphRole::line, "line", "line"}}};
};

struct GlyphPoint {
  double x = 0;
  double y = 0;
  OV_RECORD(GlyphPoint, field("x", &GlyphPoint::x, kNoJson), field("y", &GlyphPoint::y, kNoJson))
};

// Every shape starts with its role and whether it is drawn filled instead of stroked.

// A rectangle with continuous rounded corners of `radius`.
struct GlyphBox {
  GlyphRole role = GlyphRole::body;
  bool solid = false;
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  double radius = 0;
  OV_RECORD(GlyphBox, field("role", &GlyphBox::role, kNoJson), field("solid", &GlyphBox::solid, kNoJson),
            field("left", &GlyphBox::left, kNoJson), field("top", &GlyphBox::top, kNoJson),
            field("right", &GlyphBox::right, kNoJson), field("bottom", &GlyphBox::bottom, kNoJson),
            field("radius", &GlyphBox::radius, kNoJson))
};

struct GlyphCircle {
  GlyphRole role = GlyphRole::body;
  bool solid = false;
  double centerX = 0;
  double centerY = 0;
  double radius = 0;
  OV_RECORD(GlyphCircle, field("role", &GlyphCircle::role, kNoJson), field("solid", &GlyphCircle::solid, kNoJson),
            field("centerX", &GlyphCircle::centerX, kNoJson), field("centerY", &GlyphCircle::centerY, kNoJson),
            field("radius", &GlyphCircle::radius, kNoJson))
};

// The ellipse inscribed in the rectangle.
struct GlyphOval {
  GlyphRole role = GlyphRole::body;
  bool solid = false;
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  OV_RECORD(GlyphOval, field("role", &GlyphOval::role, kNoJson), field("solid", &GlyphOval::solid, kNoJson),
            field("left", &GlyphOval::left, kNoJson), field("top", &GlyphOval::top, kNoJson),
            field("right", &GlyphOval::right, kNoJson), field("bottom", &GlyphOval::bottom, kNoJson))
};

// The open arc of a circle from `startAngle` through `sweepAngle`.
struct GlyphArc {
  GlyphRole role = GlyphRole::line;
  bool solid = false;
  double centerX = 0;
  double centerY = 0;
  double radius = 0;
  double startAngle = 0;
  double sweepAngle = 0;
  OV_RECORD(GlyphArc, field("role", &GlyphArc::role, kNoJson), field("solid", &GlyphArc::solid, kNoJson),
            field("centerX", &GlyphArc::centerX, kNoJson), field("centerY", &GlyphArc::centerY, kNoJson),
            field("radius", &GlyphArc::radius, kNoJson), field("startAngle", &GlyphArc::startAngle, kNoJson),
            field("sweepAngle", &GlyphArc::sweepAngle, kNoJson))
};

// A straight segment between two points, shortened at each end by `inset` plus one base stroke
// width, so that a link between two circles of radius `inset` stops a stroke short of each.
struct GlyphLink {
  static constexpr double kBaseStroke = 1.8;  // grid units

  GlyphRole role = GlyphRole::line;
  bool solid = false;
  GlyphPoint from;
  GlyphPoint to;
  double inset = 0;
  OV_RECORD(GlyphLink, field("role", &GlyphLink::role, kNoJson), field("solid", &GlyphLink::solid, kNoJson),
            field("from", &GlyphLink::from, kNoJson), field("to", &GlyphLink::to, kNoJson),
            field("inset", &GlyphLink::inset, kNoJson))

  struct Segment {
    GlyphPoint start;
    GlyphPoint end;
  };
  // The drawn segment; both ends at `from` when the two points coincide.
  Segment segment() const;
};

// SVG path data; the kit parses it once per shape it keeps.
struct GlyphPath {
  GlyphRole role = GlyphRole::body;
  bool solid = false;
  QString data;
  OV_RECORD(GlyphPath, field("role", &GlyphPath::role, kNoJson), field("solid", &GlyphPath::solid, kNoJson),
            field("data", &GlyphPath::data, kNoJson))
};

// One point of a polyline; `radius` rounds the corner there (0: a sharp corner).
struct GlyphVertex {
  double x = 0;
  double y = 0;
  double radius = 0;
  OV_RECORD(GlyphVertex, field("x", &GlyphVertex::x, kNoJson), field("y", &GlyphVertex::y, kNoJson),
            field("radius", &GlyphVertex::radius, kNoJson))

  GlyphPoint offset() const { return {x, y}; }
};

// One step of an outline in grid units; the kit maps each onto its path type.
struct GlyphPathOp {
  enum class Kind { moveTo, lineTo, quadTo, close };
  Kind kind = Kind::moveTo;
  GlyphPoint control;  // quadTo only
  GlyphPoint point;    // not for close

  friend bool operator==(const GlyphPathOp&, const GlyphPathOp&) = default;
};

// A polyline with rounded corners. Each corner is cut back along both of its sides by the
// vertex radius, at most half of that side, so neighbouring corners never overlap; the cut ends
// are joined by a quadratic curve with the vertex as control point. An open polyline's first
// and last vertices stay sharp; a closed one rounds every vertex, vertex 0 included.
struct GlyphPolyline {
  GlyphRole role = GlyphRole::line;
  bool solid = false;
  QList<GlyphVertex> vertices;
  bool closed = false;
  OV_RECORD(GlyphPolyline, field("role", &GlyphPolyline::role, kNoJson),
            field("solid", &GlyphPolyline::solid, kNoJson), field("vertices", &GlyphPolyline::vertices, kNoJson),
            field("closed", &GlyphPolyline::closed, kNoJson))

  struct Corner {
    GlyphPoint entry;  // where the side from the previous vertex ends
    GlyphPoint exit;   // where the side to the next vertex starts
  };
  Corner corner(qsizetype k) const;
  QList<GlyphPathOp> outline() const;
};

// One shape of a glyph, of any kind.
class GlyphShape {
 public:
  using Variant = std::variant<GlyphBox, GlyphCircle, GlyphOval, GlyphArc, GlyphLink, GlyphPath, GlyphPolyline>;

  GlyphShape(GlyphBox s) : _shape(std::move(s)) {}
  GlyphShape(GlyphCircle s) : _shape(std::move(s)) {}
  GlyphShape(GlyphOval s) : _shape(std::move(s)) {}
  GlyphShape(GlyphArc s) : _shape(std::move(s)) {}
  GlyphShape(GlyphLink s) : _shape(std::move(s)) {}
  GlyphShape(GlyphPath s) : _shape(std::move(s)) {}
  GlyphShape(GlyphPolyline s) : _shape(std::move(s)) {}

  const Variant& variant() const { return _shape; }
  template <class S>
  const S* as() const {
    return std::get_if<S>(&_shape);
  }
  GlyphRole role() const;
  bool solid() const;

  // Same kind and equal members.
  friend bool operator==(const GlyphShape&, const GlyphShape&) = default;
  friend size_t qHash(const GlyphShape& s, size_t seed = 0) { return s.hash(seed); }
  QString toText() const;  // the text form of the shape itself
  size_t hash(size_t seed) const;

 private:
  Variant _shape;
};

struct Glyph {
  QList<GlyphShape> shapes;  // later shapes drawn over earlier ones within each pass
  bool matchTextDirection = false;  // mirrored horizontally in right-to-left text
  OV_RECORD(Glyph, field("shapes", &Glyph::shapes, kNoJson),
            field("matchTextDirection", &Glyph::matchTextDirection, kNoJson))
};

}  // namespace ov
