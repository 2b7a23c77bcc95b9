#pragma once

// The merge of one profile's parsed configuration with the app's settings, overrides, added
// rules, field-by-field parts, injected providers, MITM settings and safe-mode restrictions
// into the configuration the core loads; its YAML (the app's own writer) and that YAML's MD5.
//
// Maps keep insertion order throughout, and that order is the order of keys in the YAML: setting
// a present key replaces its value in place, a new key goes to the end.
//
// Outside safe mode, what a profile would open to other machines is kept on loopback unless the
// user opted in by allowing the LAN: every entry of "listeners" and "tunnels", the inbound
// servers ("tuic-server", "ss-config", "vmess-config") and the DNS server's "listen".

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "app/common/json.h"
#include "app/common/ordered_map.h"
#include "app/models/mitm.h"
#include "app/models/patch_clash_config.h"
#include "app/models/rule.h"
#include "app/models/state_inputs.h"
#include "app/providers/global_state.h"

namespace ov {

// What one build yields: the counts of the merged map, the YAML text and its MD5.
struct FinalConfig {
  AppliedConfigCounts counts;
  QString md5;  // 32 lower-case hex digits of the YAML's UTF-8 bytes
  QString yaml;
  int moduleRules = 0;  // the MITM modules' rules, ahead of all others in "rules"
  OV_RECORD(FinalConfig, field("counts", &FinalConfig::counts), field("md5", &FinalConfig::md5),
            field("yaml", &FinalConfig::yaml), field("moduleRules", &FinalConfig::moduleRules))
};

// What the enabled MITM modules add to a configuration, merged in module order.
struct MitmModulesMerged {
  OrderedSet<QString> exitNames;        // exits that module rules name as their target
  MitmRules rules;                      // starts with the configured hostnames
  Json hosts = Json::object();          // host name to address(es), merged into "hosts"
  std::function<void(Json& dns)> applyToDns;  // the modules' DNS edits; none: no edits
  OrderedMap<QString, Json> ruleProviders;    // name to definition
  QList<QString> ruleLines;
};

// Reads the module sources and merges them over the configured hostnames. By default each source
// is read by the module reader with its arguments and stored resources; tests may install their
// own merger, and nullptr restores the reader.
using MitmModulesMerger =
    std::function<MitmModulesMerged(const QList<QString>& hostnames, const QList<MitmModuleSource>& modules)>;
void setMitmModulesMerger(MitmModulesMerger merger);

// "mixed-port", "port", "socks-port", "redir-port", "tproxy-port", "allow-lan", "authentication"
// and "skip-auth-prefixes" (always empty), in that order.
Json inboundConfigOf(const PatchClashConfig& patch, const QList<QString>& authentication);
// The names of the map entries of "proxies", then "proxy-groups", that have a text "name".
OrderedSet<QString> outboundNamesOf(const Json& config);
// The lengths of "proxy-groups", "proxies" and "rules"; 0 for a key that holds no list.
AppliedConfigCounts configCountsOf(const Json& config);
// From the last rule back, the target of the first MATCH rule that has one.
std::optional<QString> matchTargetOf(const QList<Rule>& rules);
// matchTargetOf the parsed lines; only MATCH lines are parsed.
std::optional<QString> lastMatchTarget(const QList<QString>& lines);
std::optional<QString> lastMatchTarget(const Json& lines);
// An exit name to its outbound: the exit target when it is built-in or an outbound, else the name
// when it is an outbound, else the fallback, else "DIRECT".
std::function<QString(const QString&)> exitTargetResolver(std::optional<QString> fallback,
                                                         OrderedSet<QString> outboundNames,
                                                         OrderedMap<QString, QString> exitTargets);
// Whether an interface name holds only [A-Za-z0-9._-] (and is not empty).
bool isValidInterfaceName(const QString& name);

// The merge on the calling thread. Its only effect outside the result is moving provider files
// of the earlier naming to their confined names. Throws MessageException for a setting or module
// it must not write (an invalid custom interface name, a module file provider outside the data
// folder), and for a profile section of the wrong kind where the merge writes into it.
FinalConfig makeRealProfile(MakeRealProfileState state);
// makeRealProfile on a fresh background worker; the state is copied in, the result copied out.
QCoro::Task<FinalConfig> makeRealProfileTask(MakeRealProfileState state);

}  // namespace ov
