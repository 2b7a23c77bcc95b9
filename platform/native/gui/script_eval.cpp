#include "platform/native/gui/script_eval.h"

#include <QJSEngine>
#include <QJSValue>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace ovplat::native::gui {

namespace {

QString qtext(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

std::string errorText(const QJSValue& error) {
  QString text = error.toString();
  const QJSValue line = error.property(QStringLiteral("lineNumber"));
  if (line.isNumber()) text += QStringLiteral(" (line %1)").arg(line.toInt());
  return text.toStdString();
}

// Stops the engine when the limit passes before the evaluation ends.
class Watchdog final {
public:
  Watchdog(QJSEngine& engine, std::chrono::milliseconds limit)
      : _thread([this, &engine, limit] {
          std::unique_lock lock(_mutex);
          if (!_wake.wait_for(lock, limit, [this] { return _done; })) {
            _fired = true;
            engine.setInterrupted(true);
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(_mutex);
      _done = true;
    }
    _wake.notify_all();
    _thread.join();
  }
  bool fired() {
    std::lock_guard lock(_mutex);
    return _fired;
  }

private:
  std::mutex _mutex;
  std::condition_variable _wake;
  bool _done = false;
  bool _fired = false;
  std::thread _thread;
};

constexpr auto kPrelude = R"JS(
var console = { log: function () {}, info: function () {}, warn: function () {}, error: function () {}, debug: function () {} };
)JS";

}  // namespace

ScriptOutcome evaluateScript(const std::string& script, const std::string& config, std::chrono::milliseconds limit) {
  QJSEngine engine;  // no extensions installed: the script sees only the language's own objects
  const auto timedOut = [&] {
    const std::string span = limit.count() % 1000 ? std::to_string(limit.count()) + " ms"
                                                  : std::to_string(limit.count() / 1000) + " s";
    return ScriptOutcome{false, "the script ran longer than " + span + " and was stopped"};
  };
  Watchdog watchdog(engine, limit);
  engine.evaluate(QString::fromLatin1(kPrelude));
  const QJSValue loaded = engine.evaluate(qtext(script), QStringLiteral("script.js"));
  if (watchdog.fired()) return timedOut();
  if (loaded.isError()) return {false, errorText(loaded)};
  const QJSValue main = engine.globalObject().property(QStringLiteral("main"));
  if (!main.isCallable()) return {false, "the script defines no main(config) function"};
  const QJSValue json = engine.globalObject().property(QStringLiteral("JSON"));
  const QJSValue parsed = json.property(QStringLiteral("parse")).callWithInstance(json, {qtext(config)});
  if (parsed.isError()) return {false, "the configuration is not valid JSON: " + errorText(parsed)};
  const QJSValue result = main.call({parsed});
  if (watchdog.fired()) return timedOut();
  if (result.isError()) return {false, errorText(result)};
  const QJSValue text = json.property(QStringLiteral("stringify")).callWithInstance(json, {result});
  if (watchdog.fired()) return timedOut();
  if (text.isError()) return {false, errorText(text)};
  if (!text.isString()) return {false, "main(config) returned nothing that can be written as JSON"};
  return {true, text.toString().toStdString()};
}

}  // namespace ovplat::native::gui
