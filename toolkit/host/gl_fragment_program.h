#pragma once
// Fragment programs in GLSL, run through an offscreen OpenGL context of Qt's (any driver the
// platform reaches, software rasterisers included) and read back into the canvas as an image.
//
// A program asset is the body of a fragment shader, read from the Qt resource ":/<asset>"; the
// loader puts the version line in front (desktop GLSL 1.20, or GLSL ES 1.00 with high float
// precision) and supplies the vertex stage. The program sees
//   varying vec2 tkPosition;          the fragment's position in the units of fillRect's rectangle
//   uniform float tkFloats[N];        the float inputs in index order (N as the program declares)
//   uniform sampler2D tkSampler0..3;  the images, premultiplied, row 0 at t = 0
// and writes premultiplied colour to gl_FragColor.
#include "toolkit/host/fragment_program.h"

#include <memory>

namespace tk {

class GlFragmentProgramLoader final : public FragmentProgramLoader {
 public:
  GlFragmentProgramLoader();
  ~GlFragmentProgramLoader() override;
  GlFragmentProgramLoader(const GlFragmentProgramLoader&) = delete;
  GlFragmentProgramLoader& operator=(const GlFragmentProgramLoader&) = delete;

  // False once a context could not be made; true before the first try. Never makes the
  // context itself: a driver's context costs tens of MiB, paid only once a program is asked for.
  bool isAvailable() const override;
  // Makes the context now, once; whether there is one.
  bool makeContext() const;
  // Whether the context has been made (by a load, a compile, makeContext or renderer).
  bool hasContext() const { return _gl != nullptr; }
  // Compiles at once, making the context on the first load; the callback runs from the event
  // loop (programs arrive asynchronously). Where no context can be made, onError is called.
  void load(const QString& asset, std::function<void(std::shared_ptr<FragmentProgram>)> onLoaded,
            std::function<void(const QString& error)> onError) override;
  // The driver's name of the renderer ("" where no context can be made); makes the context.
  QString renderer() const;
  // Compiles `source` as a program body without going through the event loop.
  std::shared_ptr<FragmentProgram> compile(const QString& source, QString* error = nullptr);

  struct Gl;

 private:
  mutable std::shared_ptr<Gl> _gl;
  mutable bool _tried = false;
};

}  // namespace tk
