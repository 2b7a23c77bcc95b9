/*
 * Runs GLSL fragment programs in an offscreen OpenGL context, reads the pixels back and draws them
 * into a canvas as an image. The loader makes the context on first need and holds it with the
 * shared target, quad and recent textures in one Gl object; programs refer to that object weakly
 * and draw nothing once it is gone, while each shader keeps its program alive. A draw sizes the
 * target, sets the inputs, draws the quad, reads back and releases the context. GL calls here need
 * the context current, so each entry point makes it so first and lets it go on its way out.
 */
#include "toolkit/host/gl_fragment_program.h"

#include "toolkit/painting/canvas.h"

#include <QCoreApplication>
#include <QFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <array>
#include <cmath>
#include <vector>

namespace tk {

namespace {
// Also the number of texture units used. Raising it means extending the -1 list in
// GlProgram::samplers, since an entry left at 0 would pass for a real uniform location.
constexpr int kSamplers = 4;
// Must not fall below kSamplers: one draw may bind that many images, and a smaller limit would let
// a later upload delete a texture already bound for the same draw.
constexpr size_t kKeptTextures = 4;  // images uploaded and kept, most recent last

// Corners run from 0 to 1 with y downwards, so y is flipped for GL. With tkRect (10, 20, 100, 50),
// corner (1, 0) gets tkPosition (110, 20) and lands at (1, 1), the top right.
const char* kVertexBody = R"(
attribute vec2 tkVertex;
uniform vec4 tkRect;
varying vec2 tkPosition;
void main() {
  tkPosition = tkRect.xy + tkVertex * tkRect.zw;
  gl_Position = vec4(tkVertex.x * 2.0 - 1.0, 1.0 - tkVertex.y * 2.0, 0.0, 1.0);
}
)";
}  // namespace

struct GlFragmentProgramLoader::Gl {
  QOpenGLContext context;
  QOffscreenSurface surface;
  // Stays null until the context has been made current once; the destructor takes null to mean
  // that there are no GL objects to delete.
  QOpenGLFunctions* f = nullptr;
  GLint maxTexture = 0, maxRenderbuffer = 0;
  GLuint fbo = 0, color = 0, quad = 0;
  // Size the renderbuffer storage was last made for. It starts as an invalid size, so the first
  // bindTarget allocates.
  QSize fboSize;
  struct Texture {
    // QImage::cacheKey of the source image. Changing an image's pixels changes its key, so it is
    // uploaded anew and the old texture leaves by age.
    qint64 key;
    GLuint id;
  };
  std::vector<Texture> textures;

  bool makeCurrent() { return context.makeCurrent(&surface); }

  ~Gl() {
    if (!f || !makeCurrent()) return;
    for (const Texture& t : textures) f->glDeleteTextures(1, &t.id);
    if (fbo) f->glDeleteFramebuffers(1, &fbo);
    if (color) f->glDeleteRenderbuffers(1, &color);
    if (quad) f->glDeleteBuffers(1, &quad);
    context.doneCurrent();
  }

  QString version() const {
    return context.isOpenGLES() ? QStringLiteral("#version 100\nprecision highp float;\n")
                                : QStringLiteral("#version 120\n");
  }

  // The texture of `image`, uploaded once while it stays among the recent ones.
  GLuint texture(const QImage& image) {
    // A hit moves to the back, which keeps the front the least recently used: from A B C D, using
    // B gives A C D B, and the next upload deletes A. A hit does not bind the texture; the caller
    // does.
    for (size_t i = 0; i < textures.size(); ++i)
      if (textures[i].key == image.cacheKey()) {
        const Texture t = textures[i];
        textures.erase(textures.begin() + long(i));
        textures.push_back(t);
        return t.id;
      }
    // This format stores bytes as R, G, B, A on either endianness, which is what GL_RGBA with
    // GL_UNSIGNED_BYTE reads.
    QImage pixels = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    // Sampling positions are normalised by the program, so a smaller copy of an image beyond
    // the driver's limit samples the same places.
    if (maxTexture > 0 && (pixels.width() > maxTexture || pixels.height() > maxTexture))
      pixels = pixels.scaled(std::min(pixels.width(), int(maxTexture)), std::min(pixels.height(), int(maxTexture)),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    GLuint id = 0;
    f->glGenTextures(1, &id);
    f->glBindTexture(GL_TEXTURE_2D, id);
    // No mipmaps are uploaded, and GL's default minifying filter would need them for the texture
    // to be complete.
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pixels.width(), pixels.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                    pixels.constBits());
    if (textures.size() >= kKeptTextures) {
      f->glDeleteTextures(1, &textures.front().id);
      textures.erase(textures.begin());
    }
    // The key is that of the image passed in. The converted copy has a key of its own, which no
    // later lookup would match.
    textures.push_back({image.cacheKey(), id});
    return id;
  }

  // Binds the framebuffer, reallocating its storage just when the size differs from the last
  // draw's. False means the driver rejects the combination, and nothing may be drawn.
  bool bindTarget(QSize size) {
    if (!fbo) {
      f->glGenFramebuffers(1, &fbo);
      f->glGenRenderbuffers(1, &color);
    }
    f->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    if (fboSize != size) {
      f->glBindRenderbuffer(GL_RENDERBUFFER, color);
      // OpenGL ES 2.0 itself guarantees no 8-bit colour renderbuffer, so there the target has 4
      // bits per channel.
      f->glRenderbufferStorage(GL_RENDERBUFFER, context.isOpenGLES() ? GL_RGBA4 : 0x8058 /* GL_RGBA8 */,
                               size.width(), size.height());
      f->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
      fboSize = size;
    }
    return f->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
};

namespace {

using Gl = GlFragmentProgramLoader::Gl;

// Owns one linked GL program. It must be held by a shared_ptr, because makeShader hands
// shared_from_this to the shaders.
class GlProgram final : public FragmentProgram, public std::enable_shared_from_this<GlProgram> {
 public:
  GlProgram(std::weak_ptr<Gl> gl, GLuint id) : gl(std::move(gl)), id(id) {}
  ~GlProgram() override {
    // When the loader has gone, its context took the GL program with it and there is nothing left
    // to delete.
    if (auto g = gl.lock(); g && g->makeCurrent()) {
      g->f->glDeleteProgram(id);
      g->context.doneCurrent();
    }
  }
  std::unique_ptr<FragmentShader> makeShader() override;

  std::weak_ptr<Gl> gl;
  GLuint id;
  // Locations of -1 mean that the linked program has no such uniform. compile fills these fields
  // in before it hands the program out.
  GLint floats = -1, floatCount = 0, rect = -1;
  std::array<GLint, kSamplers> samplers{-1, -1, -1, -1};
};

class GlShader final : public FragmentShader {
 public:
  // _program is declared before _floats and so is set first; the count is read from it because the
  // parameter has been moved from. Inputs start at 0.
  explicit GlShader(std::shared_ptr<GlProgram> program)
      : _program(std::move(program)), _floats(size_t(_program->floatCount), 0.0f) {}

  void setFloat(int index, float value) override {
    if (index >= 0 && size_t(index) < _floats.size()) _floats[size_t(index)] = value;
  }
  void setImage(int index, const QImage& image) override {
    if (index >= 0 && index < kSamplers) _images[size_t(index)] = image;
  }
  void setPixelRatio(double ratio) override { _ratio = ratio > 0 && std::isfinite(ratio) ? ratio : 1; }
  void setBlendMode(BlendMode mode) override { _blend = mode; }

  void fillRect(Canvas& canvas, const QRectF& rect) override {
    // Also keeps the divisions by width and height below away from zero.
    if (rect.isEmpty()) return;
    const std::shared_ptr<Gl> g = _program->gl.lock();
    if (!g || !g->makeCurrent()) return;
    QOpenGLFunctions& f = *g->f;
    // The target must fit the renderbuffer limit too; the floor of 1 keeps the clamp bounds in
    // order.
    const int cap = std::max(1, int(std::min(g->maxTexture, g->maxRenderbuffer)));
    // Part-covered pixels are rounded up: a width of 10.2 at ratio 1.5 is 15.3 pixels, so the
    // target is 16 wide.
    const QSize size(std::clamp(int(std::ceil(rect.width() * _ratio)), 1, cap),
                     std::clamp(int(std::ceil(rect.height() * _ratio)), 1, cap));
    const double rx = size.width() / rect.width(), ry = size.height() / rect.height();
    // The scale really drawn at. Normally it is the asked ratio (1.5 against 16 / 10.2 = 1.57);
    // for a target cut down by the cap it is less, as 10000 units on 4096 pixels give 0.4096.
    const double ratioX = std::min(_ratio, rx), ratioY = std::min(_ratio, ry);
    if (!g->bindTarget(size)) {
      g->context.doneCurrent();
      return;
    }
    f.glViewport(0, 0, size.width(), size.height());
    // The program's colours are stored as they are; the blend mode is applied later, by the
    // canvas.
    f.glDisable(GL_BLEND);
    f.glClearColor(0, 0, 0, 0);
    f.glClear(GL_COLOR_BUFFER_BIT);
    f.glUseProgram(_program->id);
    if (_program->floats >= 0) f.glUniform1fv(_program->floats, GLsizei(_floats.size()), _floats.data());
    // The span covers the whole target, not just the rectangle: 16 pixels at 1.5 are 10.67 units,
    // so pixels keep their exact scale and the last one runs past the edge.
    f.glUniform4f(_program->rect, float(rect.left()), float(rect.top()), float(size.width() / ratioX),
                  float(size.height() / ratioY));
    for (int i = 0; i < kSamplers; ++i) {
      if (_program->samplers[size_t(i)] < 0 || _images[size_t(i)].isNull()) continue;
      // The unit is chosen before texture() runs, since an upload binds to the active unit and
      // would otherwise replace another sampler's image.
      f.glActiveTexture(GL_TEXTURE0 + GLenum(i));
      f.glBindTexture(GL_TEXTURE_2D, g->texture(_images[size_t(i)]));
      f.glUniform1i(_program->samplers[size_t(i)], i);
    }
    f.glActiveTexture(GL_TEXTURE0);
    f.glBindBuffer(GL_ARRAY_BUFFER, g->quad);
    f.glEnableVertexAttribArray(0);
    f.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    f.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    f.glDisableVertexAttribArray(0);
    QImage out(size, QImage::Format_RGBA8888_Premultiplied);
    f.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Waits for the drawing to finish. Rows are 4 bytes a pixel, so they match QImage's 32-bit
    // aligned lines without padding.
    f.glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, out.bits());
    f.glBindFramebuffer(GL_FRAMEBUFFER, g->context.defaultFramebufferObject());
    g->context.doneCurrent();
    // GL's rows run bottom to top.
    out.mirror(false, true);
    Paint paint;
    paint.blendMode = _blend;
    paint.filterQuality = true;
    // Takes just the part that the rectangle covers, 15.3 of the 16 pixels in the example, so the
    // rounding up does not stretch the picture.
    canvas.drawImageRect(out, QRectF(0, 0, rect.width() * ratioX, rect.height() * ratioY), rect, paint);
  }

 private:
  std::shared_ptr<GlProgram> _program;
  std::vector<float> _floats;
  std::array<QImage, kSamplers> _images;
  double _ratio = 1;
  BlendMode _blend = BlendMode::srcOver;
};

std::unique_ptr<FragmentShader> GlProgram::makeShader() { return std::make_unique<GlShader>(shared_from_this()); }

// Returns a shader the caller must delete, or 0 with the driver's log in `error` when that is
// given.
GLuint compileStage(QOpenGLFunctions& f, GLenum kind, const QByteArray& source, QString* error) {
  const GLuint s = f.glCreateShader(kind);
  const char* text = source.constData();
  f.glShaderSource(s, 1, &text, nullptr);
  f.glCompileShader(s);
  GLint ok = 0;
  f.glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (ok) return s;
  GLint length = 0;
  f.glGetShaderiv(s, GL_INFO_LOG_LENGTH, &length);
  // At least one byte, so that there is a terminated string even when the driver reports no log.
  QByteArray log(std::max(length, 1), '\0');
  f.glGetShaderInfoLog(s, GLsizei(log.size()), nullptr, log.data());
  if (error) *error = QString::fromUtf8(log.constData()).trimmed();
  f.glDeleteShader(s);
  return 0;
}

}  // namespace

GlFragmentProgramLoader::GlFragmentProgramLoader() = default;
GlFragmentProgramLoader::~GlFragmentProgramLoader() = default;

bool GlFragmentProgramLoader::isAvailable() const { return !_tried || _gl != nullptr; }

bool GlFragmentProgramLoader::makeContext() const {
  if (_tried) return _gl != nullptr;
  // Set before anything can fail, so a failed try is final and later calls return at once.
  _tried = true;
  auto gl = std::make_shared<Gl>();
  if (!gl->context.create()) return false;
  gl->surface.setFormat(gl->context.format());
  gl->surface.create();
  if (!gl->surface.isValid() || !gl->makeCurrent()) return false;
  gl->f = gl->context.functions();
  gl->f->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &gl->maxTexture);
  gl->f->glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &gl->maxRenderbuffer);
  // Order for a triangle strip: top left, top right, bottom left, bottom right.
  const GLfloat corners[] = {0, 0, 1, 0, 0, 1, 1, 1};
  gl->f->glGenBuffers(1, &gl->quad);
  gl->f->glBindBuffer(GL_ARRAY_BUFFER, gl->quad);
  gl->f->glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  gl->context.doneCurrent();
  // Published only when complete; on the early returns above the half-made object dies with `f`
  // still null.
  _gl = std::move(gl);
  return true;
}

QString GlFragmentProgramLoader::renderer() const {
  if (!makeContext() || !_gl->makeCurrent()) return {};
  const QString name = QString::fromLatin1(reinterpret_cast<const char*>(_gl->f->glGetString(GL_RENDERER)));
  _gl->context.doneCurrent();
  return name;
}

std::shared_ptr<FragmentProgram> GlFragmentProgramLoader::compile(const QString& source, QString* error) {
  if (!makeContext()) {
    if (error) *error = QStringLiteral("no OpenGL context can be made here");
    return nullptr;
  }
  if (!_gl->makeCurrent()) {
    if (error) *error = QStringLiteral("the OpenGL context could not be made current");
    return nullptr;
  }
  QOpenGLFunctions& f = *_gl->f;
  const QString version = _gl->version();
  const GLuint vs = compileStage(f, GL_VERTEX_SHADER, (version + QLatin1String(kVertexBody)).toUtf8(), error);
  // Skipped after a vertex failure, which leaves that stage's message in `error`.
  const GLuint fs = vs ? compileStage(f, GL_FRAGMENT_SHADER, (version + source).toUtf8(), error) : 0;
  std::shared_ptr<GlProgram> program;
  if (vs && fs) {
    const GLuint id = f.glCreateProgram();
    f.glAttachShader(id, vs);
    f.glAttachShader(id, fs);
    // Takes effect at linking, so it has to come before it. fillRect feeds the corners to
    // attribute 0.
    f.glBindAttribLocation(id, 0, "tkVertex");
    f.glLinkProgram(id);
    GLint ok = 0;
    f.glGetProgramiv(id, GL_LINK_STATUS, &ok);
    if (ok) {
      program = std::make_shared<GlProgram>(_gl, id);
      program->rect = f.glGetUniformLocation(id, "tkRect");
      program->floats = f.glGetUniformLocation(id, "tkFloats");
      GLint count = 0;
      f.glGetProgramiv(id, GL_ACTIVE_UNIFORMS, &count);
      for (GLint i = 0; i < count; ++i) {
        char name[64] = {};
        GLint size = 0;
        GLenum type = 0;
        f.glGetActiveUniform(id, GLuint(i), sizeof name, nullptr, &size, &type, name);
        // Drivers list an array as "tkFloats[0]" with its element count as the size, hence the
        // prefix test.
        if (QByteArray(name).startsWith("tkFloats")) program->floatCount = size;
      }
      for (int i = 0; i < kSamplers; ++i)
        program->samplers[size_t(i)] = f.glGetUniformLocation(id, QByteArray("tkSampler").append(QByteArray::number(i)));
    } else {
      GLint length = 0;
      f.glGetProgramiv(id, GL_INFO_LOG_LENGTH, &length);
      QByteArray log(std::max(length, 1), '\0');
      f.glGetProgramInfoLog(id, GLsizei(log.size()), nullptr, log.data());
      if (error) *error = QString::fromUtf8(log.constData()).trimmed();
      f.glDeleteProgram(id);
    }
  }
  // A linked program keeps what it needs of its stages; GL frees them once they are no longer
  // attached.
  if (vs) f.glDeleteShader(vs);
  if (fs) f.glDeleteShader(fs);
  _gl->context.doneCurrent();
  return program;
}

void GlFragmentProgramLoader::load(const QString& asset, std::function<void(std::shared_ptr<FragmentProgram>)> onLoaded,
                                   std::function<void(const QString& error)> onError) {
  QString error;
  std::shared_ptr<FragmentProgram> program;
  QFile file(QStringLiteral(":/") + asset);
  if (!file.open(QIODevice::ReadOnly))
    error = QStringLiteral("no program asset ") + asset;
  else if (!(program = compile(QString::fromUtf8(file.readAll()), &error)))
    error = asset + QStringLiteral(": ") + error;
  // Captures copies and not the loader, so delivery still works if the loader is destroyed first;
  // its program then draws nothing.
  auto deliver = [program, error, onLoaded = std::move(onLoaded), onError = std::move(onError)] {
    if (program) {
      if (onLoaded) onLoaded(program);
    } else if (onError) {
      onError(error);
    }
  };
  // Without an application there is no event loop to post to, and the callback runs before load
  // returns.
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, std::move(deliver), Qt::QueuedConnection);
  else
    deliver();
}

}  // namespace tk
