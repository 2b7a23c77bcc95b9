#pragma once

// The configuration's providers: proxy providers, whose proxies join the groups that "use"
// them, and rule providers, whose rules RULE-SET rules name. Each is fetched over HTTP into
// its file (again every interval), read from a file, or given inline; proxy providers may
// filter and rename their proxies and test them on their own health-check timer.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/lib/config/config.h"
#include "platform/core/lib/control/methods.h"
#include "platform/core/lib/route/router.h"

namespace ovplat::core {

struct Provider {
  std::string name;
  bool rules = false;   // a rule provider; a proxy provider otherwise
  std::string vehicle;  // "http", "file" or "inline"
  std::string url;
  std::string path;       // absolute; empty for inline
  int64_t interval = 0;   // seconds between downloads; 0: only when asked
  std::string filter, excludeFilter;
  Json override = Json::object();  // "additional-prefix", "additional-suffix", "udp", "skip-cert-verify"
  bool healthCheck = false;
  std::string healthUrl;
  int64_t healthInterval = 0;  // seconds
  int64_t healthTimeout = 0;   // milliseconds; the core's when 0
  std::string behavior = "classical", format = "yaml";  // rule providers

  std::vector<Json> proxies;       // after the filters and the override
  std::vector<std::string> payload;  // rule providers: the entries as written
  Json subscriptionInfo = nullptr;   // {"Upload", "Download", "Total", "Expire"}
  std::string updatedAt;             // ISO-8601
  std::string error;                 // why the last load or download failed
};

// The configuration's "proxy-providers" and "rule-providers" sections. Throws ConfigError.
std::vector<Provider> readProviders(const Json& topLevel, const std::string& homeDir);
// A profile's top level with an overlay's top-level keys laid over it.
Json layeredTopLevel(const std::string& baseText, const std::string& overlayText);
// "upload=1; download=2; total=3; expire=4" as the counters; null when none is there.
Json subscriptionCounters(const std::string& header);

class ProviderSet {
public:
  // `changed` runs after a proxy provider's proxies changed, to rebuild the configuration.
  ProviderSet(boost::asio::any_io_executor executor, Router& router, std::function<void()> changed);
  ~ProviderSet();

  // Replaces the providers with those of a new configuration: each reads its file or inline
  // content now; HTTP ones whose file is missing or older than their interval download at once.
  void load(std::vector<Provider> providers, int64_t defaultTimeoutMs);
  // The reading half of `load`, which needs nothing of a set: each provider's file content
  // taken (a failure stays as its error). Runs away from the event loop.
  static void readContents(std::vector<Provider>& providers);
  // The other half: takes providers whose contents were read, starts their timers and downloads.
  void install(std::vector<Provider> providers, int64_t defaultTimeoutMs);
  // `config` with the proxy providers' proxies added to it and to the groups that use them,
  // RULE-SET rules expanded, and the lists indexed by name.
  Config withProviders(Config config, const Json& topLevel) const;
  static Config withProviders(Config config, const Json& topLevel, const std::vector<Provider>& providers);
  const std::vector<Provider>& providers() const { return _providers; }
  // Where update() reads a downloaded content (an executor of another thread); none: in place.
  void setWorker(boost::asio::any_io_executor worker) { _worker = std::move(worker); }

  // Receives a warning line for each provider that failed to load or update, with its name.
  void onWarning(std::function<void(const std::string&)> sink) { _warn = std::move(sink); }

  Json list() const;
  // Starts the health check of the proxy provider `name` now; false when there is none.
  bool checkHealthNow(const std::string& name);
  Json get(const std::string& name) const;  // null when there is none of that name
  // Downloads (HTTP) or reads again (file); throws MethodError.
  boost::asio::awaitable<void> update(std::string name);
  // Takes `data` as the provider's content, as if downloaded; throws MethodError.
  void sideLoad(const std::string& name, const std::string& data);

private:
  Provider* find(const std::string& name);
  // takeContent on the worker (in place without one); throws what it throws.
  boost::asio::awaitable<void> takeOffLoop(Provider& next, std::string body);
  void schedule(const std::string& name);
  void updateInBackground(const std::string& name);  // a failure stays as the provider's error
  void scheduleHealth(const std::string& name);
  void warn(const Provider& provider, const std::string& why) const;
  boost::asio::awaitable<void> checkHealth(std::string name);

  boost::asio::any_io_executor _executor;
  boost::asio::any_io_executor _worker;
  Router& _router;
  std::function<void()> _changed;
  std::function<void(const std::string&)> _warn;
  std::vector<Provider> _providers;
  int64_t _defaultTimeoutMs = 5000;
  std::shared_ptr<bool> _alive;  // false once the providers are replaced: timers of old ones end
  std::vector<std::shared_ptr<boost::asio::steady_timer>> _timers;
};

// Compiles the rule set `name` of the rule-provider cache folder ("providers/rules" in the home
// folder), downloading it from `url` into that file first when `url` is not empty. Domain and
// ipcidr sets are written beside it in the binary form, as `name` + ".mrs". Answers
// {"behavior", "format"} of the source. Throws MethodError or ConfigError.
boost::asio::awaitable<Json> compileRuleSetFile(boost::asio::any_io_executor executor, std::string homeDir,
                                                std::string name, std::string url);

// The record the program reads: {"name", "type", "path", "count", "subscription-info",
// "vehicle-type", "update-at", "error"} ("error": why the last load or update failed, else null).
Json providerRecord(const Provider& provider);

}  // namespace ovplat::core
