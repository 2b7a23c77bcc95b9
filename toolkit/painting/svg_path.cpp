/*
 * Turns SVG path text into absolute drawing calls on a sink in a single forward pass. A scanner
 * hands out letters, numbers and arc flags, and the parser's loop keeps the current point, the
 * subpath start and the last control point, which later relative, smooth and close commands depend
 * on. Operands are read and checked before the sink is called, so a malformed command adds nothing
 * to what was already reported. Arcs are cut into cubics on the way.
 */
#include "toolkit/painting/svg_path.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace tk {

namespace {

constexpr double kPi = std::numbers::pi;

// A forward cursor over text it does not own. A read that fails returns nullopt and moves past
// separators at most, so the caller can try another kind of token at the same place.
class Scanner {
 public:
  explicit Scanner(QStringView s) : _s(s) {}

  void skipSeparators() {
    while (_i < _s.size() && (_s[_i].isSpace() || _s[_i] == u',')) ++_i;
  }
  bool atEnd() {
    skipSeparators();
    return _i >= _s.size();
  }
  std::optional<QChar> command() {
    skipSeparators();
    if (_i < _s.size() && _s[_i].isLetter()) return _s[_i++];
    return std::nullopt;
  }
  // Only peeks: a lone "-" passes here and is refused later by number().
  bool startsNumber() {
    skipSeparators();
    if (_i >= _s.size()) return false;
    const QChar c = _s[_i];
    return c.isDigit() || c == u'-' || c == u'+' || c == u'.';
  }
  // A number in the SVG grammar: sign, digits, fraction, exponent; "1.5.5" is two numbers.
  std::optional<double> number() {
    skipSeparators();
    const qsizetype start = _i;
    if (_i < _s.size() && (_s[_i] == u'-' || _s[_i] == u'+')) ++_i;
    bool digits = false;
    while (_i < _s.size() && _s[_i].isDigit()) ++_i, digits = true;
    if (_i < _s.size() && _s[_i] == u'.') {
      ++_i;
      while (_i < _s.size() && _s[_i].isDigit()) ++_i, digits = true;
    }
    // One digit on either side of the dot is enough: "5." and ".5" are numbers, "-." is not.
    if (!digits) {
      _i = start;
      return std::nullopt;
    }
    // The exponent is taken only when a digit follows; in "1e" the number is 1 and the "e" is left
    // to be read as a command.
    if (_i < _s.size() && (_s[_i] == u'e' || _s[_i] == u'E')) {
      qsizetype e = _i + 1;
      if (e < _s.size() && (_s[e] == u'-' || _s[e] == u'+')) ++e;
      if (e < _s.size() && _s[e].isDigit()) {
        while (e < _s.size() && _s[e].isDigit()) ++e;
        _i = e;
      }
    }
    bool ok = false;
    const double v = _s.mid(start, _i - start).toDouble(&ok);
    // Text of the right form can still fail to convert, for example when it overflows a double.
    if (!ok) {
      _i = start;
      return std::nullopt;
    }
    return v;
  }
  // Arc flags are single characters "0" or "1" and may run together ("a1 1 0 01 5 5").
  std::optional<bool> flag() {
    // number() would read "01" as the single value 1, so flags need their own reader.
    skipSeparators();
    if (_i < _s.size() && (_s[_i] == u'0' || _s[_i] == u'1')) return _s[_i++] == u'1';
    return std::nullopt;
  }

 private:
  QStringView _s;
  qsizetype _i = 0;
};

// An elliptical arc from (x0, y0) to (x, y) as cubics, by the endpoint-to-centre conversion of
// the SVG implementation notes; each piece spans at most a quarter turn.
void arcTo(PathSink& sink, double x0, double y0, double rx, double ry, double rotationDeg, bool largeArc, bool sweep,
           double x, double y) {
  if (x0 == x && y0 == y) return;
  rx = std::fabs(rx), ry = std::fabs(ry);
  if (rx == 0 || ry == 0) {
    sink.lineTo(x, y);
    return;
  }
  // Work in the ellipse's own axes with the chord's midpoint as origin: the start is then (x1, y1)
  // and the end (-x1, -y1).
  const double phi = rotationDeg * kPi / 180.0, cp = std::cos(phi), sp = std::sin(phi);
  const double dx = (x0 - x) / 2, dy = (y0 - y) / 2;
  const double x1 = cp * dx + sp * dy, y1 = -sp * dx + cp * dy;
  const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  // Radii too small to span both ends grow just enough. From (0, 0) to (10, 0) with radii 2, x1 is
  // -5, lambda 6.25 and the scale 2.5, giving radii 5.
  if (lambda > 1) {
    const double s = std::sqrt(lambda);
    rx *= s, ry *= s;
  }
  const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  // After such scaling num is zero up to rounding, and the clamp keeps a tiny negative out of the
  // root.
  double coef = den == 0 ? 0 : std::sqrt(std::max(0.0, num / den));
  // Two centres fit the same ends and radii; the sign picks the one that suits both flags.
  if (largeArc == sweep) coef = -coef;
  const double cxp = coef * rx * y1 / ry, cyp = -coef * ry * x1 / rx;
  const double cx = cp * cxp - sp * cyp + (x0 + x) / 2, cy = sp * cxp + cp * cyp + (y0 + y) / 2;
  auto angle = [](double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  };
  const double theta1 = angle(1, 0, (x1 - cxp) / rx, (y1 - cyp) / ry);
  double delta = angle((x1 - cxp) / rx, (y1 - cyp) / ry, (-x1 - cxp) / rx, (-y1 - cyp) / ry);
  // atan2 gives the short way round, so the turn is corrected to the sweep direction: -90 degrees
  // with sweep set becomes 270.
  if (!sweep && delta > 0) delta -= 2 * kPi;
  if (sweep && delta < 0) delta += 2 * kPi;

  // The small tolerance keeps a half turn that rounds slightly above 2 quarters from being cut
  // into 3 pieces; at least one piece avoids dividing by zero.
  const int pieces = std::max(1, int(std::ceil(std::fabs(delta) / (kPi / 2) - 1e-9)));
  const double step = delta / pieces;
  // Handle length on the unit circle, about 0.5523 for a quarter turn. It is negative for a
  // negative step, which points the handles the right way.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  // A point (u, v) of the unit circle mapped onto the ellipse.
  auto onEllipse = [&](double u, double v) {
    const double ex = rx * u, ey = ry * v;
    return std::pair{cx + cp * ex - sp * ey, cy + sp * ex + cp * ey};
  };
  double t = theta1;
  for (int i = 0; i < pieces; ++i) {
    const double t2 = t + step;
    const auto [c1x, c1y] = onEllipse(std::cos(t) - k * std::sin(t), std::sin(t) + k * std::cos(t));
    const auto [c2x, c2y] = onEllipse(std::cos(t2) + k * std::sin(t2), std::sin(t2) - k * std::cos(t2));
    // The last piece ends on the given point itself, so rounding leaves no gap before the next
    // segment.
    if (i + 1 == pieces) {
      sink.cubicTo(c1x, c1y, c2x, c2y, x, y);
    } else {
      const auto [ex, ey] = onEllipse(std::cos(t2), std::sin(t2));
      sink.cubicTo(c1x, c1y, c2x, c2y, ex, ey);
    }
    t = t2;
  }
}

}  // namespace

bool parseSvgPathData(QStringView data, PathSink& sink) {
  Scanner s(data);
  double cx = 0, cy = 0;          // current point
  double sx = 0, sy = 0;          // start of the subpath
  double lcx = 0, lcy = 0;        // last control point, for smooth curves
  QChar last = u' ';              // the previous command, upper case
  std::optional<QChar> cmd;
  while (!s.atEnd()) {
    // Without a new letter the previous command repeats: "L 1 1 2 2" draws two lines.
    if (auto c = s.command()) {
      cmd = c;
    } else if (!cmd || !s.startsNumber() || cmd->toUpper() == u'Z') {
      return false;  // numbers without a command, or after a close
    }
    const QChar op = cmd->toUpper();
    const bool rel = cmd->isLower();
    // Fixed before the current point moves, so all points of a relative curve are offsets from
    // where that curve starts.
    const double ox = rel ? cx : 0, oy = rel ? cy : 0;
    auto num = [&s]() { return s.number(); };
    switch (op.unicode()) {
      case 'M': {
        // Declarators are evaluated left to right, so x is read before y; the operand reads below
        // rely on this too.
        auto x = num(), y = num();
        if (!x || !y) return false;
        // In "m 5 5 10 0" the move goes to (5, 5) and the leftover pair becomes a relative line to
        // (15, 5).
        cx = *x + ox, cy = *y + oy, sx = cx, sy = cy;
        sink.moveTo(cx, cy);
        cmd = rel ? QChar(u'l') : QChar(u'L');  // further pairs are lines
        break;
      }
      case 'L': {
        auto x = num(), y = num();
        if (!x || !y) return false;
        cx = *x + ox, cy = *y + oy;
        sink.lineTo(cx, cy);
        break;
      }
      case 'H': {
        auto x = num();
        if (!x) return false;
        cx = *x + ox;
        sink.lineTo(cx, cy);
        break;
      }
      case 'V': {
        auto y = num();
        if (!y) return false;
        cy = *y + oy;
        sink.lineTo(cx, cy);
        break;
      }
      case 'C':
      case 'S': {
        double x1, y1;
        if (op == u'C') {
          auto a = num(), b = num();
          if (!a || !b) return false;
          x1 = *a + ox, y1 = *b + oy;
        } else {
          // The stored control point is mirrored only after another cubic; otherwise it is stale
          // or belongs to a quadratic, and the current point stands in. At (10, 0) with last
          // control (8, 3) the mirrored one is (12, -3).
          const bool smooth = last == u'C' || last == u'S';
          x1 = smooth ? 2 * cx - lcx : cx, y1 = smooth ? 2 * cy - lcy : cy;
        }
        auto x2 = num(), y2 = num(), x = num(), y = num();
        if (!x2 || !y2 || !x || !y) return false;
        lcx = *x2 + ox, lcy = *y2 + oy;
        cx = *x + ox, cy = *y + oy;
        sink.cubicTo(x1, y1, lcx, lcy, cx, cy);
        break;
      }
      case 'Q':
      case 'T': {
        double qx, qy;
        if (op == u'Q') {
          auto a = num(), b = num();
          if (!a || !b) return false;
          qx = *a + ox, qy = *b + oy;
        } else {
          // Without a preceding quadratic the control point is the current point, which makes the
          // curve a straight line.
          const bool smooth = last == u'Q' || last == u'T';
          qx = smooth ? 2 * cx - lcx : cx, qy = smooth ? 2 * cy - lcy : cy;
        }
        auto x = num(), y = num();
        if (!x || !y) return false;
        const double ex = *x + ox, ey = *y + oy;
        // The quadratic as the cubic with the same curve.
        sink.cubicTo(cx + 2.0 / 3 * (qx - cx), cy + 2.0 / 3 * (qy - cy), ex + 2.0 / 3 * (qx - ex),
                     ey + 2.0 / 3 * (qy - ey), ex, ey);
        // Keeps the quadratic's own control point, not the cubic's, because a following T mirrors
        // that one.
        lcx = qx, lcy = qy, cx = ex, cy = ey;
        break;
      }
      case 'A': {
        auto rx = num(), ry = num(), rot = num();
        auto large = s.flag(), sweep = s.flag();
        auto x = num(), y = num();
        if (!rx || !ry || !rot || !large || !sweep || !x || !y) return false;
        const double ex = *x + ox, ey = *y + oy;
        arcTo(sink, cx, cy, *rx, *ry, *rot, *large, *sweep, ex, ey);
        cx = ex, cy = ey;
        break;
      }
      case 'Z':
        sink.close();
        // A relative command after the close starts from the subpath's start, not from the last
        // point drawn.
        cx = sx, cy = sy;
        break;
      default: return false;
    }
    // Saves op rather than cmd, which a move has already changed to a line.
    last = op;
  }
  // Empty or separator-only data also succeeds, with nothing reported.
  return true;
}

}  // namespace tk
