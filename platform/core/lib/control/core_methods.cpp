// The control methods the core answers in turn, each by its handler in one table; the calls
// that answer later (delay tests, downloads, probes, compiles) go their own way (core.cpp).

#include "platform/core/lib/control/core.h"

#include <malloc.h>
#include <unistd.h>

#include <fstream>

#include "platform/core/lib/config/config_decrypt.h"
#include "platform/core/lib/config/profile_build.h"
#include "platform/core/lib/control/call_args.h"
#include "platform/core/lib/control/resident_parts.h"
#include "platform/core/lib/outbound/proxy_check.h"
#include "platform/core/lib/outbound/share_link.h"
#include "platform/core/lib/route/rule_set.h"
#include "platform/os/code_pages.h"

namespace ovplat::core {

namespace {

using call_args::flag;
using call_args::list;
using call_args::text;

Json traffic(const TrafficFigures& f) { return {{"up", f.up}, {"down", f.down}}; }

Json memoryStats() {
  uint64_t rssPages = 0, ignored = 0;
  std::ifstream statm("/proc/self/statm");
  statm >> ignored >> rssPages;
  const struct mallinfo2 info = mallinfo2();
  const ResidentParts parts = residentParts();
  // Large blocks are mapped apart from the arenas (hblkhd): in use all the same.
  return {{"rss", rssPages * uint64_t(sysconf(_SC_PAGESIZE))}, {"heap-inuse", info.uordblks + info.hblkhd},
          {"heap-idle", info.fordblks}, {"stack-inuse", parts.stacks}, {"runtime-other", parts.outsideHeapAndStacks}};
}

}  // namespace

Core::Handler Core::handlerOf(std::string_view method) {
  struct Entry {
    std::string_view name;
    Handler handler;
  };
  // Written inside a member so that the handlers reach the core's parts.
  static const Entry table[] = {
      {"core.init",
       [](Core& c, const std::string&, const Json& args) -> Json {
         c._homeDir = text(args, "home-dir");
         c._mitm.setHomeDir(c._homeDir);
         c._initialized = true;
         return nullptr;
       }},
      {"core.initialized", [](Core& c, const std::string&, const Json&) -> Json { return c._initialized; }},
      {"core.gc",
       [](Core&, const std::string&, const Json&) -> Json {
         malloc_trim(0);
         ovplat::releaseCodePages();
         return nullptr;
       }},
      {"core.memory", [](Core&, const std::string&, const Json&) -> Json { return memoryStats(); }},
      {"tun.state",
       [](Core& c, const std::string&, const Json&) -> Json {
         return {{"running", c._tun.running()}, {"device", c._tun.device()}, {"offloading", c._tun.offloading()}};
       }},
      {"config.setup",
       [](Core& c, const std::string&, const Json& args) -> Json {
         SetupCall call = c.setupCall(args);
         CompiledConfig compiled = compileSetup(call.source);
         c.finishSetup(std::move(call), std::move(compiled));
         return nullptr;
       }},
      {"config.update",
       [](Core& c, const std::string&, const Json& args) -> Json {
         const UpdateCall call = updateCall(args);
         c.swapIn(c.compileUpdate(call), call.options ? &*call.options : nullptr);
         return nullptr;
       }},
      {"config.validate", [](Core& c, const std::string&, const Json& args) -> Json { return validateProfile(text(args, "path"), c._homeDir); }},
      {"listener.start",
       [](Core& c, const std::string&, const Json&) -> Json {
         const Config& config = c._router.config();
         c._listening = true;
         c._inbounds.apply(config);
         if (config.mixedPort == 0) return nullptr;
         try {
           c._listener.start(config.listenAddress(), config.mixedPort);
         } catch (const boost::system::system_error& e) {
           c._listening = false;
           c._log.error("Cannot listen on " + config.listenAddress() + ":" + std::to_string(config.mixedPort) + ": " + e.code().message());
           throw MethodError{"listener_failed", "cannot listen on " + config.listenAddress() + ":" + std::to_string(config.mixedPort) + ": " + e.code().message(), nullptr};
         }
         c.routesChanged();
         return nullptr;
       }},
      {"listener.stop",
       [](Core& c, const std::string&, const Json&) -> Json {
         c._listening = false;
         c._listener.stop();
         c._inbounds.stop();
         c.routesChanged();
         return nullptr;
       }},
      {"traffic.current", [](Core& c, const std::string&, const Json& args) -> Json { return traffic(c._tracker.current(flag(args, "only-proxy", false))); }},
      {"traffic.total", [](Core& c, const std::string&, const Json& args) -> Json { return traffic(c._tracker.total(flag(args, "only-proxy", false))); }},
      {"traffic.reset",
       [](Core& c, const std::string&, const Json&) -> Json {
         c._tracker.reset();
         return nullptr;
       }},
      {"connection.list", [](Core& c, const std::string&, const Json&) -> Json { return c._tracker.list(); }},
      {"connection.count", [](Core& c, const std::string&, const Json&) -> Json { return c._tracker.count(); }},
      {"connection.close",
       [](Core& c, const std::string&, const Json& args) -> Json {
         c._tracker.close(text(args, "id"));  // an id already gone is no failure: it is closed
         return nullptr;
       }},
      {"connection.closeAll",
       [](Core& c, const std::string&, const Json&) -> Json {
         c._tracker.closeAll();
         return nullptr;
       }},
      {"connection.reset",
       [](Core& c, const std::string&, const Json&) -> Json {
         // No connection outlives a reset: the same as closing them all, counters kept.
         c._tracker.closeAll();
         return nullptr;
       }},
      {"dns.clearCache",
       [](Core& c, const std::string&, const Json&) -> Json {
         c._resolver.clearCache();
         return nullptr;
       }},
      {"log.start",
       [](Core& c, const std::string&, const Json&) -> Json {
         c._log.start();
         return nullptr;
       }},
      {"log.stop",
       [](Core& c, const std::string&, const Json&) -> Json {
         c._log.stop();
         return nullptr;
       }},
      {"config.decrypt",
       [](Core&, const std::string&, const Json& args) -> Json { return decryptConfigFile(text(args, "path"), text(args, "age-secret-key")); }},
      {"config.read", [](Core&, const std::string&, const Json& args) -> Json { return yamlFileToJson(text(args, "path")); }},
      {"profile.base", [](Core&, const std::string&, const Json& args) -> Json { return profileBase(text(args, "path")); }},
      {"profile.outbounds", [](Core&, const std::string&, const Json& args) -> Json { return profileOutbounds(text(args, "path")); }},
      {"profile.build",
       [](Core& c, const std::string&, const Json& args) -> Json {
         if (c._homeDir.empty()) throw MethodError{"not_initialized", "profile.build before core.init", nullptr};
         return buildProfile(text(args, "path"), text(args, "overlay"), c._homeDir + "/responses");
       }},
      {"proxy.definition", [](Core& c, const std::string&, const Json& args) -> Json { return c._router.definition(text(args, "name")); }},
      // The rules as written: a RULE-SET stays one rule, not the entries it routes by.
      {"rule.list", [](Core& c, const std::string&, const Json&) -> Json { return Router::rulesRecord(c._baseConfig->rules); }},
      {"proxy.list", [](Core& c, const std::string&, const Json&) -> Json { return c._router.proxies(); }},
      {"proxy.select",
       [](Core& c, const std::string&, const Json& args) -> Json {
         std::string message;
         // A refusal is a result with a message, as the program reads it.
         const bool changed = c._router.select(text(args, "group-name"), text(args, "proxy-name"), message);
         if (changed) c.routesChanged();
         return {{"message", message}, {"changed", changed}};
       }},
      {"shareLink.decode",
       [](Core&, const std::string&, const Json& args) -> Json {
         Json out = Json::array();
         for (const auto& line : list(args, "lines", "a list of texts")) {
           // A line that gives nothing answers an empty entry: the program reads entries by line.
           const DecodedLine decoded = line.is_string() ? decodeShareLine(line.get<std::string>()) : DecodedLine{};
           out.push_back(decoded.proxies);
         }
         return out;
       }},
      {"shareLink.encode",
       [](Core&, const std::string&, const Json& args) -> Json {
         Json out = Json::array();
         for (const auto& proxy : list(args, "proxies", "a list of proxy objects")) out.push_back(encodeShareLink(proxy));  // "" where a kind has no link form
         return out;
       }},
      {"proxy.validate", [](Core&, const std::string&, const Json& args) -> Json { return validateProxies(list(args, "proxies", "a list of proxy objects")); }},
      {"proxy.convert", [](Core&, const std::string&, const Json& args) -> Json { return convertProxies(text(args, "path")); }},
      {"filter.validate", [](Core&, const std::string&, const Json& args) -> Json { return validateFilters(list(args, "filters", "a list of texts")); }},
      {"provider.list", [](Core& c, const std::string&, const Json&) -> Json { return c._providers.list(); }},
      {"provider.get", [](Core& c, const std::string&, const Json& args) -> Json { return c._providers.get(text(args, "name")); }},
      {"provider.sideLoad",
       [](Core& c, const std::string&, const Json& args) -> Json {
         c._providers.sideLoad(text(args, "name"), text(args, "data"));
         return nullptr;
       }},
      {"ruleSet.dump",
       [](Core&, const std::string&, const Json& args) -> Json {
         const std::string bytes = readTextFile(text(args, "path"));
         try {
           return dumpRuleSet(decodeRuleSet(bytes));
         } catch (const RuleSetError& e) {
           throw MethodError{"rule_set_invalid", e.what(), nullptr};
         }
       }},
      {"network.changed",
       [](Core& c, const std::string&, const Json&) -> Json {
         // Routes chosen by delay may no longer be the fastest: test again.
         c._health.restart(c.optionText("test-url"), c.delayTimeout());
         c.routesChanged();
         c._mitm.raise("network-changed");
         return nullptr;
       }},
      {"route.watch",
       [](Core& c, const std::string&, const Json& args) -> Json {
         c._routes.setWatching(flag(args, "watch", false));
         return c._routes.snapshot(c._listener.running());
       }},
      {"route.check", [](Core& c, const std::string&, const Json& args) -> Json { return c._routes.check(c._router, list(args, "routes", "a list of routes")); }},
      {"mitm.query", mitmCall},
      {"mitm.exchange", mitmCall},
      {"mitm.body", mitmCall},
      {"mitm.certificate", mitmCall},
  };
  for (const Entry& entry : table)
    if (entry.name == method) return entry.handler;
  return nullptr;
}

Json Core::mitmCall(Core& c, const std::string& method, const Json& args) { return c._mitm.handle(method, args); }

Json Core::dispatch(const std::string& method, const Json& args) {
  if (const Handler handler = handlerOf(method)) return handler(*this, method, args);
  if (isKnownMethod(method))
    throw MethodError{std::string(kNotSupportedYet), "method \"" + method + "\" is not supported yet", nullptr};
  throw MethodError{std::string(kUnknownMethod), "unknown method \"" + method + "\"", nullptr};
}

}  // namespace ovplat::core
