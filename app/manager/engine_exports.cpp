// The C interface of libapp.so toward the runner.

#include "app/manager/app_engine.h"
#include "runner/engine_interface.h"

#define OV_ENGINE_EXPORT extern "C" __attribute__((visibility("default")))

struct OvEngine {
  std::unique_ptr<ov::AppEngine> app;
};

namespace {

QStringList texts(int32_t argc, const char* const* argv) {
  QStringList list;
  // A null argv gives an empty list whatever argc says, and a null entry becomes an empty string,
  // so the arguments after it keep their positions.
  for (int32_t i = 0; i < argc && argv; ++i) list.append(QString::fromUtf8(argv[i] ? argv[i] : ""));
  return list;
}

}  // namespace

OV_ENGINE_EXPORT OvEngine* ov_engine_create(const OvEngineProject* project, void* hostWindow, int32_t width, int32_t height) {
  // A struct larger than the one compiled here passes the size check, but the version must match
  // exactly.
  if (!project || project->size < sizeof(OvEngineProject) || project->version != OV_ENGINE_INTERFACE_VERSION || !hostWindow)
    return nullptr;
  // Exceptions must not cross the C boundary, so a std::exception thrown during construction
  // becomes a null handle.
  try {
    auto engine = std::make_unique<OvEngine>();
    engine->app = std::make_unique<ov::AppEngine>(texts(project->argc, project->argv), static_cast<QWindow*>(hostWindow),
                                                  QSize(width, height));
    // Ownership passes to the caller, who ends it with ov_engine_destroy.
    return engine.release();
  } catch (const std::exception&) {
    return nullptr;
  }
}

OV_ENGINE_EXPORT void* ov_engine_view(OvEngine* engine) { return engine ? engine->app->view() : nullptr; }

OV_ENGINE_EXPORT void ov_engine_hand_off(OvEngine* engine, int32_t argc, const char* const* argv) {
  if (engine) engine->app->handOff(texts(argc, argv));
}

OV_ENGINE_EXPORT void ov_engine_destroy(OvEngine* engine) { delete engine; }
