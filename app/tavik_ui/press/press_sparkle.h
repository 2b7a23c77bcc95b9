#pragma once
#include "toolkit/animation/animation_controller.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/host/fragment_program.h"
#include "toolkit/painting/canvas.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace tavik {

// The sparkle bursts of one press surface: expanding, fading ripples with a turbulent texture,
// drawn by the kit's ink-sparkle fragment program. Every tick of a burst notifies listeners.
class PressSparkles final : public tk::ChangeNotifier {
 public:
  static constexpr tk::Duration kDuration = std::chrono::milliseconds(617);
  static constexpr const char* kProgramAsset = "packages/tavik_ui/shaders/ink_sparkle.frag";

  PressSparkles();
  ~PressSparkles() override;
  PressSparkles(const PressSparkles&) = delete;
  PressSparkles& operator=(const PressSparkles&) = delete;

  // Adds a burst from `origin` (local coordinates of the surface; none: its centre) running
  // `motion(617 ms)`; the first start in the process loads the program once.
  void start(std::optional<QPointF> origin, const std::function<tk::Duration(tk::Duration)>& motion,
             tk::TickerProvider& vsync);
  bool isEmpty() const { return _bursts.empty(); }
  size_t size() const { return _bursts.size(); }
  // Drops every burst; notifies once, and only when there was one.
  void clear();
  // Paints every burst over `rect` (canvas coordinates, already clipped to the surface's shape);
  // `offset` is the painting render object's offset. Nothing before the program has loaded.
  void paint(tk::Canvas& canvas, const QRectF& rect, QPointF offset, const QColor& color);

  // The timing curves of a burst at controller value t.
  static double rippleAlpha(double t);
  static double sparkleAlpha(double t);
  static double radiusScale(double t);
  // The program's 28 inputs for one burst on a surface of `size`, its centre `center` and
  // controller value t.
  static std::array<float, 28> uniforms(QSizeF size, QPointF center, double t, double seed, const QColor& color);

  // The process-wide program slot; tests reset it to load again through another loader.
  static bool programLoaded();
  static void resetProgramForTesting();

 private:
  struct Burst;
  void remove(Burst* burst);
  std::mt19937_64 _random;
  std::vector<std::unique_ptr<Burst>> _bursts;
  std::vector<std::unique_ptr<Burst>> _retired;
};

}  // namespace tavik
