/*
 * Serves the preferences from one in-memory JSON object and pushes each change back to disk. Reads
 * and changes first pass through `content`, which joins callers onto one `load` and hands out a
 * pointer to the shared object. A change edits that object and then calls `queueWrite`, which
 * takes a text snapshot and links a `write` behind the one queued before it. A failed load reaches
 * the caller before anything is edited or queued, so an unreadable file is not overwritten.
 */
#include "app/database/preferences_store.h"

#include "app/common/print.h"
#include "app/database/storage_notices.h"

#include <QFile>
#include <QStringDecoder>

namespace ov {

namespace {

// Renames a damaged file to "<path>.damaged" (".damaged.1" and on when taken); the new path, or
// empty when it could not be renamed.
QString setAsideDamaged(const QString& path) {
  // Tries ".damaged", then ".damaged.1" to ".damaged.99". The first free name gets the only rename
  // attempt, and an empty result means that it failed or that all hundred names are taken.
  for (int n = 0; n < 100; ++n) {
    const QString aside = path + QStringLiteral(".damaged") + (n ? QStringLiteral(".%1").arg(n) : QString());
    if (QFile::exists(aside)) continue;
    // QFile::rename never replaces an existing file: an earlier damaged copy stays.
    return QFile::rename(path, aside) ? aside : QString();
  }
  return {};
}

}  // namespace

AtomicFilePreferencesStore::AtomicFilePreferencesStore(PathSource path, RenameFunction rename)
    : _path(std::move(path)), _rename(std::move(rename)) {
  // The chain starts with a finished future, so the first write has something to await and needs
  // no special case.
  Completer<bool> done;
  done.complete(true);
  _chain = done.future();
}

QCoro::Task<Json> AtomicFilePreferencesStore::load() {
  const QString path = co_await _path();
  QFile file(path);
  if (!file.exists()) co_return Json::object();
  if (!file.open(QIODevice::ReadOnly))
    throw FileSystemException(QStringLiteral("Cannot read the preferences"), path, 0);
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw FileSystemException(QStringLiteral("Cannot read the preferences"), path, 0);
  // The decoder checks the encoding and detects an empty file; the parser below reads the raw
  // bytes.
  QStringDecoder decoder(QStringDecoder::Utf8);
  const QString text = decoder(bytes);
  if (decoder.hasError()) throw std::runtime_error("The preferences file is not UTF-8 text");
  if (text.isEmpty()) co_return Json::object();
  const Json json = Json::parse(bytes.constData(), bytes.constData() + bytes.size());  // throws on damage
  if (!json.is_object()) {
    // JSON of another shape: kept for the user under another name before anything is written
    // over it; the store starts empty.
    const QString aside = setAsideDamaged(path);
    commonPrint().log(QStringLiteral("The preferences file is not a JSON object; ") +
                          (aside.isEmpty() ? QStringLiteral("it could not be set aside") : QStringLiteral("set aside as ") + aside),
                      LogLevel::warning);
    // Failing here keeps the file: an empty object would let the next change write over it.
    if (aside.isEmpty()) throw FileSystemException(QStringLiteral("Cannot set the damaged preferences aside"), path, 0);
    raiseStorageNotice(QString::fromLatin1(kPreferencesSetAsideTip), StorageNoticeLevel::warning);
    co_return Json::object();
  }
  // One null member fails the whole load, so the layers above never meet a null value.
  for (const auto& [key, value] : json.items())
    if (value.is_null()) throw std::runtime_error("The preferences file holds a null value under " + key);
  co_return json;
}

QCoro::Task<Json*> AtomicFilePreferencesStore::content() {
  if (_content) co_return &*_content;
  if (!_loading) {
    Completer<Json> completer;
    _loading = completer.future();
    detail::completeFrom(load(), completer);
  }
  const SharedFuture<Json> loading = *_loading;
  try {
    Json loaded = co_await loading;
    // Several callers may resume from the same load. Only the first installs its copy; a later one
    // would otherwise erase changes made in between.
    if (!_content) _content = std::move(loaded);
  } catch (...) {
    // The next read loads again.
    if (_loading && *_loading == loading) _loading.reset();
    throw;
  }
  co_return &*_content;
}

QCoro::Task<Json> AtomicFilePreferencesStore::getAll(QString prefix) {
  const Json* all = co_await content();
  Json out = Json::object();
  const std::string p = toUtf8(prefix);
  for (const auto& [key, value] : all->items())
    if (key.starts_with(p)) out[key] = value;
  co_return out;
}

QCoro::Task<bool> AtomicFilePreferencesStore::setValue(QString key, Json value) {
  Json* all = co_await content();
  (*all)[toUtf8(key)] = std::move(value);
  co_return co_await queueWrite();
}

QCoro::Task<bool> AtomicFilePreferencesStore::remove(QString key) {
  Json* all = co_await content();
  // An absent key erases nothing, yet a write is still queued and its result returned.
  all->erase(toUtf8(key));
  co_return co_await queueWrite();
}

QCoro::Task<bool> AtomicFilePreferencesStore::clear(QString prefix) {
  Json* all = co_await content();
  const std::string p = toUtf8(prefix);
  Json kept = Json::object();
  for (const auto& [key, value] : all->items())
    if (!key.starts_with(p)) kept[key] = value;
  *all = std::move(kept);
  co_return co_await queueWrite();
}

// Needs `_content` to be loaded. Callers do not suspend between their edit and this call, so no
// other change can slip into the snapshot.
QCoro::Task<bool> AtomicFilePreferencesStore::queueWrite() {
  // The snapshot is taken now: this write holds the content as it stood after its own change.
  const QString snapshot = fromUtf8(_content->dump());
  Completer<bool> completer;
  // The old tail is taken before `_chain` is replaced; otherwise the write would wait for itself.
  const SharedFuture<bool> previous = _chain;
  _chain = completer.future();
  detail::completeFrom(write(previous, snapshot), completer);
  const SharedFuture<bool> mine = completer.future();
  co_return co_await mine;
}

QCoro::Task<bool> AtomicFilePreferencesStore::write(SharedFuture<bool> previous, QString snapshot) {
  co_await previous;  // never fails: a write reports false instead
  try {
    const QString path = co_await _path();
    co_await writeAsStringAtomically(path, snapshot, _rename, 0600);
    // Failure becomes false instead of an exception, so the writes queued behind this one still
    // run.
    co_return true;
  } catch (const std::exception& error) {
    commonPrint().log(QStringLiteral("Save preferences failed: ") + compactError(error), LogLevel::warning);
    co_return false;
  }
}

}  // namespace ov
