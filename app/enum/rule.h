#pragma once

// Rules: their types, built-in targets and refused payloads.
// Each is stored and sent by its wire name (EnumTraits::entries[i].wire); its values stand in
// declared order, which lists offered in the UI and the order of written keys rely on.

#include <QList>
#include <QSet>
#include <QString>

#include "app/common/record.h"

namespace ov {

// The type of a rule; its Clash keyword is the name with "_" written as "-".
enum class RuleAction {
  DOMAIN, DOMAIN_SUFFIX, DOMAIN_KEYWORD, DOMAIN_REGEX, DOMAIN_WILDCARD, GEOSITE, IP_CIDR, IP_CIDR6,
  IP_SUFFIX, IP_ASN, GEOIP, SRC_GEOIP, SRC_IP_ASN, SRC_IP_CIDR, SRC_IP_SUFFIX, DST_PORT, SRC_PORT,
  IN_PORT, IN_TYPE, IN_USER, IN_NAME, REMATCH_NAME, PROCESS_PATH, PROCESS_PATH_REGEX,
  PROCESS_PATH_WILDCARD, PROCESS_NAME, PROCESS_NAME_REGEX, PROCESS_NAME_WILDCARD, UID, NETWORK,
  DSCP, RULE_SET, AND, OR, NOT, SUB_RULE, MATCH
};

// The built-in targets of a rule; the text is the name with "_" written as "-".
enum class RuleTarget { DIRECT, REJECT, REJECT_DROP, PASS, PASS_RULE, COMPATIBLE };

// Why a rule's payload is refused.
enum class RulePayloadError { network, numberRange, dscpRange };

template <>
struct EnumTraits<RuleAction> {
  static constexpr std::string_view typeName = "RuleAction";
  static constexpr std::array<EnumEntry<RuleAction>, 37> entries{{
      {RuleAction::DOMAIN, "DOMAIN", "DOMAIN"},
      {RuleAction::DOMAIN_SUFFIX, "DOMAIN_SUFFIX", "DOMAIN_SUFFIX"},
      {RuleAction::DOMAIN_KEYWORD, "DOMAIN_KEYWORD", "DOMAIN_KEYWORD"},
      {RuleAction::DOMAIN_REGEX, "DOMAIN_REGEX", "DOMAIN_REGEX"},
      {RuleAction::DOMAIN_WILDCARD, "DOMAIN_WILDCARD", "DOMAIN_WILDCARD"},
      {RuleAction::GEOSITE, "GEOSITE", "GEOSITE"},
      {RuleAction::IP_CIDR, "IP_CIDR", "IP_CIDR"},
      {RuleAction::IP_CIDR6, "IP_CIDR6", "IP_CIDR6"},
      {RuleAction::IP_SUFFIX, "IP_SUFFIX", "IP_SUFFIX"},
      {RuleAction::IP_ASN, "IP_ASN", "IP_ASN"},
      {RuleAction::GEOIP, "GEOIP", "GEOIP"},
      {RuleAction::SRC_GEOIP, "SRC_GEOIP", "SRC_GEOIP"},
      {RuleAction::SRC_IP_ASN, "SRC_IP_ASN", "SRC_IP_ASN"},
      {RuleAction::SRC_IP_CIDR, "SRC_IP_CIDR", "SRC_IP_CIDR"},
      {RuleAction::SRC_IP_SUFFIX, "SRC_IP_SUFFIX", "SRC_IP_SUFFIX"},
      {RuleAction::DST_PORT, "DST_PORT", "DST_PORT"},
      {RuleAction::SRC_PORT, "SRC_PORT", "SRC_PORT"},
      {RuleAction::IN_PORT, "IN_PORT", "IN_PORT"},
      {RuleAction::IN_TYPE, "IN_TYPE", "IN_TYPE"},
      {RuleAction::IN_USER, "IN_USER", "IN_USER"},
      {RuleAction::IN_NAME, "IN_NAME", "IN_NAME"},
      {RuleAction::REMATCH_NAME, "REMATCH_NAME", "REMATCH_NAME"},
      {RuleAction::PROCESS_PATH, "PROCESS_PATH", "PROCESS_PATH"},
      {RuleAction::PROCESS_PATH_REGEX, "PROCESS_PATH_REGEX", "PROCESS_PATH_REGEX"},
      {RuleAction::PROCESS_PATH_WILDCARD, "PROCESS_PATH_WILDCARD", "PROCESS_PATH_WILDCARD"},
      {RuleAction::PROCESS_NAME, "PROCESS_NAME", "PROCESS_NAME"},
      {RuleAction::PROCESS_NAME_REGEX, "PROCESS_NAME_REGEX", "PROCESS_NAME_REGEX"},
      {RuleAction::PROCESS_NAME_WILDCARD, "PROCESS_NAME_WILDCARD", "PROCESS_NAME_WILDCARD"},
      {RuleAction::UID, "UID", "UID"},
      {RuleAction::NETWORK, "NETWORK", "NETWORK"},
      {RuleAction::DSCP, "DSCP", "DSCP"},
      {RuleAction::RULE_SET, "RULE_SET", "RULE_SET"},
      {RuleAction::AND, "AND", "AND"},
      {RuleAction::OR, "OR", "OR"},
      {RuleAction::NOT, "NOT", "NOT"},
      {RuleAction::SUB_RULE, "SUB_RULE", "SUB_RULE"},
      {RuleAction::MATCH, "MATCH", "MATCH"}}};
};

template <>
struct EnumTraits<RuleTarget> {
  static constexpr std::string_view typeName = "RuleTarget";
  static constexpr std::array<EnumEntry<RuleTarget>, 6> entries{{
      {RuleTarget::DIRECT, "DIRECT", "DIRECT"},
      {RuleTarget::REJECT, "REJECT", "REJECT"},
      {RuleTarget::REJECT_DROP, "REJECT_DROP", "REJECT_DROP"},
      {RuleTarget::PASS, "PASS", "PASS"},
      {RuleTarget::PASS_RULE, "PASS_RULE", "PASS_RULE"},
      {RuleTarget::COMPATIBLE, "COMPATIBLE", "COMPATIBLE"}}};
};

template <>
struct EnumTraits<RulePayloadError> {
  static constexpr std::string_view typeName = "RulePayloadError";
  static constexpr std::array<EnumEntry<RulePayloadError>, 3> entries{{
      {RulePayloadError::network, "network", "network"},
      {RulePayloadError::numberRange, "numberRange", "numberRange"},
      {RulePayloadError::dscpRange, "dscpRange", "dscpRange"}}};
};

// "DOMAIN-SUFFIX" for DOMAIN_SUFFIX.
QString ruleActionKeyword(RuleAction action);
// Payload may itself contain commas.
bool hasCommaPayload(RuleAction action);
// Payload holds other rules.
bool nestsRules(RuleAction action);
// Takes options after the target.
bool hasParams(RuleAction action);
// The description of the rule type in the current locale's language.
QString getDesc(RuleAction action);
// Every rule type but MATCH, RULE_SET and SUB_RULE, in declared order: what the rule form offers.
const QList<RuleAction>& addedRuleActions();

// The message for a refused payload, in the current locale's language.
QString getMessage(RulePayloadError error);

// "REJECT-DROP" for REJECT_DROP.
QString ruleTargetText(RuleTarget target);
// The six built-in target texts in declared order; built once.
const QList<QString>& baseTargetNames();
const QSet<QString>& baseTargets();
// The six built-in target texts followed by "GLOBAL".
const QList<QString>& ruleTargetNames();
const QSet<QString>& ruleTargets();

}  // namespace ov
