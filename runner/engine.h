#pragma once

// The UI engine as the runner sees it: the UI program's library libapp.so, opened from the
// executable's folder only, its project (the entry-point arguments) and the view it makes.

#include <QStringList>
#include <QWindow>

#include <filesystem>
#include <memory>

#include "runner/engine_interface.h"

namespace ovrunner {

struct EngineProject {
  QStringList entrypointArguments;
};

class Engine final {
public:
  // Opens the library at `library` (executableFolder()/libapp.so by default); null when it or
  // one of its entry points is missing.
  static std::unique_ptr<Engine> open(const std::filesystem::path& library = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Starts the UI program with its view inside `host`; false when it made none.
  bool start(const EngineProject& project, QWindow* host, QSize size);
  // The engine's view, a child of the host window; null before start.
  QWindow* view() const;
  void handOff(const QStringList& arguments);
  // Shuts the UI program down; also done by the destructor.
  void shutdown();

private:
  Engine() = default;
  void* _library = nullptr;
  OvEngineCreate _create = nullptr;
  OvEngineView _view = nullptr;
  OvEngineHandOff _handOff = nullptr;
  OvEngineDestroy _destroy = nullptr;
  OvEngine* _engine = nullptr;
};

}  // namespace ovrunner
