#pragma once

// The common ground of the core's control protocol: the method names that travel in frames,
// the records of a call, a reply and a reply's error, the failure of a core call, and the
// classifiers that callers use for log levels and retries. Qt Core and JSON only, so the core
// program can link it too.

#include <QByteArray>
#include <QString>

#include <array>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "app/common/json.h"
#include "app/common/record.h"
#include "app/enum/core_config.h"

namespace ov {

enum class CoreMethod {
  coreInit, coreInitialized, coreGc, coreMemory, coreCrash, tunState,
  configSetup, configUpdate, configValidate, configDecrypt, configRead,
  profileBase, profileOutbounds, profileBuild, profileClearEffect,
  proxyList, proxySelect, proxyDefinition, proxyTestDelay, proxyValidate, proxyConvert,
  shareLinkEncode, shareLinkDecode, filterValidate,
  providerList, providerGet, providerUpdate, providerSideLoad,
  ruleList, ruleSetDump, ruleSetCompile, geoUpdate,
  trafficCurrent, trafficTotal, trafficReset,
  connectionList, connectionCount, connectionClose, connectionCloseAll, connectionReset,
  dnsClearCache, networkChanged, logStart, logStop, listenerStart, listenerStop,
  routeWatch, routeCheck, probeOutboundIp, probeServices,
  mitmCertificate, mitmGenerateCertificate, mitmValidate, mitmIssueCertificate, mitmRunScript,
  mitmExchanges, mitmQuery, mitmExchange, mitmBody, message,
};

template <>
struct EnumTraits<CoreMethod> {
  static constexpr std::string_view typeName = "CoreMethod";
  using M = CoreMethod;
  static constexpr std::array<EnumEntry<CoreMethod>, 60> entries{{
      {M::coreInit, "coreInit", "core.init"},
      {M::coreInitialized, "coreInitialized", "core.initialized"},
      {M::coreGc, "coreGc", "core.gc"},
      {M::coreMemory, "coreMemory", "core.memory"},
      {M::coreCrash, "coreCrash", "core.crash"},
      {M::tunState, "tunState", "tun.state"},
      {M::configSetup, "configSetup", "config.setup"},
      {M::configUpdate, "configUpdate", "config.update"},
      {M::configValidate, "configValidate", "config.validate"},
      {M::configDecrypt, "configDecrypt", "config.decrypt"},
      {M::configRead, "configRead", "config.read"},
      {M::profileBase, "profileBase", "profile.base"},
      {M::profileOutbounds, "profileOutbounds", "profile.outbounds"},
      {M::profileBuild, "profileBuild", "profile.build"},
      {M::profileClearEffect, "profileClearEffect", "profile.clearEffect"},
      {M::proxyList, "proxyList", "proxy.list"},
      {M::proxySelect, "proxySelect", "proxy.select"},
      {M::proxyDefinition, "proxyDefinition", "proxy.definition"},
      {M::proxyTestDelay, "proxyTestDelay", "proxy.testDelay"},
      {M::proxyValidate, "proxyValidate", "proxy.validate"},
      {M::proxyConvert, "proxyConvert", "proxy.convert"},
      {M::shareLinkEncode, "shareLinkEncode", "shareLink.encode"},
      {M::shareLinkDecode, "shareLinkDecode", "shareLink.decode"},
      {M::filterValidate, "filterValidate", "filter.validate"},
      {M::providerList, "providerList", "provider.list"},
      {M::providerGet, "providerGet", "provider.get"},
      {M::providerUpdate, "providerUpdate", "provider.update"},
      {M::providerSideLoad, "providerSideLoad", "provider.sideLoad"},
      {M::ruleList, "ruleList", "rule.list"},
      {M::ruleSetDump, "ruleSetDump", "ruleSet.dump"},
      {M::ruleSetCompile, "ruleSetCompile", "ruleSet.compile"},
      {M::geoUpdate, "geoUpdate", "geo.update"},
      {M::trafficCurrent, "trafficCurrent", "traffic.current"},
      {M::trafficTotal, "trafficTotal", "traffic.total"},
      {M::trafficReset, "trafficReset", "traffic.reset"},
      {M::connectionList, "connectionList", "connection.list"},
      {M::connectionCount, "connectionCount", "connection.count"},
      {M::connectionClose, "connectionClose", "connection.close"},
      {M::connectionCloseAll, "connectionCloseAll", "connection.closeAll"},
      {M::connectionReset, "connectionReset", "connection.reset"},
      {M::dnsClearCache, "dnsClearCache", "dns.clearCache"},
      {M::networkChanged, "networkChanged", "network.changed"},
      {M::logStart, "logStart", "log.start"},
      {M::logStop, "logStop", "log.stop"},
      {M::listenerStart, "listenerStart", "listener.start"},
      {M::listenerStop, "listenerStop", "listener.stop"},
      {M::routeWatch, "routeWatch", "route.watch"},
      {M::routeCheck, "routeCheck", "route.check"},
      {M::probeOutboundIp, "probeOutboundIp", "probe.outboundIp"},
      {M::probeServices, "probeServices", "probe.services"},
      {M::mitmCertificate, "mitmCertificate", "mitm.certificate"},
      {M::mitmGenerateCertificate, "mitmGenerateCertificate", "mitm.generateCertificate"},
      {M::mitmValidate, "mitmValidate", "mitm.validate"},
      {M::mitmIssueCertificate, "mitmIssueCertificate", "mitm.issueCertificate"},
      {M::mitmRunScript, "mitmRunScript", "mitm.runScript"},
      {M::mitmExchanges, "mitmExchanges", "mitm.exchanges"},
      {M::mitmQuery, "mitmQuery", "mitm.query"},
      {M::mitmExchange, "mitmExchange", "mitm.exchange"},
      {M::mitmBody, "mitmBody", "mitm.body"},
      {M::message, "message", "message"},
  }};
};

// A failure known by its text alone; the frame reader's and the transport's errors are kinds of it.
class CoreTextError : public std::runtime_error {
 public:
  explicit CoreTextError(const QString& text) : std::runtime_error(text.toStdString()), _text(text) {}
  const QString& text() const { return _text; }

 private:
  QString _text;
};

// An argument that names nothing valid: `argumentName` and the offending `invalidValue`.
class InvalidArgumentError : public std::invalid_argument {
 public:
  InvalidArgumentError(QString message, QString argumentName, QString invalidValue);
  const QString& message() const { return _message; }
  const QString& argumentName() const { return _argumentName; }
  const QString& invalidValue() const { return _invalidValue; }

 private:
  QString _message, _argumentName, _invalidValue;
};

// The value whose wire name is exactly `name` (letter case matters). Throws
// InvalidArgumentError("Unknown Core method", "name", name) otherwise.
CoreMethod coreMethodFromWireName(std::string_view name);
QString coreMethodWireName(CoreMethod method);

// The error object of a reply: "code" and "message" texts are required, "details" any value.
struct CoreMethodError {
  QString code;
  QString message;
  Json details;

  OV_RECORD(CoreMethodError, field("code", &CoreMethodError::code), field("message", &CoreMethodError::message),
            field("details", &CoreMethodError::details))
  static CoreMethodError fromJson(const Json& json);  // throws JsonReadError
};

// A frame the core sends with "method" (its events), or one the app sends.
struct CoreMethodCall {
  std::optional<QString> id;
  CoreMethod method = CoreMethod::message;
  Json arguments;

  OV_RECORD(CoreMethodCall, field("id", &CoreMethodCall::id, kOmitIfAbsent), field("method", &CoreMethodCall::method),
            field("arguments", &CoreMethodCall::arguments))
  // "method" must be a text naming a method: JsonReadError when it is no text, InvalidArgumentError
  // when it names no method.
  static CoreMethodCall fromJson(const Json& json);
};

// A reply frame. An "error" that is not an object counts as no error.
struct CoreMethodResponse {
  std::optional<QString> id;
  Json result;
  std::optional<CoreMethodError> error;
  std::optional<QString> file;  // a spill file holding the whole reply

  OV_RECORD(CoreMethodResponse, field("id", &CoreMethodResponse::id, kOmitIfAbsent),
            field("result", &CoreMethodResponse::result),
            field("error", &CoreMethodResponse::error, kOmitIfAbsent),
            field("file", &CoreMethodResponse::file, kOmitIfAbsent))
  static CoreMethodResponse fromJson(const Json& json);  // throws JsonReadError
};

// A failed core call. The code is the client's own ("transport_disconnected", "transport_error",
// "spill_error"), the method layer's ("empty_result") or the core's, passed through.
class CoreMethodException : public std::exception {
 public:
  CoreMethodException(QString code, QString message, Json details = Json());
  const QString& code() const { return _code; }
  const QString& message() const { return _message; }
  const Json& details() const { return _details; }
  // "CoreMethodException(code, message, details)"
  QString toString() const;
  const char* what() const noexcept override { return _what.constData(); }
  // "transport_disconnected", "transport_error" or "core_unavailable".
  bool isCoreUnavailable() const;

 private:
  QString _code, _message;
  Json _details;
  QByteArray _what;
};

// A call that ran out of time: a failure of its own kind, not a CoreMethodException.
class CoreTimeoutException : public std::exception {
 public:
  explicit CoreTimeoutException(QString message);
  const QString& message() const { return _message; }
  const char* what() const noexcept override { return _what.constData(); }

 private:
  QString _message;
  QByteArray _what;
};

// Debug for time-outs and unavailable cores, warning for everything else.
LogLevel coreFailureLogLevel(const std::exception_ptr& error);
// Time-outs and the codes "transport_disconnected", "transport_error", "core_unavailable" and
// "no_response".
bool isUnansweredCoreError(const std::exception_ptr& error);

}  // namespace ov
