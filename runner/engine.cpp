#include "runner/engine.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runner/native_library.h"

namespace ovrunner {

namespace {

// Holds UTF-8 copies of texts for a C array of pointers.
struct Utf8Arguments {
  explicit Utf8Arguments(const QStringList& texts) {
    for (const QString& text : texts) storage.push_back(text.toStdString());
    for (const std::string& s : storage) pointers.push_back(s.c_str());
  }
  std::vector<std::string> storage;
  std::vector<const char*> pointers;
};

}  // namespace

std::unique_ptr<Engine> Engine::open(const std::filesystem::path& library) {
  std::filesystem::path path = library;
  if (path.empty()) {
    const auto folder = executableFolder();
    if (folder.empty()) return nullptr;
    path = folder / OV_ENGINE_LIBRARY_FILE;
  }
  if (!path.is_absolute()) return nullptr;
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "OstrelVeltra: cannot load the UI program: %s\n", ::dlerror());
    return nullptr;
  }
  std::unique_ptr<Engine> engine(new Engine);
  engine->_library = handle;
  engine->_create = reinterpret_cast<OvEngineCreate>(::dlsym(handle, OV_ENGINE_CREATE));
  engine->_view = reinterpret_cast<OvEngineView>(::dlsym(handle, OV_ENGINE_VIEW));
  engine->_handOff = reinterpret_cast<OvEngineHandOff>(::dlsym(handle, OV_ENGINE_HAND_OFF));
  engine->_destroy = reinterpret_cast<OvEngineDestroy>(::dlsym(handle, OV_ENGINE_DESTROY));
  if (!engine->_create || !engine->_view || !engine->_destroy) return nullptr;
  return engine;
}

Engine::~Engine() {
  shutdown();
  // The library stays loaded: objects it made (Qt metatypes, static state) may outlive this.
}

bool Engine::start(const EngineProject& project, QWindow* host, QSize size) {
  shutdown();
  Utf8Arguments args(project.entrypointArguments);
  const OvEngineProject c{sizeof(OvEngineProject), OV_ENGINE_INTERFACE_VERSION, int32_t(args.pointers.size()),
                          args.pointers.data()};
  _engine = _create(&c, host, size.width(), size.height());
  return _engine && view();
}

QWindow* Engine::view() const { return _engine ? static_cast<QWindow*>(_view(_engine)) : nullptr; }

void Engine::handOff(const QStringList& arguments) {
  if (!_engine || !_handOff) return;
  Utf8Arguments args(arguments);
  _handOff(_engine, int32_t(args.pointers.size()), args.pointers.data());
}

void Engine::shutdown() {
  if (_engine) _destroy(std::exchange(_engine, nullptr));
}

}  // namespace ovrunner
