#pragma once
#include "toolkit/painting/paint.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>

namespace tk {

class Canvas;

// One instance of a fragment program with its own float inputs; painting fills a rectangle of
// the canvas with the program's output.
class FragmentShader {
 public:
  virtual ~FragmentShader() = default;
  virtual void setFloat(int index, float value) = 0;
  // Binds `image` to image sampler `index` (bilinear, clamped at its edges).
  virtual void setImage(int /*index*/, const QImage& /*image*/) {}
  // Device pixels the output is computed at per unit of `fillRect`'s rectangle.
  virtual void setPixelRatio(double /*ratio*/) {}
  // How the output is laid over what the canvas holds.
  virtual void setBlendMode(BlendMode /*mode*/) {}
  virtual void fillRect(Canvas& canvas, const QRectF& rect) = 0;
};

// A compiled GPU fragment program (a shader the kit can paint with).
class FragmentProgram {
 public:
  virtual ~FragmentProgram() = default;
  // A new instance with its inputs at zero; null when the program makes none.
  virtual std::unique_ptr<FragmentShader> makeShader() { return nullptr; }
};

// Loads fragment programs by asset name. The raster backend has no GPU path, so the default
// loader reports programs as unavailable and the kit paints its fallbacks; a GPU loader can
// be installed later without touching callers.
class FragmentProgramLoader {
 public:
  virtual ~FragmentProgramLoader() = default;
  virtual bool isAvailable() const = 0;
  // Calls exactly one of the callbacks, possibly at once.
  virtual void load(const QString& asset, std::function<void(std::shared_ptr<FragmentProgram>)> onLoaded,
                    std::function<void(const QString& error)> onError) = 0;

  static FragmentProgramLoader& instance();
  // Replaces the process-wide loader (nullptr restores the unavailable one).
  static void setInstance(FragmentProgramLoader* loader);
};

class UnavailableFragmentProgramLoader final : public FragmentProgramLoader {
 public:
  bool isAvailable() const override { return false; }
  void load(const QString& asset, std::function<void(std::shared_ptr<FragmentProgram>)> onLoaded,
            std::function<void(const QString& error)> onError) override;
};

}  // namespace tk
