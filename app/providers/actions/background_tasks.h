#pragma once

// The serial queue on which setups and listener steps run one at a time, and the small jobs
// that run on background workers: reading a configuration map into its parts, reading a text
// file, and finding the files that no stored profile, provider or script owns any more.

#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <type_traits>

#include <QCoro/QCoroTask>

#include "app/common/future.h"
#include "app/common/json.h"
#include "app/models/clash_config.h"

namespace ov {

// Runs tasks one after another in the order of their `run` calls, each caller receiving its own
// result or failure; a failed task never blocks the ones behind it. UI loop only.
class SerialTaskScheduler final {
 public:
  SerialTaskScheduler();
  SerialTaskScheduler(const SerialTaskScheduler&) = delete;
  SerialTaskScheduler& operator=(const SerialTaskScheduler&) = delete;

  // `task` is a callable answering a QCoro::Task; it is called when its turn comes.
  template <class F>
  auto run(F task) -> std::invoke_result_t<F&>;

  // Whether nothing is queued or running.
  bool isIdle() const { return _tail.isReady(); }

 private:
  struct Turn {
    Completer<void> done;
    ~Turn() { done.complete(); }
  };
  SharedFuture<void> _tail;
};

template <class F>
auto SerialTaskScheduler::run(F task) -> std::invoke_result_t<F&> {
  // The turn is taken now, in call order; the body waits for the one before it.
  Completer<void> done;
  SharedFuture<void> previous = std::exchange(_tail, done.future());
  return [](SharedFuture<void> previous, Completer<void> done, F task) -> std::invoke_result_t<F&> {
    co_await previous;
    Turn turn{done};
    if constexpr (std::is_same_v<std::invoke_result_t<F&>, QCoro::Task<void>>) {
      co_await task();
    } else {
      auto value = co_await task();
      co_return value;
    }
  }(std::move(previous), std::move(done), std::move(task));
}

// ClashConfig::fromJson on a fresh worker.
QCoro::Task<ClashConfig> clashConfigTask(Json map);
// The file's text (UTF-8) on a fresh worker; none when no file exists. Malformed UTF-8 fails with
// a FileSystemException naming the file.
QCoro::Task<std::optional<QString>> readTextFileTask(QString path);

// The four folders the sweep looks into.
struct OrphanFolders {
  QString profiles;           // profile files named by id
  QString providersRoot;      // one folder of provider files per profile id
  QString ruleProviderCache;  // stored rule providers' files
  QString scripts;            // script files named by id
  static OrphanFolders ofApp();
};

// Who still owns files.
struct LiveOwners {
  QSet<qint64> profileIds;
  QSet<QString> providerFileNames;
  QSet<qint64> scriptIds;
};

// The direct entries of the four folders, as found.
struct OrphanCandidates {
  struct Entry {
    QString path;
    QString stem;  // the file name without its extension
  };
  QList<Entry> profiles, providersRoot, ruleProviderCache, scripts;
};

// Lists the folders (missing ones are skipped): files in the profiles, rule-cache and script
// folders; files and folders in the providers root. Links and other entries are never listed.
OrphanCandidates listOrphanCandidates(const OrphanFolders& folders);
// The listed entries that no live owner names, in the order found.
QList<QString> shakeOrphanFiles(const OrphanCandidates& candidates, const LiveOwners& owners);
// Lists the folders on a fresh worker, then asks for the owners, then answers the orphans. The
// owners are read after the listing, so a record saved while the folders were read keeps its
// file, and a file written after the listing is never a candidate.
QCoro::Task<QList<QString>> shakingProfileTask(OrphanFolders folders, std::function<QCoro::Task<LiveOwners>()> owners);

}  // namespace ov
