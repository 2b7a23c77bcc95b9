/*
 * Holds the rule lines of each preset and turns ticked presets into parsed rules. rulePresetRules
 * walks rulePresets(), so a preset absent from that list adds nothing even when ticked. A new
 * preset therefore needs an entry there as well as its lines and a case in both switches.
 */
#include "app/common/form/rule_preset.h"

namespace ov {

using namespace Qt::StringLiterals;

const QList<RulePreset>& rulePresets() {
  static const QList<RulePreset> all{RulePreset::blockQuic,     RulePreset::blockStun, RulePreset::blockDot,
                                     RulePreset::blockLoopback, RulePreset::lanDirect, RulePreset::systemServicesDirect,
                                     RulePreset::bittorrentDirect};
  return all;
}

const QList<QString>& rulePresetLines(RulePreset preset) {
  // AND needs both inner conditions to hold, so TCP traffic to port 443 is not matched.
  static const QList<QString> quic{u"AND,((NETWORK,UDP),(DST-PORT,443)),REJECT-DROP"_s};
  static const QList<QString> stun{u"AND,((NETWORK,UDP),(DST-PORT,3478/19302)),REJECT-DROP"_s};
  static const QList<QString> dot{u"DST-PORT,853,REJECT"_s};
  static const QList<QString> loopback{u"IP-CIDR,127.0.0.0/8,REJECT,no-resolve"_s, u"IP-CIDR,0.0.0.0/32,REJECT,no-resolve"_s,
                                       u"IP-CIDR6,::1/128,REJECT,no-resolve"_s, u"IP-CIDR6,::/128,REJECT,no-resolve"_s,
                                       u"AND,((IN-TYPE,TUN),(DST-PORT,853)),REJECT"_s};
  static const QList<QString> lan{u"GEOSITE,private,DIRECT"_s, u"GEOIP,LAN,DIRECT,no-resolve"_s};
  static const QList<QString> system{u"GEOSITE,apple,DIRECT"_s, u"GEOSITE,microsoft,DIRECT"_s};
  // In the regex, (?i) ignores case and ^ with $ demands the whole name: qBittorrent.exe matches
  // and aria2c-helper does not, but transmission.* also takes transmission-gtk.
  static const QList<QString> bittorrent{
      u"GEOSITE,category-public-tracker,DIRECT"_s, u"GEOSITE,category-pt,DIRECT"_s,
      u"PROCESS-NAME-REGEX,(?i)^(qbittorrent|transmission.*|deluge.*|aria2c|motrix|utorrent|bitcomet)(\\.exe)?$,DIRECT"_s};
  switch (preset) {
    case RulePreset::blockQuic: return quic;
    case RulePreset::blockStun: return stun;
    case RulePreset::blockDot: return dot;
    case RulePreset::blockLoopback: return loopback;
    case RulePreset::lanDirect: return lan;
    case RulePreset::systemServicesDirect: return system;
    case RulePreset::bittorrentDirect: return bittorrent;
  }
  // Reached only by a value outside the enum; the function returns a reference, so it needs a list
  // that outlives the call.
  return quic;
}

QString rulePresetLabel(RulePreset preset, const AppLocalizations& t) {
  switch (preset) {
    case RulePreset::blockQuic: return t.rulePresetBlockQuic();
    case RulePreset::blockStun: return t.rulePresetBlockStun();
    case RulePreset::blockDot: return t.rulePresetBlockDot();
    case RulePreset::blockLoopback: return t.rulePresetBlockLoopback();
    case RulePreset::lanDirect: return t.rulePresetLanDirect();
    case RulePreset::systemServicesDirect: return t.rulePresetSystemServicesDirect();
    case RulePreset::bittorrentDirect: return t.rulePresetBittorrentDirect();
  }
  return {};
}

QList<Rule> rulePresetRules(const std::set<RulePreset>& ticked) {
  QList<Rule> out;
  for (RulePreset preset : rulePresets()) {
    // Ticking lanDirect and blockQuic gives three rules: the one QUIC line first, then the two LAN
    // lines.
    if (!ticked.contains(preset)) continue;
    for (const QString& line : rulePresetLines(preset)) out.append(Rule::parse(line));
  }
  return out;
}

}  // namespace ov
