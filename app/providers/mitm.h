#pragma once

// What screens and actions read about stored MITM modules: one module's parsed content, the
// modules that run and what they change (exits, taken-over settings, network edits), the
// modules waiting for the user's consent, whether a module's change goes over a value the user
// set, the once-per-run export warning, and one captured exchange and one side of its body as the
// core keeps them.
//
// A module runs only when it is enabled and, when its content needs consent, agreed to.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

#include "app/common/mitm_body.h"
#include "app/common/record.h"
#include "app/models/capture_records.h"

#include "app/common/ordered_map.h"
#include "app/models/mitm_module.h"
#include "app/models/mitm_modules/content.h"
#include "app/models/patch_clash_config.h"
#include "app/models/profile_overrides.h"
#include "app/models/state_inputs.h"
#include "app/providers/state/container.h"

namespace ov {

class Database;

// Enabled, and agreed to when its content runs scripts or asks for consent.
bool mitmModuleRuns(const MitmModule& module);

// A module file's UTF-8 text. MessageException when it cannot be read or is too large for the
// reader. Blocking: run it on a worker.
QString readMitmModuleText(const QString& path);
// A stored module's file text with its arguments and resources; none when the file is missing.
// Blocking: run it on a worker. A file too large for the reader fails with MessageException.
std::optional<MitmModuleSource> readMitmModuleSource(const MitmModule& module, const QString& modulesDir);
// The sources of the modules that run, in list order, read on a worker; missing files are left
// out, and so are unreadable ones (logged).
QCoro::Task<QList<MitmModuleSource>> readRunningMitmModuleSources(QList<MitmModule> modules, QString modulesDir);
// The same of the modules stored in the database, read apart from the writer.
QCoro::Task<QList<MitmModuleSource>> readRunningMitmModuleSources(Database& database, QString modulesDir);

// The stored modules that run, in list order; empty while the list loads.
extern const Provider<QList<MitmModule>> runningMitmModulesProvider;

// The content of the stored module with that id, read from its file with its arguments and
// stored resources on a worker; none without such a module or file. Recomputed when that
// module's record changes, not when another's does. A failed read or parse is the error.
extern const Family<qint64, FutureProvider<std::optional<MitmModuleContent>>> mitmModuleContentProvider;

struct EnabledMitmModule {
  MitmModuleContent content;
  QString name;
};
// The modules that reach the core, parsed: none in this version (the path is switched off), so
// the exits, takeover and network edits below are empty too.
extern const FutureProvider<QList<EnabledMitmModule>> enabledMitmModulesProvider;

// Exit name to the names of the running modules whose rules send traffic to it.
extern const FutureProvider<OrderedMap<QString, QList<QString>>> mitmModuleExitsProvider;

// Which running module changes which setting: a host of the hosts map and a domain pattern of the
// nameserver policy go to the module whose entry wins (the last); every other network setting to
// the names of the modules that edit it, joined by ", ".
struct MitmTakeover {
  OrderedMap<QString, QString> hosts;
  OrderedMap<MitmNetworkKey, QString> keys;
  OrderedMap<QString, QString> nameserverPolicy;
  friend bool operator==(const MitmTakeover&, const MitmTakeover&) = default;
};
extern const FutureProvider<MitmTakeover> mitmTakeoverProvider;

// The running modules' network edits merged in list order.
extern const FutureProvider<MitmNetwork> mitmModuleNetworkProvider;

// The stored modules that wait for an answer: disabled, never answered, and with scripts or
// asking for consent; in list order, empty while the list loads.
extern const Provider<QList<MitmModule>> mitmModulesToAgreeProvider;

// Whether a module's network change would go over a value the user set: `hosts` is the app-wide
// hosts map, `overrides` the current profile's. Inserting or appending to a list never does.
bool mitmChangeOverridesUser(const MitmNetworkChange& change, const OrderedMap<QString, QString>& hosts,
                             const ProfileOverrides& overrides);

// The export commands' privacy warning: false until accepted, for the rest of the run.
class MitmExportWarned final : public AutoDisposeNotifierMixin<bool> {
 public:
  bool build(Ref&) override { return false; }
  bool accept() {
    setValue(true);
    return true;
  }
};
extern const NotifierProvider<MitmExportWarned> mitmExportWarnedProvider;

// How long a pending exchange waits before it is fetched again.
inline constexpr std::chrono::milliseconds kMitmExchangeRefetch{2000};

// The captured exchange with that id from the core; none when the core no longer keeps it. While
// the exchange is pending and watched it is fetched again every kMitmExchangeRefetch; disposing
// the member (its view went) stops that. A failed core call is the error.
extern const Family<qint64, FutureProvider<std::optional<MitmExchange>>> mitmExchangeProvider;

// One side of an exchange's body; `contentType` is that side's Content-Type value (empty when
// absent).
struct MitmBodyKey {
  qint64 id = 0;
  QString contentType;
  bool response = false;
  OV_RECORD(MitmBodyKey, field("id", &MitmBodyKey::id, kNoJson), field("contentType", &MitmBodyKey::contentType, kNoJson),
            field("response", &MitmBodyKey::response, kNoJson))
};
// The side's body decoded for display, in background workers; none when the core has no body for
// it. A declared charset goes through mitmCharsetTranscoder; one it cannot convert, or a failing
// conversion (logged), leaves the plainer content. A failed core call or damaged data is the error.
extern const Family<MitmBodyKey, FutureProvider<std::optional<MitmBodyContent>>> mitmBodyProvider;

// Converts a body from its named charset; by default the native library's transcoder. Tests put
// their own here.
extern MitmCharsetTranscoder mitmCharsetTranscoder;

}  // namespace ov
