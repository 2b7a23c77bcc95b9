#include "app/providers/mitm.h"

#include <QFile>
#include <QFileInfo>

#include "app/common/async.h"
#include "app/common/clock.h"
#include "app/common/exception.h"
#include "app/common/future.h"
#include "app/common/path.h"
#include "app/common/print.h"
#include "app/core/core_handler_interface.h"
#include "app/database/database.h"
#include "app/database/mitm_modules_dao.h"
#include "app/l10n/locale.h"
#include "app/models/mitm_modules/reader.h"
#include "app/orvane_api/api/system.h"
#include "app/providers/actions/mitm_modules.h"
#include "app/providers/config.h"
#include "app/providers/stored_lists.h"

namespace ov {

bool mitmModuleRuns(const MitmModule& module) { return module.enabled && !module.awaitsConsent(); }

QString readMitmModuleText(const QString& path) {
  QFile file(path);
  const QString name = QFileInfo(path).fileName();
  if (!file.open(QIODevice::ReadOnly))
    throw MessageException(QStringLiteral("Cannot read %1: %2").arg(name, file.errorString()));
  // A UTF-16 unit takes at most three UTF-8 bytes: anything larger is past the reader's bound.
  if (file.size() > 3 * kMitmModuleMaxChars)
    throw MessageException(QStringLiteral("The module file %1 is too large").arg(name));
  return QString::fromUtf8(file.readAll());
}

std::optional<MitmModuleSource> readMitmModuleSource(const MitmModule& module, const QString& modulesDir) {
  const QString path = modulesDir + u'/' + module.fileName();
  if (!QFileInfo::exists(path)) return std::nullopt;
  return MitmModuleSource{readMitmModuleText(path), module.arguments, module.resources};
}

QCoro::Task<QList<MitmModuleSource>> readRunningMitmModuleSources(QList<MitmModule> modules, QString modulesDir) {
  struct Read {
    QList<MitmModuleSource> sources;
    QList<QString> failures;
  };
  auto reading = compute(
      [](const QList<MitmModule>& list, const QString& dir) {
        Read read;
        for (const MitmModule& m : list) {
          if (!mitmModuleRuns(m)) continue;
          try {
            if (auto source = readMitmModuleSource(m, dir)) read.sources.append(std::move(*source));
          } catch (const std::exception& e) {
            read.failures.append(m.name + QStringLiteral(": ") + compactError(e));
          }
        }
        return read;
      },
      std::move(modules), std::move(modulesDir));
  Read read = co_await std::move(reading);
  // One unreadable module file does not keep the others, or the profile, from being applied.
  for (const QString& failure : read.failures)
    commonPrint().log(QStringLiteral("MITM module ") + failure, LogLevel::warning);
  QList<MitmModuleSource> sources = std::move(read.sources);
  co_return sources;
}

QCoro::Task<QList<MitmModuleSource>> readRunningMitmModuleSources(Database& database, QString modulesDir) {
  auto querying = database.readApart([](SqliteConnection& c) { return MitmModulesDao::query(c); });
  QList<MitmModule> modules = co_await std::move(querying);
  auto reading = readRunningMitmModuleSources(std::move(modules), std::move(modulesDir));
  QList<MitmModuleSource> sources = co_await std::move(reading);
  co_return sources;
}

namespace {

const ProviderFamily<qint64, std::optional<MitmModule>> storedModuleProvider(
    "storedMitmModuleProvider",
    providerMembers<qint64, std::optional<MitmModule>>([](Ref& ref, const qint64& id) -> std::optional<MitmModule> {
      for (const MitmModule& m : ref.watch(mitmModulesProvider).value_or(QList<MitmModule>()))
        if (m.id == id) return m;
      return std::nullopt;
    }));

QCoro::Task<std::optional<MitmModuleContent>> contentOf(std::optional<MitmModule> module, QString modulesDir) {
  if (!module) co_return std::nullopt;
  auto reading = compute(readMitmModuleSource, *module, modulesDir);
  std::optional<MitmModuleSource> source = co_await std::move(reading);
  if (!source) co_return std::nullopt;
  auto parsing = parseMitmModuleInBackground(std::move(*source));
  std::optional<MitmModuleContent> content = co_await std::move(parsing);
  co_return content;
}

struct ParsedModules {
  QList<EnabledMitmModule> modules;
  QList<QString> failures;
};

ParsedModules parseModules(const QList<MitmModule>& modules, const QString& dir) {
  ParsedModules out;
  for (const MitmModule& m : modules) {
    try {
      if (auto source = readMitmModuleSource(m, dir))
        out.modules.append({parseMitmModule(source->content, source->arguments, source->resources), m.name});
    } catch (const std::exception& e) {
      out.failures.append(m.name + QStringLiteral(": ") + compactError(e));
    }
  }
  return out;
}

QCoro::Task<QList<EnabledMitmModule>> enabledOf(QList<MitmModule> modules, QString dir) {
  auto parsing = compute(parseModules, std::move(modules), std::move(dir));
  ParsedModules parsed = co_await std::move(parsing);
  for (const QString& failure : parsed.failures)
    commonPrint().log(QStringLiteral("MITM module ") + failure, LogLevel::warning);
  QList<EnabledMitmModule> enabled = std::move(parsed.modules);
  co_return enabled;
}

template <class T>
QCoro::Task<T> fromEnabled(SharedFuture<QList<EnabledMitmModule>> modules,
                           std::function<T(const QList<EnabledMitmModule>&)> derive) {
  const QList<EnabledMitmModule> list = co_await modules;
  T value = derive(list);
  co_return value;
}

// A value derived from the running modules' contents, recomputed when they change.
template <class T>
typename FutureProvider<T>::Build derivedFromEnabled(std::function<T(const QList<EnabledMitmModule>&)> derive) {
  return [derive](Ref& ref) {
    ref.watch(enabledMitmModulesProvider);
    return fromEnabled<T>(ref.container().future(enabledMitmModulesProvider), derive);
  };
}

OrderedMap<QString, QList<QString>> exitsOf(const QList<EnabledMitmModule>& modules) {
  OrderedMap<QString, QList<QString>> exits;
  for (const EnabledMitmModule& m : modules)
    for (const QString& exit : m.content.exits.items()) {
      QList<QString> names = exits.value(exit);
      if (!names.contains(m.name)) names.append(m.name);
      exits.insert(exit, names);
    }
  return exits;
}

MitmTakeover takeoverOf(const QList<EnabledMitmModule>& modules) {
  MitmTakeover takeover;
  OrderedMap<MitmNetworkKey, QList<QString>> editors;
  for (const EnabledMitmModule& m : modules)
    for (const MitmNetworkChange& change : m.content.network.changes()) {
      if (change.key == MitmNetworkKey::hosts && change.name) {
        takeover.hosts.insert(*change.name, m.name);
      } else if (change.key == MitmNetworkKey::nameserverPolicy && change.name) {
        takeover.nameserverPolicy.insert(*change.name, m.name);
      } else {
        QList<QString> names = editors.value(change.key);
        if (!names.contains(m.name)) names.append(m.name);
        editors.insert(change.key, names);
      }
    }
  for (const auto& [key, names] : editors) takeover.keys.insert(key, names.join(QStringLiteral(", ")));
  return takeover;
}

// One fetch of an exchange; a pending one arms the next fetch unless the member was disposed
// (or rebuilt) meanwhile.
QCoro::Task<std::optional<MitmExchange>> fetchMitmExchange(Ref& ref, std::shared_ptr<CoreHandlerInterface> handler, qint64 id) {
  auto current = std::make_shared<bool>(true);
  auto timer = std::make_shared<TimerHandle>();
  ref.onDispose([current, timer] {
    *current = false;
    timer->cancel();
  });
  auto fetching = handler->getMitmExchange(id);
  std::optional<MitmExchange> exchange = co_await std::move(fetching);
  if (exchange && exchange->pending && *current)
    *timer = appClock().startTimer(kMitmExchangeRefetch, [&ref, current] {
      if (*current) ref.invalidateSelf();
    });
  co_return exchange;
}

QCoro::Task<std::optional<MitmBodyContent>> fetchMitmBody(std::shared_ptr<CoreHandlerInterface> handler, MitmBodyKey key,
                                                          QString grpcOverLimitNote) {
  auto fetching = handler->getMitmBody(key.id, key.response);
  std::optional<MitmBody> body = co_await std::move(fetching);
  if (!body) co_return std::nullopt;
  auto decoding = decodeMitmBody(std::move(*body), key.contentType, std::move(grpcOverLimitNote), mitmCharsetTranscoder);
  MitmBodyContent content = co_await std::move(decoding);
  co_return content;
}

MitmNetwork networkOf(const QList<EnabledMitmModule>& modules) {
  QList<MitmNetwork> networks;
  for (const EnabledMitmModule& m : modules) networks.append(m.content.network);
  return MitmNetwork::merge(networks);
}

}  // namespace

const Provider<QList<MitmModule>> runningMitmModulesProvider("runningMitmModulesProvider", [](Ref& ref) {
  QList<MitmModule> running;
  for (const MitmModule& m : ref.watch(mitmModulesProvider).value_or(QList<MitmModule>()))
    if (mitmModuleRuns(m)) running.append(m);
  return running;
});

const Family<qint64, FutureProvider<std::optional<MitmModuleContent>>> mitmModuleContentProvider(
    "mitmModuleContentProvider", [](const qint64& id, QString name) {
      return std::make_unique<FutureProvider<std::optional<MitmModuleContent>>>(std::move(name), [id](Ref& ref) {
        return contentOf(ref.watch(storedModuleProvider(id)), appPath().mitmModulesDirPath());
      });
    });

// Switched off in this version: no module reaches the core's configuration, so the enabled
// modules, and the exits, takeover and network edits made from them, are empty.
const FutureProvider<QList<EnabledMitmModule>> enabledMitmModulesProvider(
    "enabledMitmModulesProvider", [](Ref&) { return enabledOf({}, appPath().mitmModulesDirPath()); });

const FutureProvider<OrderedMap<QString, QList<QString>>> mitmModuleExitsProvider(
    "mitmModuleExitsProvider", derivedFromEnabled<OrderedMap<QString, QList<QString>>>(exitsOf));

const FutureProvider<MitmTakeover> mitmTakeoverProvider("mitmTakeoverProvider",
                                                        derivedFromEnabled<MitmTakeover>(takeoverOf));

const FutureProvider<MitmNetwork> mitmModuleNetworkProvider("mitmModuleNetworkProvider",
                                                            derivedFromEnabled<MitmNetwork>(networkOf));

const Provider<QList<MitmModule>> mitmModulesToAgreeProvider("mitmModulesToAgreeProvider", [](Ref& ref) {
  QList<MitmModule> waiting;
  for (const MitmModule& m : ref.watch(mitmModulesProvider).value_or(QList<MitmModule>()))
    if (!m.enabled && !m.accepted && m.needsConsent()) waiting.append(m);
  return waiting;
});

bool mitmChangeOverridesUser(const MitmNetworkChange& change, const OrderedMap<QString, QString>& hosts,
                             const ProfileOverrides& overrides) {
  const bool replaces = change.name.has_value() || (change.edit && change.edit->replace);
  const auto dnsOverrides = [&](DnsOverrideKey key) { return overrides.dnsOverrideKeys.contains(key); };
  switch (change.key) {
    case MitmNetworkKey::nameserver:
      return replaces && dnsOverrides(DnsOverrideKey::nameserver);
    case MitmNetworkKey::defaultNameserver:
      return replaces && dnsOverrides(DnsOverrideKey::defaultNameserver);
    case MitmNetworkKey::fakeIpFilter:
      return replaces && dnsOverrides(DnsOverrideKey::fakeIpFilter);
    case MitmNetworkKey::nameserverPolicy:
      return dnsOverrides(DnsOverrideKey::nameserverPolicy) && change.name &&
             overrides.dns.nameserverPolicy.contains(*change.name);
    case MitmNetworkKey::hosts:
      return change.name && hosts.contains(*change.name);
    case MitmNetworkKey::routeAddress:
      return false;
    case MitmNetworkKey::routeExcludeAddress:
      return replaces && overrides.tunOverrideKeys.contains(TunOverrideKey::routeExcludeAddress);
    case MitmNetworkKey::bypassDomain:
      return replaces;
  }
  return false;
}

const NotifierProvider<MitmExportWarned> mitmExportWarnedProvider("mitmExportWarnedProvider", Lifetime::keepAlive);

const Family<qint64, FutureProvider<std::optional<MitmExchange>>> mitmExchangeProvider(
    "mitmExchangeProvider", [](const qint64& id, QString name) {
      return std::make_unique<FutureProvider<std::optional<MitmExchange>>>(
          std::move(name), [id](Ref& ref) { return fetchMitmExchange(ref, ref.read(coreHandlerProvider), id); });
    });

const Family<MitmBodyKey, FutureProvider<std::optional<MitmBodyContent>>> mitmBodyProvider(
    "mitmBodyProvider", [](const MitmBodyKey& key, QString name) {
      return std::make_unique<FutureProvider<std::optional<MitmBodyContent>>>(std::move(name), [key](Ref& ref) {
        // The budget of inflated gRPC frames, in MiB, for the note that stands for a frame past it.
        const QString note = currentAppLocalizations().mitmGrpcOverLimit(int(kMitmGrpcInflateBudget >> 20));
        return fetchMitmBody(ref.read(coreHandlerProvider), key, note);
      });
    });

MitmCharsetTranscoder mitmCharsetTranscoder = [](QByteArray bytes, QString label, bool lossy) {
  return transcodeCharset(std::move(bytes), std::move(label), lossy);
};

}  // namespace ov
