#pragma once

// The IP-quality check.
// Each is stored and sent by its wire name (EnumTraits::entries[i].wire); its values stand in
// declared order, which lists offered in the UI and the order of written keys rely on.

#include <QString>

#include "app/common/record.h"

namespace ov {

// The kind of an IP address.
enum class IpType { residential, mobile, business, hosting };

// The verdict on an IP address.
enum class IpQualityLevel { good, normal, risky };

// The public IP-information service that answered.
enum class IpQualitySource { addressEcho, geoFlags, riskQuery, privacyLookup, proxyDetect, companyLookup };

// Why a source gave no usable answer.
enum class IpQualitySourceStatus { noType, timeout, rateLimited, failed, ipMismatch };

template <>
struct EnumTraits<IpType> {
  static constexpr std::string_view typeName = "IpType";
  static constexpr std::array<EnumEntry<IpType>, 4> entries{{
      {IpType::residential, "residential", "residential"},
      {IpType::mobile, "mobile", "mobile"},
      {IpType::business, "business", "business"},
      {IpType::hosting, "hosting", "hosting"}}};
};

template <>
struct EnumTraits<IpQualityLevel> {
  static constexpr std::string_view typeName = "IpQualityLevel";
  static constexpr std::array<EnumEntry<IpQualityLevel>, 3> entries{{
      {IpQualityLevel::good, "good", "good"},
      {IpQualityLevel::normal, "normal", "normal"},
      {IpQualityLevel::risky, "risky", "risky"}}};
};

template <>
struct EnumTraits<IpQualitySource> {
  static constexpr std::string_view typeName = "IpQualitySource";
  static constexpr std::array<EnumEntry<IpQualitySource>, 6> entries{{
      {IpQualitySource::addressEcho, "addressEcho", "addressEcho"},
      {IpQualitySource::geoFlags, "geoFlags", "geoFlags"},
      {IpQualitySource::riskQuery, "riskQuery", "riskQuery"},
      {IpQualitySource::privacyLookup, "privacyLookup", "privacyLookup"},
      {IpQualitySource::proxyDetect, "proxyDetect", "proxyDetect"},
      {IpQualitySource::companyLookup, "companyLookup", "companyLookup"}}};
};

template <>
struct EnumTraits<IpQualitySourceStatus> {
  static constexpr std::string_view typeName = "IpQualitySourceStatus";
  static constexpr std::array<EnumEntry<IpQualitySourceStatus>, 5> entries{{
      {IpQualitySourceStatus::noType, "noType", "noType"},
      {IpQualitySourceStatus::timeout, "timeout", "timeout"},
      {IpQualitySourceStatus::rateLimited, "rateLimited", "rateLimited"},
      {IpQualitySourceStatus::failed, "failed", "failed"},
      {IpQualitySourceStatus::ipMismatch, "ipMismatch", "ipMismatch"}}};
};

// The display name of the public service.
QString ipQualitySourceLabel(IpQualitySource source);

}  // namespace ov
