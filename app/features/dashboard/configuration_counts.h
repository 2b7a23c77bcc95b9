#pragma once

// The numbers of proxy groups, proxies and rules of the configuration last applied to the core.
// They come from the setup action's record in memory when it has one; else the written
// configuration file is read in a background worker, once per applied configuration: the read
// is kept with the MD5 of the configuration that was applied when it began.

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "app/models/external_provider.h"
#include "app/providers/global_state.h"

namespace ov {

// A larger configuration file is not read at all; one of exactly this size is.
inline constexpr qint64 kConfigCountsMaxFileBytes = 8 * 1024 * 1024;

// The counts of the file at `path`: the items of the lists under "proxy-groups", "proxies" and
// "rules" (0 for a key that is missing or not a list; a root that is not a map counts as an
// empty map). None for a file over kConfigCountsMaxFileBytes. Throws for a missing or unreadable
// file, text that is not UTF-8, or a YAML error. Safe on any thread.
std::optional<AppliedConfigCounts> countConfigFile(const QString& path);

// What the profile views show: the counts with the external providers added.
struct ProfileStats {
  qint64 groups = 0;
  qint64 providers = 0;  // proxy and rule providers alike
  qint64 proxies = 0;    // the configuration's own plus the members of its proxy providers
  qint64 rules = 0;
  bool operator==(const ProfileStats&) const = default;
};
ProfileStats profileStatsOf(const AppliedConfigCounts& counts, const QList<ExternalProvider>& providers);

// Where the counts come from. The program's reads the shared state and the data folder's
// configuration file; a test gives its own reads.
class ConfigCountsSource final {
 public:
  ConfigCountsSource();

  // The MD5 and the counts of the last applied configuration (globalState's by default).
  std::function<std::optional<QString>()> appliedMd5;
  std::function<std::optional<AppliedConfigCounts>()> appliedCounts;
  std::function<QString()> configFilePath;  // the data folder's "config.yaml" by default
  // Runs in a background worker: must touch nothing but its argument.
  std::function<std::optional<AppliedConfigCounts>(QString)> countFile = countConfigFile;

  // From memory alone: the applied counts, else the file read kept for the current MD5.
  std::optional<AppliedConfigCounts> cached() const;
  // cached(), else a read of the file in a worker; its failure reaches the caller. A read that
  // began while an MD5 was known is kept with that MD5 (the last read to end wins).
  QCoro::Task<std::optional<AppliedConfigCounts>> load();
  // load() for a view: a failure is logged ("read applied config error: ...") and flagged.
  struct ViewLoad {
    std::optional<AppliedConfigCounts> counts;
    bool failed = false;
  };
  QCoro::Task<ViewLoad> loadLogged();

 private:
  struct FileRead {
    AppliedConfigCounts counts;
    QString md5;
  };
  std::optional<FileRead> _fileRead;  // never cleared
};

// The process's source, made on first use.
ConfigCountsSource& configCountsSource();
// Installs `next` (null: a default one again); returns the previous.
std::shared_ptr<ConfigCountsSource> replaceConfigCountsSource(std::shared_ptr<ConfigCountsSource> next);

// The counts one view shows, and which of its overlapping loads may still change them: the last
// load or cache take-over started wins, earlier results are dropped.
class ConfigCountsTracker final {
 public:
  explicit ConfigCountsTracker(std::optional<AppliedConfigCounts> initial) : _counts(initial) {}

  const std::optional<AppliedConfigCounts>& counts() const { return _counts; }
  bool failed() const { return _failed; }  // the newest load failed or gave nothing

  enum class GroupsChange { unchanged, updated, reload };
  // The proxy groups changed and memory now gives `cached`: taken over when it differs
  // (updated), a load needed when there is none (reload).
  GroupsChange groupsChanged(const std::optional<AppliedConfigCounts>& cached);
  // A load starts; its ticket is passed to finishLoad.
  qint64 beginLoad() { return ++_generation; }
  // A load ended with `result` (none when it failed or gave nothing). False, and nothing
  // changes, when a later load or take-over started meanwhile. Earlier counts stay when the
  // result is none.
  bool finishLoad(qint64 ticket, const std::optional<AppliedConfigCounts>& result, bool failed);

 private:
  std::optional<AppliedConfigCounts> _counts;
  bool _failed = false;
  qint64 _generation = 0;
};

}  // namespace ov
