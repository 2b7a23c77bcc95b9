#include "app/common/ui/glyphs/dashboard_glyphs.h"

#include "app/models/path_glyph.h"

namespace ov::DashboardGlyphs {

using R = GlyphRole;

namespace {
// A stem from (12, 5) to (12, 19) and a chevron through `tip` whose middle corner is rounded by 0.4.
Glyph arrow(double tipY, double wingY) {
  GlyphPolyline stem;
  stem.role = R::line;
  stem.vertices = {GlyphVertex{12, 5, 0}, GlyphVertex{12, 19, 0}};
  GlyphPolyline chevron;
  chevron.role = R::line;
  chevron.vertices = {GlyphVertex{5.5, wingY, 0}, GlyphVertex{12, tipY, 0.4}, GlyphVertex{18.5, wingY, 0}};
  Glyph g;
  g.shapes = {GlyphShape(stem), GlyphShape(chevron)};
  return g;
}
}  // namespace

const Glyph& screenAndPhone() {
  static const Glyph g = pathGlyph({{R::body, "M3 5h12v9H3z"}, {R::line, "M6 18h6"}, {R::body, "M17 9h4v10h-4z"}});
  return g;
}
const Glyph& copy() {
  static const Glyph g = pathGlyph({{R::body, "M9 9h11v11H9z"}, {R::line, "M5 15H4V4h11v1"}});
  return g;
}
const Glyph& wifiWaves() {
  static const Glyph g = pathGlyph({{R::line, "M3 9.5a13 13 0 0 1 18 0"}, {R::line, "M6 13a8.5 8.5 0 0 1 12 0"},
                                    {R::line, "M9 16.5a4 4 0 0 1 6 0"}, {R::body, "M12 19.2a.8.8 0 1 1 0 .01z"}});
  return g;
}
const Glyph& gauge() {
  static const Glyph g = [] {
    Glyph arch = pathGlyph({{R::line, "M4 17a8 8 0 1 1 16 0"}, {R::line, "M12 13.4L15.47 9.26"}});
    GlyphCircle hub;
    hub.role = R::body;
    hub.centerX = 12;
    hub.centerY = 13.4;
    hub.radius = 1.4;
    arch.shapes.append(GlyphShape(hub));
    return arch;
  }();
  return g;
}
const Glyph& arrowUp() {
  static const Glyph g = arrow(5, 11.5);
  return g;
}
const Glyph& arrowDown() {
  static const Glyph g = arrow(19, 12.5);
  return g;
}
const Glyph& takeover() {
  static const Glyph g = pathGlyph({{R::line, "M4 8h13M14 4.5L17.5 8L14 11.5"}, {R::line, "M20 16H7M10 12.5L6.5 16L10 19.5"}});
  return g;
}
const Glyph& shield() {
  static const Glyph g = pathGlyph({{R::body, "M12 3l7 3v5c0 4.5-3 8-7 10c-4-2-7-5.5-7-10V6z"}, {R::detail, "M9 12l2 2l4-4"}});
  return g;
}
const Glyph& outbound() {
  static const Glyph g = pathGlyph({{R::line, "M14 4h6v6M20 4l-9 9"}, {R::line, "M18 14v5H5V6h5"}});
  return g;
}
const Glyph& ruleList() {
  static const Glyph g = pathGlyph({{R::line, "M9 6h11M9 12h11M9 18h11"}, {R::line, "M4 6h1M4 12h1M4 18h1"}});
  return g;
}
const Glyph& globe() {
  static const Glyph g =
      pathGlyph({{R::body, "M12 3a9 9 0 1 1 0 18a9 9 0 1 1 0-18z"}, {R::detail, "M3 12h18M12 3c3 3 3 15 0 18M12 3c-3 3-3 15 0 18"}});
  return g;
}
const Glyph& passThrough() {
  static const Glyph g = pathGlyph({{R::line, "M4 18c0-7 5-12 12-12h4M17 3l3 3l-3 3"}});
  return g;
}

}  // namespace ov::DashboardGlyphs
