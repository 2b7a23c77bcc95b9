// The kit's glass: the captured backdrop bent at the rim, coloured, tinted and lit. The float
// inputs are listed in glass_layers.h (GlassPaneLayer::programInputs); lengths are logical
// pixels of the pane, sampling positions texels of the atlas.
uniform float tkFloats[285];
uniform sampler2D tkSampler0;
varying vec2 tkPosition;

float u(int i) { return tkFloats[i]; }

// Signed distance to a box of half size b with corner radius r (negative inside).
float boxDistance(vec2 p, vec2 b, float r) {
  r = min(r, min(b.x, b.y));
  vec2 q = abs(p) - b + vec2(r);
  return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

float shapeDistance(vec2 p) {
  vec2 size = vec2(u(29), u(30));
  vec2 c = size * 0.5;
  vec2 d = p - c;
  float kind = u(108);
  if (kind < 0.5) {
    float r = d.x < 0.0 ? (d.y < 0.0 ? u(33) : u(36)) : (d.y < 0.0 ? u(34) : u(35));
    return boxDistance(d, c, r);
  }
  if (kind < 1.5) {
    // The outline's distance from the centre at 64 angles, read between the two nearest.
    float a = atan(d.y, d.x);
    if (a < 0.0) a += 6.28318530718;
    float f = a / 6.28318530718 * 64.0;
    int i0 = int(floor(f));
    if (i0 > 63) i0 = 63;
    int i1 = i0 == 63 ? 0 : i0 + 1;
    float reach = mix(u(109 + i0), u(109 + i1), f - floor(f));
    return length(d) - reach;
  }
  // Goo: a smooth union of its rounded members.
  int count = int(u(213 + 24));
  float radius = u(213 + 30);
  float best = 1e6;
  for (int i = 0; i < 6; ++i) {
    if (i >= count) break;
    vec2 mc = vec2(u(213 + 4 * i), u(214 + 4 * i));
    vec2 mh = vec2(u(215 + 4 * i), u(216 + 4 * i));
    float m = boxDistance(p - mc, mh, radius > 0.0 ? radius : min(mh.x, mh.y));
    float k = 12.0;
    float h = clamp(0.5 + 0.5 * (m - best) / k, 0.0, 1.0);
    best = i == 0 ? m : mix(m, best, h) - k * h * (1.0 - h);
  }
  return best;
}

vec4 sampleCapture(vec2 paneLocal, int at) {
  vec2 atlas = vec2(u(0), u(1));
  vec2 offset = vec2(u(at), u(at + 1));
  vec2 stride = vec2(u(at + 2), u(at + 3));
  vec2 texel = (paneLocal - offset) / stride;
  texel = clamp(texel, vec2(u(at + 4), u(at + 5)), vec2(u(at + 6), u(at + 7)));
  return texture2D(tkSampler0, texel / atlas);
}

vec3 optics(vec3 c) {
  float s = u(86), b = u(87);
  float l = dot(c, vec3(0.2126, 0.7152, 0.0722));
  return (vec3(l) * (1.0 - s) + c * s) * b;
}

void main() {
  vec2 p = tkPosition + vec2(u(2), u(3));
  vec2 size = vec2(u(29), u(30));
  vec2 centre = size * 0.5;
  vec4 inner = vec4(u(281), u(282), u(283), u(284));
  bool interior = inner.z > inner.x && p.x > inner.x && p.x < inner.z && p.y > inner.y && p.y < inner.w;

  vec2 q = p;
  float depth = 1e6;  // distance inside the outline
  vec2 normal = vec2(0.0);
  if (!interior) {
    float e = 0.75;
    float d0 = shapeDistance(p);
    vec2 g = vec2(shapeDistance(p + vec2(e, 0.0)) - shapeDistance(p - vec2(e, 0.0)),
                  shapeDistance(p + vec2(0.0, e)) - shapeDistance(p - vec2(0.0, e)));
    normal = length(g) > 1e-5 ? normalize(g) : vec2(0.0);
    depth = max(-d0, 0.0);
    float bezel = max(u(31), 0.001);
    float band = clamp(1.0 - depth / bezel, 0.0, 1.0);
    // Light bends towards the inside near the rim: the backdrop seems pulled in from beyond it.
    q -= normal * (u(85) / 60.0) * bezel * band * band * 0.6;
  }
  // Zoom magnifies around the centre.
  q = centre + (q - centre) / (1.0 + 0.25 * u(94));

  vec4 back;
  float spread = u(102) * 4.0;
  if (spread > 0.0 && !interior) {
    vec2 shift = normal * spread * clamp(1.0 - depth / max(u(31), 0.001), 0.0, 1.0);
    back = vec4(sampleCapture(q + shift, 6).r, sampleCapture(q, 6).g, sampleCapture(q - shift, 6).b, 1.0);
  } else {
    back = sampleCapture(q, 6);
  }
  vec3 c = optics(back.rgb);
  if (u(24) > 0.0) c = mix(c, optics(sampleCapture(q, 16).rgb), clamp(u(24), 0.0, 1.0));
  vec4 veil = vec4(u(25), u(26), u(27), u(28));
  c = mix(c, veil.rgb, veil.a);
  vec4 tint = vec4(u(88), u(89), u(90), u(91));
  c = mix(c, tint.rgb, tint.a);
  c *= 1.0 - 0.5 * clamp(u(98), 0.0, 1.0);

  // Glow from the press point.
  vec2 glowAt = vec2(u(95), u(96));
  float glowRadius = max(u(99), 0.001);
  float glow = u(97) * (1.0 - smoothstep(u(100) * glowRadius, glowRadius, length(p - glowAt)));
  c += vec3(glow);

  // A soft diagonal sheen.
  if (u(104) > 0.0) {
    float along = dot(p / max(size, vec2(1.0)), vec2(0.7071)) - u(106);
    c += vec3(u(104) * exp(-along * along / max(u(105) * u(105), 1e-4)));
  }

  if (!interior) {
    // Edge light brightest where the outline faces the top-left, and a dark inner line.
    float lit = u(92) * (0.35 + 0.65 * abs(dot(normal, vec2(-0.7071, -0.7071))));
    float edge = 1.0 - smoothstep(0.0, max(u(93), 0.01), depth);
    c = mix(c, vec3(1.0), clamp(lit * edge, 0.0, 1.0));
    float shadowReach = max(u(31) * 0.5, 1.0);
    float shade = mix(u(101), u(107), clamp(depth / shadowReach, 0.0, 1.0));
    c *= 1.0 - clamp(shade * 0.3 * (1.0 - clamp(depth / shadowReach, 0.0, 1.0)), 0.0, 1.0);
  }
  gl_FragColor = vec4(clamp(c, 0.0, 1.0), 1.0);
}
