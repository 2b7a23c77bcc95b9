// The script engine, in a library of its own: Qt's script engine is loaded into the process only
// when the first profile script runs, not at every start. The native library opens it by path
// (gui/script_eval.cpp).

#include "platform/native/gui/script_eval.h"

#include <QJSEngine>
#include <QJSValue>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace ovplat::native::script {

namespace {

QString qtext(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

std::string errorText(const QJSValue& error) {
  QString text = error.toString();
  const QJSValue line = error.property(QStringLiteral("lineNumber"));
  if (line.isNumber()) text += QStringLiteral(" (line %1)").arg(line.toInt());
  return text.toStdString();
}

// Bytes resident in this process; 0 when the system does not tell.
std::size_t residentBytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  unsigned long long size = 0, resident = 0;
  const int read = std::fscanf(statm, "%llu %llu", &size, &resident);
  std::fclose(statm);
  return read == 2 ? std::size_t(resident) * std::size_t(sysconf(_SC_PAGESIZE)) : 0;
}

// Stops the engine when the time limit passes, or when the process has grown by more than the
// memory bound since the evaluation began, before the evaluation ends. The growth is sampled
// every few milliseconds; one allocation of the language's own (a long string) may overshoot.
class Watchdog final {
public:
  enum class Reason { none, time, memory };

  Watchdog(QJSEngine& engine, std::chrono::milliseconds limit, std::size_t memoryLimit)
      : _thread([this, &engine, limit, memoryLimit] {
          const std::size_t baseline = residentBytes();
          const auto deadline = std::chrono::steady_clock::now() + limit;
          std::unique_lock lock(_mutex);
          for (;;) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) {
              _reason = Reason::time;
              break;
            }
            const auto wait = std::min<std::chrono::steady_clock::duration>(deadline - now, kSampleEvery);
            if (_wake.wait_for(lock, wait, [this] { return _done; })) return;
            const std::size_t resident = residentBytes();
            if (baseline && resident > baseline && resident - baseline > memoryLimit) {
              _reason = Reason::memory;
              break;
            }
          }
          engine.setInterrupted(true);
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(_mutex);
      _done = true;
    }
    _wake.notify_all();
    _thread.join();
  }
  Reason reason() {
    std::lock_guard lock(_mutex);
    return _reason;
  }

private:
  static constexpr std::chrono::milliseconds kSampleEvery{5};
  std::mutex _mutex;
  std::condition_variable _wake;
  bool _done = false;
  Reason _reason = Reason::none;
  std::thread _thread;
};

constexpr auto kPrelude = R"JS(
var console = { log: function () {}, info: function () {}, warn: function () {}, error: function () {}, debug: function () {} };
)JS";

}  // namespace

using gui::ScriptOutcome;

static ScriptOutcome evaluate(const std::string& script, const std::string& config, std::chrono::milliseconds limit,
                              std::size_t memoryLimit) {
  QJSEngine engine;  // no extensions installed: the script sees only the language's own objects
  Watchdog watchdog(engine, limit, memoryLimit);
  const auto stopped = [&] { return watchdog.reason() != Watchdog::Reason::none; };
  const auto timedOut = [&] {
    if (watchdog.reason() == Watchdog::Reason::memory)
      return ScriptOutcome{false, "the script used more than " + std::to_string(memoryLimit >> 20) +
                                      " MiB of memory and was stopped"};
    const std::string span = limit.count() % 1000 ? std::to_string(limit.count()) + " ms"
                                                  : std::to_string(limit.count() / 1000) + " s";
    return ScriptOutcome{false, "the script ran longer than " + span + " and was stopped"};
  };
  engine.evaluate(QString::fromLatin1(kPrelude));
  const QJSValue loaded = engine.evaluate(qtext(script), QStringLiteral("script.js"));
  if (stopped()) return timedOut();
  if (loaded.isError()) return {false, errorText(loaded)};
  const QJSValue main = engine.globalObject().property(QStringLiteral("main"));
  if (!main.isCallable()) return {false, "the script defines no main(config) function"};
  const QJSValue json = engine.globalObject().property(QStringLiteral("JSON"));
  const QJSValue parsed = json.property(QStringLiteral("parse")).callWithInstance(json, {qtext(config)});
  if (parsed.isError()) return {false, "the configuration is not valid JSON: " + errorText(parsed)};
  const QJSValue result = main.call({parsed});
  if (stopped()) return timedOut();
  if (result.isError()) return {false, errorText(result)};
  const QJSValue text = json.property(QStringLiteral("stringify")).callWithInstance(json, {result});
  if (stopped()) return timedOut();
  if (text.isError()) return {false, errorText(text)};
  if (!text.isString()) return {false, "main(config) returned nothing that can be written as JSON"};
  return {true, text.toString().toStdString()};
}

}  // namespace ovplat::native::script

// The library's one entry: the loader in the native library finds it by this name.
extern "C" __attribute__((visibility("default"))) int ov_script_evaluate(const char* script, std::size_t scriptSize,
                                                                        const char* config, std::size_t configSize,
                                                                        long long limitMs, std::size_t memoryLimit,
                                                                        void (*answer)(void* context, const char* text,
                                                                                       std::size_t size),
                                                                        void* context) {
  try {
    const auto outcome = ovplat::native::script::evaluate(std::string(script, scriptSize), std::string(config, configSize),
                                                          std::chrono::milliseconds(limitMs), memoryLimit);
    answer(context, outcome.text.data(), outcome.text.size());
    return outcome.ok ? 1 : 0;
  } catch (const std::exception& error) {
    const std::string text = std::string("the script engine failed: ") + error.what();
    answer(context, text.data(), text.size());
    return 0;
  }
}
