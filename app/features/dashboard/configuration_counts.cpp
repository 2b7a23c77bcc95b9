/*
 * Finds the group, proxy and rule counts by asking memory first and the written file second.
 * load() goes through cached(), then has a worker count the file and keeps the outcome under an
 * MD5, which a later cached() compares with the current one. loadLogged() turns an exception into
 * a flag, and ConfigCountsTracker uses a generation number to drop results that were overtaken.
 * The process-wide source sits in one static slot, which is filled on first use and can be
 * swapped.
 */
#include "app/features/dashboard/configuration_counts.h"

#include <QFile>

#include <string_view>

#include "app/common/async.h"
#include "app/common/file.h"
#include "app/common/path.h"
#include "app/common/print.h"
#include "app/common/yaml_reader.h"
#include "app/providers/actions/final_config.h"

namespace ov {

std::optional<AppliedConfigCounts> countConfigFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw FileSystemException(QStringLiteral("Cannot open file"), path, int(file.error()));
  if (file.size() > kConfigCountsMaxFileBytes) return std::nullopt;
  // Read one byte past the cap: a file that grew after the size check is refused too.
  const QByteArray bytes = file.read(kConfigCountsMaxFileBytes + 1);
  // A failed read can return fewer bytes without throwing, so without this check a truncated text
  // would be parsed and counted.
  if (file.error() != QFileDevice::NoError) throw FileSystemException(QStringLiteral("Cannot read file"), path, int(file.error()));
  if (bytes.size() > kConfigCountsMaxFileBytes) return std::nullopt;
  const Json root = loadPlainYamlUtf8(std::string_view(bytes.constData(), size_t(bytes.size())));
  return configCountsOf(root.is_object() ? root : Json::object());
}

ProfileStats profileStatsOf(const AppliedConfigCounts& counts, const QList<ExternalProvider>& providers) {
  ProfileStats stats{counts.groups, qint64(providers.size()), counts.proxies, counts.rules};
  // Ten own proxies plus a "Proxy" provider of 5 and another type's provider of 7 give 15 proxies
  // and 2 providers.
  for (const ExternalProvider& provider : providers)
    if (provider.type == QLatin1String("Proxy")) stats.proxies += provider.count;
  return stats;
}

ConfigCountsSource::ConfigCountsSource()
    : appliedMd5([] { return globalState().appliedConfigMd5; }),
      appliedCounts([] { return globalState().appliedConfigCounts; }),
      configFilePath([] { return appPath().configFilePath(); }) {}

std::optional<AppliedConfigCounts> ConfigCountsSource::cached() const {
  if (std::optional<AppliedConfigCounts> applied = appliedCounts()) return applied;
  const std::optional<QString> md5 = appliedMd5();
  // A read kept under an older MD5 stays in place but no longer matches, so it is passed over
  // until replaced.
  if (_fileRead && md5 && _fileRead->md5 == *md5) return _fileRead->counts;
  return std::nullopt;
}

QCoro::Task<std::optional<AppliedConfigCounts>> ConfigCountsSource::load() {
  if (std::optional<AppliedConfigCounts> counts = cached()) co_return counts;
  // The MD5 of the configuration the file is read for, before a later apply can rewrite it.
  const std::optional<QString> md5 = appliedMd5();
  std::optional<AppliedConfigCounts> counts = co_await compute(countFile, configFilePath());
  // Without an MD5 there is nothing to match later, and an empty result is not kept, so the next
  // load() reads again.
  if (md5 && counts) _fileRead = FileRead{*counts, *md5};
  co_return counts;
}

QCoro::Task<ConfigCountsSource::ViewLoad> ConfigCountsSource::loadLogged() {
  ViewLoad result;
  try {
    result.counts = co_await load();
  } catch (...) {
    commonPrint().log(QStringLiteral("read applied config error: ") + compactError(std::current_exception()));
    result.failed = true;
  }
  co_return result;
}

namespace {

std::shared_ptr<ConfigCountsSource>& configCountsSourceSlot() {
  static std::shared_ptr<ConfigCountsSource> source;
  return source;
}

}  // namespace

ConfigCountsSource& configCountsSource() {
  auto& source = configCountsSourceSlot();
  if (!source) source = std::make_shared<ConfigCountsSource>();
  return *source;
}

std::shared_ptr<ConfigCountsSource> replaceConfigCountsSource(std::shared_ptr<ConfigCountsSource> next) {
  std::shared_ptr<ConfigCountsSource> previous = std::move(configCountsSourceSlot());
  configCountsSourceSlot() = std::move(next);
  return previous;
}

ConfigCountsTracker::GroupsChange ConfigCountsTracker::groupsChanged(const std::optional<AppliedConfigCounts>& cached) {
  if (!cached) return GroupsChange::reload;
  if (_counts == cached) return GroupsChange::unchanged;
  // Outdates the loads still running: one holding ticket 1 meets generation 2 after this, and
  // finishLoad drops it.
  ++_generation;
  _counts = cached;
  _failed = false;
  return GroupsChange::updated;
}

bool ConfigCountsTracker::finishLoad(qint64 ticket, const std::optional<AppliedConfigCounts>& result, bool failed) {
  if (ticket != _generation) return false;
  if (result) _counts = result;
  // A file over the size cap gives no counts and no exception, yet is marked as failed too.
  _failed = failed || !result;
  return true;
}

}  // namespace ov
