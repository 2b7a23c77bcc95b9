#pragma once

// The core's configuration: routing, logging, process lookup, TUN, DNS, geodata, IP versions.
// Each is stored and sent by its wire name (EnumTraits::entries[i].wire); its values stand in
// declared order, which lists offered in the UI and the order of written keys rely on.

#include <QString>

#include "app/common/record.h"

namespace ov {

// The core's routing mode.
enum class Mode { rule, global, direct };

// The core's log level, and the level of a log entry; `silent` is a setting that shows
// nothing, never a line's own level.
enum class LogLevel { debug, info, warning, error, silent };

// The core's process lookup mode.
enum class FindProcessMode { always, strict };

// How the final configuration's "interface-name" is set.
enum class InterfaceNameMode { clear, follow, custom };

// The TUN network stack.
enum class TunStack { gvisor, system, mixed, mips };

// The DNS enhanced mode.
enum class DnsMode { normal, fakeIp, redirHost, hosts };

// The DNS cache algorithm.
enum class DnsCacheAlgorithm { lru, arc };

// How the fake-IP filter is applied.
enum class FakeIpFilterMode { blacklist, whitelist, rule };

// The external controller; the wire name is its listen address.
enum class ExternalControllerStatus { close, open };

// The core's geodata loader.
enum class GeodataLoader { standard, memconservative };

// The four geodata files.
enum class GeoResource { MMDB, ASN, GEOIP, GEOSITE };

// IP version preference of a proxy or a provider override.
enum class IpVersion { dual, ipv4, ipv6, ipv4Prefer, ipv6Prefer };

template <>
struct EnumTraits<Mode> {
  static constexpr std::string_view typeName = "Mode";
  static constexpr std::array<EnumEntry<Mode>, 3> entries{{
      {Mode::rule, "rule", "rule"},
      {Mode::global, "global", "global"},
      {Mode::direct, "direct", "direct"}}};
};

template <>
struct EnumTraits<LogLevel> {
  static constexpr std::string_view typeName = "LogLevel";
  static constexpr std::array<EnumEntry<LogLevel>, 5> entries{{
      {LogLevel::debug, "debug", "debug"},
      {LogLevel::info, "info", "info"},
      {LogLevel::warning, "warning", "warning"},
      {LogLevel::error, "error", "error"},
      {LogLevel::silent, "silent", "silent"}}};
};

template <>
struct EnumTraits<FindProcessMode> {
  static constexpr std::string_view typeName = "FindProcessMode";
  static constexpr std::array<EnumEntry<FindProcessMode>, 2> entries{{
      {FindProcessMode::always, "always", "always"},
      {FindProcessMode::strict, "strict", "strict"}}};
};

template <>
struct EnumTraits<InterfaceNameMode> {
  static constexpr std::string_view typeName = "InterfaceNameMode";
  static constexpr std::array<EnumEntry<InterfaceNameMode>, 3> entries{{
      {InterfaceNameMode::clear, "clear", "clear"},
      {InterfaceNameMode::follow, "follow", "follow"},
      {InterfaceNameMode::custom, "custom", "custom"}}};
};

template <>
struct EnumTraits<TunStack> {
  static constexpr std::string_view typeName = "TunStack";
  static constexpr std::array<EnumEntry<TunStack>, 4> entries{{
      {TunStack::gvisor, "gvisor", "gvisor"},
      {TunStack::system, "system", "system"},
      {TunStack::mixed, "mixed", "mixed"},
      {TunStack::mips, "mips", "mips"}}};
};

template <>
struct EnumTraits<DnsMode> {
  static constexpr std::string_view typeName = "DnsMode";
  static constexpr std::array<EnumEntry<DnsMode>, 4> entries{{
      {DnsMode::normal, "normal", "normal"},
      {DnsMode::fakeIp, "fakeIp", "fake-ip"},
      {DnsMode::redirHost, "redirHost", "redir-host"},
      {DnsMode::hosts, "hosts", "hosts"}}};
};

template <>
struct EnumTraits<DnsCacheAlgorithm> {
  static constexpr std::string_view typeName = "DnsCacheAlgorithm";
  static constexpr std::array<EnumEntry<DnsCacheAlgorithm>, 2> entries{{
      {DnsCacheAlgorithm::lru, "lru", "lru"},
      {DnsCacheAlgorithm::arc, "arc", "arc"}}};
};

template <>
struct EnumTraits<FakeIpFilterMode> {
  static constexpr std::string_view typeName = "FakeIpFilterMode";
  static constexpr std::array<EnumEntry<FakeIpFilterMode>, 3> entries{{
      {FakeIpFilterMode::blacklist, "blacklist", "blacklist"},
      {FakeIpFilterMode::whitelist, "whitelist", "whitelist"},
      {FakeIpFilterMode::rule, "rule", "rule"}}};
};

template <>
struct EnumTraits<ExternalControllerStatus> {
  static constexpr std::string_view typeName = "ExternalControllerStatus";
  static constexpr std::array<EnumEntry<ExternalControllerStatus>, 2> entries{{
      {ExternalControllerStatus::close, "close", ""},
      {ExternalControllerStatus::open, "open", "127.0.0.1:9090"}}};
};

template <>
struct EnumTraits<GeodataLoader> {
  static constexpr std::string_view typeName = "GeodataLoader";
  static constexpr std::array<EnumEntry<GeodataLoader>, 2> entries{{
      {GeodataLoader::standard, "standard", "standard"},
      {GeodataLoader::memconservative, "memconservative", "memconservative"}}};
};

template <>
struct EnumTraits<GeoResource> {
  static constexpr std::string_view typeName = "GeoResource";
  static constexpr std::array<EnumEntry<GeoResource>, 4> entries{{
      {GeoResource::MMDB, "MMDB", "MMDB"},
      {GeoResource::ASN, "ASN", "ASN"},
      {GeoResource::GEOIP, "GEOIP", "GEOIP"},
      {GeoResource::GEOSITE, "GEOSITE", "GEOSITE"}}};
};

template <>
struct EnumTraits<IpVersion> {
  static constexpr std::string_view typeName = "IpVersion";
  static constexpr std::array<EnumEntry<IpVersion>, 5> entries{{
      {IpVersion::dual, "dual", "dual"},
      {IpVersion::ipv4, "ipv4", "ipv4"},
      {IpVersion::ipv6, "ipv6", "ipv6"},
      {IpVersion::ipv4Prefer, "ipv4Prefer", "ipv4-prefer"},
      {IpVersion::ipv6Prefer, "ipv6Prefer", "ipv6-prefer"}}};
};

// The listen address that the value stands for: the empty text or "127.0.0.1:9090".
QString externalControllerText(ExternalControllerStatus status);
// The JSON key of a geodata file: "mmdb", "asn", "geoip", "geosite".
QString geoResourceKey(GeoResource resource);
// Reads a geodata key: "mmdb", "asn", "geoip" or "geo-ip", "geosite" or "geo-site" (exact);
// throws std::invalid_argument "Invalid geo resource: <text>" otherwise.
GeoResource geoResourceFromJson(const QString& text);
// The key of the update-in-progress mark of the file: "geo_resource_MMDB" for MMDB.
QString updatingKey(GeoResource resource);

}  // namespace ov
