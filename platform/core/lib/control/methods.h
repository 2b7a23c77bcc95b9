#pragma once

// The control protocol's method names and the reply frames the core writes.

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace ovplat::core {

using Json = nlohmann::ordered_json;

// Every method name that travels in a frame's "method" key, in the protocol's order.
inline constexpr std::array<std::string_view, 59> kMethodNames = {
    "core.init", "core.initialized", "core.gc", "core.memory", "core.crash",
    "config.setup", "config.update", "config.validate", "config.decrypt", "config.read",
    "profile.base", "profile.outbounds", "profile.build", "profile.clearEffect",
    "proxy.list", "proxy.select", "proxy.definition", "proxy.testDelay", "proxy.validate",
    "proxy.convert", "shareLink.encode", "shareLink.decode", "filter.validate",
    "provider.list", "provider.get", "provider.update", "provider.sideLoad",
    "rule.list", "ruleSet.dump", "ruleSet.compile", "geo.update",
    "traffic.current", "traffic.total", "traffic.reset",
    "connection.list", "connection.count", "connection.close", "connection.closeAll",
    "connection.reset", "dns.clearCache", "network.changed", "log.start", "log.stop",
    "listener.start", "listener.stop", "route.watch", "route.check",
    "probe.outboundIp", "probe.services", "mitm.certificate", "mitm.generateCertificate",
    "mitm.validate", "mitm.issueCertificate", "mitm.runScript", "mitm.exchanges",
    "mitm.query", "mitm.exchange", "mitm.body", "message"};

bool isKnownMethod(std::string_view name);

// A failed call: the reply's error object {"code", "message", "details"}.
struct MethodError {
  std::string code;
  std::string message;
  Json details;
};

// Error codes the core writes.
inline constexpr std::string_view kNotSupportedYet = "not_supported_yet";
inline constexpr std::string_view kInvalidArguments = "invalid_arguments";
inline constexpr std::string_view kConfigRejected = "config_rejected";
inline constexpr std::string_view kUnknownMethod = "unknown_method";
inline constexpr std::string_view kNotFound = "not_found";
inline constexpr std::string_view kBadFrame = "bad_frame";
inline constexpr std::string_view kInternal = "internal_error";

// The reply frames: "id" when the call had one, "result" always, "error" when failed.
Json resultFrame(const std::optional<std::string>& id, Json result);
Json errorFrame(const std::optional<std::string>& id, const MethodError& error);

}  // namespace ovplat::core
