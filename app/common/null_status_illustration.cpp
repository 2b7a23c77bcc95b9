#include "app/common/null_status_illustration.h"

namespace ov {

namespace {

using R = GlyphRole;

GlyphShape box(R role, double l, double t, double r, double b, double radius) {
  return GlyphBox{role, false, l, t, r, b, radius};
}
GlyphShape circle(R role, double x, double y, double radius, bool solid = false) {
  return GlyphCircle{role, solid, x, y, radius};
}
GlyphShape oval(R role, double l, double t, double r, double b) { return GlyphOval{role, false, l, t, r, b}; }
GlyphShape polyline(R role, QList<GlyphVertex> vertices, bool closed = false) {
  return GlyphPolyline{role, false, std::move(vertices), closed};
}
GlyphShape line(R role, double x1, double y1, double x2, double y2) {
  return polyline(role, {{x1, y1, 0}, {x2, y2, 0}});
}
GlyphShape path(R role, const char* data) { return GlyphPath{role, false, QString::fromLatin1(data)}; }

Glyph glyph(QList<GlyphShape> shapes, bool mirrored = false) { return Glyph{std::move(shapes), mirrored}; }

}  // namespace

bool isError(NullStatusIllustration illustration) { return illustration == NullStatusIllustration::error; }

Glyph glyphOf(NullStatusIllustration illustration) {
  using I = NullStatusIllustration;
  switch (illustration) {
    case I::data:
      return glyph({box(R::body, 3, 3.5, 21, 8.5, 1.8), box(R::body, 4.5, 10.8, 19.5, 20.5, 2.2),
                    line(R::detail, 10, 14.2, 14, 14.2)});
    case I::proxies:
      return glyph({circle(R::body, 12, 12, 8.8), oval(R::detail, 8.2, 3.2, 15.8, 20.8), line(R::detail, 3.2, 12, 20.8, 12)});
    case I::profile:
      return glyph({polyline(R::body, {{5, 3, 2.5}, {13.5, 3, 1}, {19, 8.5, 1}, {19, 21, 2.5}, {5, 21, 2.5}}, true),
                    polyline(R::detail, {{13.5, 3.2, 0}, {13.5, 8.5, 1.5}, {18.8, 8.5, 0}}),
                    line(R::detail, 8.5, 12.5, 15.5, 12.5), line(R::detail, 8.5, 16, 13, 16)});
    case I::scripts:
      return glyph({polyline(R::line, {{7.5, 7.5, 0}, {3, 12, 0.5}, {7.5, 16.5, 0}}),
                    polyline(R::line, {{16.5, 7.5, 0}, {21, 12, 0.5}, {16.5, 16.5, 0}}), line(R::line, 13.8, 5, 10.2, 19)});
    case I::rules: {
      QList<GlyphShape> shapes{box(R::body, 3, 4, 21, 20, 3)};
      for (const double y : {8.0, 12.0, 16.0}) {
        shapes.append(circle(R::detail, 7, y, 1.1, true));
        shapes.append(line(R::detail, 10.8, y, 17.2, y));
      }
      return glyph(std::move(shapes), true);
    }
    case I::connections:
      return glyph({box(R::body, 3.5, 3.5, 20.5, 20.5, 5), line(R::detail, 9, 16.5, 9, 7.8),
                    polyline(R::detail, {{6.4, 10.4, 0}, {9, 7.8, 0.4}, {11.6, 10.4, 0}}), line(R::detail, 15, 7.5, 15, 16.2),
                    polyline(R::detail, {{12.4, 13.6, 0}, {15, 16.2, 0.4}, {17.6, 13.6, 0}})});
    case I::requests:
      return glyph({box(R::body, 3.5, 3.5, 20.5, 20.5, 5), line(R::detail, 7.5, 9.2, 16.2, 9.2),
                    polyline(R::detail, {{13.6, 6.6, 0}, {16.2, 9.2, 0.4}, {13.6, 11.8, 0}}), line(R::detail, 16.5, 14.8, 7.8, 14.8),
                    polyline(R::detail, {{10.4, 12.2, 0}, {7.8, 14.8, 0.4}, {10.4, 17.4, 0}})});
    case I::dns:
      return glyph({box(R::body, 3.5, 3.5, 20.5, 10.5, 2.5), box(R::body, 3.5, 13.5, 20.5, 20.5, 2.5),
                    circle(R::detail, 7.2, 7, 1.1, true), circle(R::detail, 7.2, 17, 1.1, true)});
    case I::ntp:
      return glyph({circle(R::body, 12, 12, 8.8), polyline(R::detail, {{12, 7.2, 0}, {12, 12, 0.6}, {15.2, 14, 0}})});
    case I::sniffer:
      return glyph({path(R::body,
                         "M3.01 11.32A10.08 10.08 0 0 1 20.99 11.32A1.5 1.5 0 0 1 20.99 12.68A10.08 10.08 0 0 1 3.01 "
                         "12.68A1.5 1.5 0 0 1 3.01 11.32Z"),
                    circle(R::detail, 12, 12, 2.8)});
    case I::tun:
      return glyph({polyline(R::body, {{12, 2.9, 1.5}, {19.6, 5.5, 2}, {19.6, 12.5, 5}, {12, 21.1, 2.5}, {4.4, 12.5, 5}, {4.4, 5.5, 2}},
                             true),
                    circle(R::detail, 12, 10.2, 1.6, true), line(R::detail, 12, 11, 12, 14.6)});
    case I::wifi:
      return glyph({path(R::line, "M3.32 9.56 A13.5 13.5 0 0 1 20.68 9.56"), path(R::line, "M6.54 13.39 A8.5 8.5 0 0 1 17.46 13.39"),
                    circle(R::line, 12, 18.6, 1.7, true)});
    case I::icons:
      return glyph({box(R::body, 3, 3, 21, 21, 5),
                    polyline(R::detail, {{5.6, 16.8, 0}, {9.6, 12.8, 0.8}, {12.8, 16, 0.8}, {14.6, 14.2, 0.8}, {18.4, 18, 0}}),
                    circle(R::detail, 15.2, 8.8, 1.5, true)});
    case I::fonts:
      return glyph({polyline(R::line, {{5.2, 19.6, 0}, {12, 4.4, 0.6}, {18.8, 19.6, 0}}), line(R::line, 7.7, 14, 16.3, 14)});
    case I::error:
      return glyph({circle(R::body, 12, 12, 8.8), line(R::detail, 12, 7.3, 12, 12.2), circle(R::detail, 12, 16.5, 1.4, true)});
  }
  return {};
}

}  // namespace ov
