#include "platform/native/gui/script_eval.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace ovplat::native::gui {

namespace {

constexpr char kScriptLibrary[] = "liborvane_script.so";

using Evaluate = int (*)(const char*, std::size_t, const char*, std::size_t, long long, std::size_t,
                         void (*)(void*, const char*, std::size_t), void*);

// The folder of the module that holds this code (the native library, or a program linking it),
// then the executable's: the engine is opened by absolute path from there only, never from the
// loader's search path or the working folder.
std::vector<std::filesystem::path> libraryFolders() {
  std::vector<std::filesystem::path> folders;
  Dl_info info{};
  if (::dladdr(reinterpret_cast<const void*>(&evaluateScript), &info) && info.dli_fname && info.dli_fname[0] == '/')
    folders.push_back(std::filesystem::path(info.dli_fname).parent_path());
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error && (folders.empty() || exe.parent_path() != folders.front())) folders.push_back(exe.parent_path());
  return folders;
}

struct Engine {
  Evaluate evaluate = nullptr;
  std::string failure;  // why it could not be opened
};

// Opened once, on the first script, and kept for the life of the process.
const Engine& engine() {
  static const Engine opened = [] {
    Engine e;
    for (const auto& folder : libraryFolders()) {
      const std::string path = (folder / kScriptLibrary).string();
      if (::access(path.c_str(), F_OK) != 0) continue;
      void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!handle) {
        const char* why = ::dlerror();
        e.failure = "the script engine could not be loaded: " + std::string(why ? why : path);
        return e;
      }
      e.evaluate = reinterpret_cast<Evaluate>(::dlsym(handle, "ov_script_evaluate"));
      if (!e.evaluate) e.failure = "the script engine could not be loaded: " + path + " has no entry";
      return e;
    }
    e.failure = std::string("the script engine could not be loaded: ") + kScriptLibrary + " is missing";
    return e;
  }();
  return opened;
}

}  // namespace

ScriptOutcome evaluateScript(const std::string& script, const std::string& config, std::chrono::milliseconds limit,
                             std::size_t memoryLimit) {
  const Engine& e = engine();
  if (!e.evaluate) return {false, e.failure};
  ScriptOutcome outcome;
  outcome.ok = e.evaluate(script.data(), script.size(), config.data(), config.size(), limit.count(), memoryLimit,
                          [](void* context, const char* text, std::size_t size) {
                            static_cast<std::string*>(context)->assign(text, size);
                          },
                          &outcome.text) != 0;
  return outcome;
}

}  // namespace ovplat::native::gui
