#pragma once

// The core's events and link, connections, DNS queries, delay tests.
// Each is stored and sent by its wire name (EnumTraits::entries[i].wire); its values stand in
// declared order, which lists offered in the UI and the order of written keys rely on.

#include "app/common/record.h"

namespace ov {

// The type of an event that the core sends.
enum class CoreEventType {
  log, delay, request, requestTraffic, dns, loaded, crash, geoUpdate, routeChanged, dialerLoop
};

// The link state between the app and the core.
enum class CoreStatus { connecting, connected, disconnected };

// Why a connection failed.
enum class ConnectionFailureKind { timeout, refused, unreachable, dns, handshake, other };

// Why a connection ended.
enum class ConnectionEndReason { local, remote, finished, timeout, reset, core, error, failed };

// Who caused a DNS query.
enum class DnsQueryInitiator { app, rule, direct, proxy, other };

// The state of a pending delay test.
enum class DelayTestPhase { queued, running };

template <>
struct EnumTraits<CoreEventType> {
  static constexpr std::string_view typeName = "CoreEventType";
  static constexpr std::array<EnumEntry<CoreEventType>, 10> entries{{
      {CoreEventType::log, "log", "log"},
      {CoreEventType::delay, "delay", "delay"},
      {CoreEventType::request, "request", "request"},
      {CoreEventType::requestTraffic, "requestTraffic", "requestTraffic"},
      {CoreEventType::dns, "dns", "dns"},
      {CoreEventType::loaded, "loaded", "loaded"},
      {CoreEventType::crash, "crash", "crash"},
      {CoreEventType::geoUpdate, "geoUpdate", "geoUpdate"},
      {CoreEventType::routeChanged, "routeChanged", "routeChanged"},
      {CoreEventType::dialerLoop, "dialerLoop", "dialerLoop"}}};
};

template <>
struct EnumTraits<CoreStatus> {
  static constexpr std::string_view typeName = "CoreStatus";
  static constexpr std::array<EnumEntry<CoreStatus>, 3> entries{{
      {CoreStatus::connecting, "connecting", "connecting"},
      {CoreStatus::connected, "connected", "connected"},
      {CoreStatus::disconnected, "disconnected", "disconnected"}}};
};

template <>
struct EnumTraits<ConnectionFailureKind> {
  static constexpr std::string_view typeName = "ConnectionFailureKind";
  static constexpr std::array<EnumEntry<ConnectionFailureKind>, 6> entries{{
      {ConnectionFailureKind::timeout, "timeout", "timeout"},
      {ConnectionFailureKind::refused, "refused", "refused"},
      {ConnectionFailureKind::unreachable, "unreachable", "unreachable"},
      {ConnectionFailureKind::dns, "dns", "dns"},
      {ConnectionFailureKind::handshake, "handshake", "handshake"},
      {ConnectionFailureKind::other, "other", "other"}}};
};

template <>
struct EnumTraits<ConnectionEndReason> {
  static constexpr std::string_view typeName = "ConnectionEndReason";
  static constexpr std::array<EnumEntry<ConnectionEndReason>, 8> entries{{
      {ConnectionEndReason::local, "local", "local"},
      {ConnectionEndReason::remote, "remote", "remote"},
      {ConnectionEndReason::finished, "finished", "finished"},
      {ConnectionEndReason::timeout, "timeout", "timeout"},
      {ConnectionEndReason::reset, "reset", "reset"},
      {ConnectionEndReason::core, "core", "core"},
      {ConnectionEndReason::error, "error", "error"},
      {ConnectionEndReason::failed, "failed", "failed"}}};
};

template <>
struct EnumTraits<DnsQueryInitiator> {
  static constexpr std::string_view typeName = "DnsQueryInitiator";
  static constexpr std::array<EnumEntry<DnsQueryInitiator>, 5> entries{{
      {DnsQueryInitiator::app, "app", "app"},
      {DnsQueryInitiator::rule, "rule", "rule"},
      {DnsQueryInitiator::direct, "direct", "direct"},
      {DnsQueryInitiator::proxy, "proxy", "proxy"},
      {DnsQueryInitiator::other, "other", "other"}}};
};

template <>
struct EnumTraits<DelayTestPhase> {
  static constexpr std::string_view typeName = "DelayTestPhase";
  static constexpr std::array<EnumEntry<DelayTestPhase>, 2> entries{{
      {DelayTestPhase::queued, "queued", "queued"},
      {DelayTestPhase::running, "running", "running"}}};
};

}  // namespace ov
