#pragma once

// Proxy and rule providers.
// Each is stored and sent by its wire name (EnumTraits::entries[i].wire); its values stand in
// declared order, which lists offered in the UI and the order of written keys rely on.

#include "app/common/record.h"

namespace ov {

// Proxy provider or rule provider.
enum class ProviderKind { proxy, rule };

// The behaviour of a rule provider.
enum class RuleProviderBehavior { domain, ipcidr, classical };

// The file format of a rule provider.
enum class RuleProviderFormat { yaml, text, mrs };

template <>
struct EnumTraits<ProviderKind> {
  static constexpr std::string_view typeName = "ProviderKind";
  static constexpr std::array<EnumEntry<ProviderKind>, 2> entries{{
      {ProviderKind::proxy, "proxy", "proxy"},
      {ProviderKind::rule, "rule", "rule"}}};
};

template <>
struct EnumTraits<RuleProviderBehavior> {
  static constexpr std::string_view typeName = "RuleProviderBehavior";
  static constexpr std::array<EnumEntry<RuleProviderBehavior>, 3> entries{{
      {RuleProviderBehavior::domain, "domain", "domain"},
      {RuleProviderBehavior::ipcidr, "ipcidr", "ipcidr"},
      {RuleProviderBehavior::classical, "classical", "classical"}}};
};

template <>
struct EnumTraits<RuleProviderFormat> {
  static constexpr std::string_view typeName = "RuleProviderFormat";
  static constexpr std::array<EnumEntry<RuleProviderFormat>, 3> entries{{
      {RuleProviderFormat::yaml, "yaml", "yaml"},
      {RuleProviderFormat::text, "text", "text"},
      {RuleProviderFormat::mrs, "mrs", "mrs"}}};
};

}  // namespace ov
