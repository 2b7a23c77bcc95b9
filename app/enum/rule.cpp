#include "app/enum/rule.h"

#include "app/l10n/locale.h"

namespace ov {

namespace {

QString dashedName(QString name) { return name.replace(u'_', u'-'); }

}  // namespace

QString ruleActionKeyword(RuleAction action) { return dashedName(enumName(action)); }

bool hasCommaPayload(RuleAction action) {
  switch (action) {
    case RuleAction::AND:
    case RuleAction::OR:
    case RuleAction::NOT:
    case RuleAction::SUB_RULE:
    case RuleAction::DOMAIN_REGEX:
    case RuleAction::PROCESS_NAME_REGEX:
    case RuleAction::PROCESS_PATH_REGEX:
      return true;
    default:
      return false;
  }
}

bool nestsRules(RuleAction action) {
  return action == RuleAction::AND || action == RuleAction::OR || action == RuleAction::NOT ||
         action == RuleAction::SUB_RULE;
}

bool hasParams(RuleAction action) {
  switch (action) {
    case RuleAction::GEOIP:
    case RuleAction::IP_ASN:
    case RuleAction::IP_CIDR:
    case RuleAction::IP_CIDR6:
    case RuleAction::IP_SUFFIX:
    case RuleAction::RULE_SET:
      return true;
    default:
      return false;
  }
}

QString getDesc(RuleAction action) {
  const AppLocalizations t = currentAppLocalizations();
  switch (action) {
    case RuleAction::DOMAIN: return t.ruleActionDomainDesc();
    case RuleAction::DOMAIN_SUFFIX: return t.ruleActionDomainSuffixDesc();
    case RuleAction::DOMAIN_KEYWORD: return t.ruleActionDomainKeywordDesc();
    case RuleAction::DOMAIN_REGEX: return t.ruleActionDomainRegexDesc();
    case RuleAction::DOMAIN_WILDCARD: return t.ruleActionDomainWildcardDesc();
    case RuleAction::GEOSITE: return t.ruleActionGeositeDesc();
    case RuleAction::IP_CIDR: return t.ruleActionIpCidrDesc();
    case RuleAction::IP_CIDR6: return t.ruleActionIpCidr6Desc();
    case RuleAction::IP_SUFFIX: return t.ruleActionIpSuffixDesc();
    case RuleAction::IP_ASN: return t.ruleActionIpAsnDesc();
    case RuleAction::GEOIP: return t.ruleActionGeoipDesc();
    case RuleAction::SRC_GEOIP: return t.ruleActionSrcGeoipDesc();
    case RuleAction::SRC_IP_ASN: return t.ruleActionSrcIpAsnDesc();
    case RuleAction::SRC_IP_CIDR: return t.ruleActionSrcIpCidrDesc();
    case RuleAction::SRC_IP_SUFFIX: return t.ruleActionSrcIpSuffixDesc();
    case RuleAction::DST_PORT: return t.ruleActionDstPortDesc();
    case RuleAction::SRC_PORT: return t.ruleActionSrcPortDesc();
    case RuleAction::IN_PORT: return t.ruleActionInPortDesc();
    case RuleAction::IN_TYPE: return t.ruleActionInTypeDesc();
    case RuleAction::IN_USER: return t.ruleActionInUserDesc();
    case RuleAction::IN_NAME: return t.ruleActionInNameDesc();
    case RuleAction::REMATCH_NAME: return t.ruleActionRematchNameDesc();
    case RuleAction::PROCESS_PATH: return t.ruleActionProcessPathDesc();
    case RuleAction::PROCESS_PATH_REGEX: return t.ruleActionProcessPathRegexDesc();
    case RuleAction::PROCESS_PATH_WILDCARD: return t.ruleActionProcessPathWildcardDesc();
    case RuleAction::PROCESS_NAME: return t.ruleActionProcessNameDesc();
    case RuleAction::PROCESS_NAME_REGEX: return t.ruleActionProcessNameRegexDesc();
    case RuleAction::PROCESS_NAME_WILDCARD: return t.ruleActionProcessNameWildcardDesc();
    case RuleAction::UID: return t.ruleActionUidDesc();
    case RuleAction::NETWORK: return t.ruleActionNetworkDesc();
    case RuleAction::DSCP: return t.ruleActionDscpDesc();
    case RuleAction::RULE_SET: return t.ruleActionRuleSetDesc();
    case RuleAction::AND: return t.ruleActionAndDesc();
    case RuleAction::OR: return t.ruleActionOrDesc();
    case RuleAction::NOT: return t.ruleActionNotDesc();
    case RuleAction::SUB_RULE: return t.ruleActionSubRuleDesc();
    case RuleAction::MATCH: return t.ruleActionMatchDesc();
  }
  return {};
}

const QList<RuleAction>& addedRuleActions() {
  static const QList<RuleAction> actions = [] {
    QList<RuleAction> out;
    for (RuleAction a : enumValues<RuleAction>())
      if (a != RuleAction::MATCH && a != RuleAction::RULE_SET && a != RuleAction::SUB_RULE)
        out.append(a);
    return out;
  }();
  return actions;
}

QString getMessage(RulePayloadError error) {
  switch (error) {
    case RulePayloadError::network:
      return currentAppLocalizations().invalidNetworkContent();
    case RulePayloadError::numberRange:
      return currentAppLocalizations().invalidRangeContent();
    case RulePayloadError::dscpRange:
      return currentAppLocalizations().invalidDscpContent();
  }
  return {};
}

QString ruleTargetText(RuleTarget target) { return dashedName(enumName(target)); }

const QList<QString>& baseTargetNames() {
  static const QList<QString> names = [] {
    QList<QString> out;
    for (RuleTarget t : enumValues<RuleTarget>()) out.append(ruleTargetText(t));
    return out;
  }();
  return names;
}

const QSet<QString>& baseTargets() {
  static const QSet<QString> set(baseTargetNames().begin(), baseTargetNames().end());
  return set;
}

const QList<QString>& ruleTargetNames() {
  static const QList<QString> names = baseTargetNames() + QList<QString>{QStringLiteral("GLOBAL")};
  return names;
}

const QSet<QString>& ruleTargets() {
  static const QSet<QString> set(ruleTargetNames().begin(), ruleTargetNames().end());
  return set;
}

}  // namespace ov
