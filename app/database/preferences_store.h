#pragma once

// The backing store of the key-value preferences: "shared_preferences.json", one JSON object
// whose members keep the order in which their keys were first stored. The file is read once;
// after that the in-memory object is the authority. Every change is applied to it at once and
// the whole object is written through a temporary file renamed over the target, one write at a
// time in the order of the changes, so the file always ends with the latest content. It holds
// the controller secret and proxy credentials, so it is written readable by its owner only
// (0600), also when an older file had a wider mode.

#include "app/common/file.h"
#include "app/common/future.h"
#include "app/common/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace ov {

// The fixed prefix of every key the app stores: a short word and a dot, eight characters.
inline constexpr char kPreferencesPrefix[] = "ovprefs.";

class AtomicFilePreferencesStore {
 public:
  using PathSource = std::function<QCoro::Task<QString>()>;

  explicit AtomicFilePreferencesStore(PathSource path, RenameFunction rename = renameReplacing);

  // The members whose key starts with `prefix`, keys as stored (with the prefix), in file order.
  QCoro::Task<Json> getAll(QString prefix);
  // Each completes with the result of the write it queued: false when that write failed (the
  // change stays in memory and goes out with the next write). A failed read fails the call and
  // queues nothing.
  QCoro::Task<bool> setValue(QString key, Json value);
  QCoro::Task<bool> remove(QString key);
  // Removes the members whose key starts with `prefix`; other members stay in the file.
  QCoro::Task<bool> clear(QString prefix);

 private:
  QCoro::Task<Json*> content();
  QCoro::Task<Json> load();
  QCoro::Task<bool> queueWrite();
  QCoro::Task<bool> write(SharedFuture<bool> previous, QString snapshot);

  PathSource _path;
  RenameFunction _rename;
  std::optional<SharedFuture<Json>> _loading;  // the one load all callers share
  std::optional<Json> _content;                // once loaded
  SharedFuture<bool> _chain;                   // the last queued write
};

}  // namespace ov
