/*
 * Hands parsing, file reading and folder listing to compute, and works out which stored files have
 * no owner left. The sweep takes a listing of four folders, awaits the live owners, then compares
 * each entry's stem with them. It only returns the orphaned paths and deletes nothing itself.
 */
#include "app/providers/actions/background_tasks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "app/common/async.h"
#include "app/common/file.h"
#include "app/common/path.h"

namespace ov {

SerialTaskScheduler::SerialTaskScheduler() {
  Completer<void> start;
  start.complete();
  // The chain starts with a finished turn, so the first run has nothing to wait for and isIdle is
  // true from the beginning.
  _tail = start.future();
}

QCoro::Task<ClashConfig> clashConfigTask(Json map) {
  auto reading = compute([](const Json& m) { return ClashConfig::fromJson(m); }, std::move(map));
  ClashConfig config = co_await std::move(reading);
  co_return config;
}

namespace {

std::optional<QString> readTextFile(const QString& path) {
  QFile file(path);
  // A missing file and a folder both answer none, while a file that exists but cannot be opened
  // throws.
  if (!QFileInfo(path).isFile()) return std::nullopt;
  if (!file.open(QIODevice::ReadOnly))
    throw FileSystemException(QStringLiteral("Cannot open the file: ") + file.errorString(), path, 0);
  const QByteArray bytes = file.readAll();
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The conversion happens when the result becomes a QString, so hasError has to be asked
  // afterwards. Because the decoder is stateless, a sequence cut off at the end of the file counts
  // as an error too.
  QString text = decoder(bytes);
  if (decoder.hasError())
    throw FileSystemException(QStringLiteral("The file is not valid UTF-8 text"), path, 0);
  return text;
}

QList<OrphanCandidates::Entry> entriesOf(const QString& folder, bool withFolders) {
  QList<OrphanCandidates::Entry> out;
  // An empty path has to stop here, since QDir would take it for the current directory.
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return out;
  const QDir dir(folder);
  const QDir::Filters filters = QDir::Files | QDir::Hidden | QDir::System | (withFolders ? QDir::Dirs : QDir::Filters());
  for (const QFileInfo& info : dir.entryInfoList(filters | QDir::NoDotAndDotDot, QDir::Name)) {
    // Tested first because isFile and isDir describe a link's target.
    if (info.isSymLink()) continue;
    if (!(info.isFile() || (withFolders && info.isDir()))) continue;
    // Only files lose their last suffix: the file 12.yaml gives 12, while a folder named 12.d
    // stays 12.d.
    out.append({info.absoluteFilePath(), info.isDir() ? info.fileName() : info.completeBaseName()});
  }
  return out;
}

// A stem that reads as a decimal integer owned by a live id.
bool ownedById(const QString& stem, const QSet<qint64>& ids) {
  bool ok = false;
  // The whole stem must be a number that fits: 12 can match id 12, while 12a or an overflowing
  // number is owned by nobody.
  const qint64 id = stem.toLongLong(&ok, 10);
  return ok && ids.contains(id);
}

}  // namespace

QCoro::Task<std::optional<QString>> readTextFileTask(QString path) {
  auto reading = compute(&readTextFile, std::move(path));
  std::optional<QString> text = co_await std::move(reading);
  co_return text;
}

OrphanFolders OrphanFolders::ofApp() {
  const AppPath& paths = appPath();
  // The fields are filled by position and all are strings, so the compiler would not notice two
  // swapped paths.
  return {paths.profilesPath(), paths.getProvidersRootPath(), paths.ruleProviderCacheDirPath(),
          paths.scriptsDirPath()};
}

OrphanCandidates listOrphanCandidates(const OrphanFolders& folders) {
  OrphanCandidates out;
  out.profiles = entriesOf(folders.profiles, false);
  out.providersRoot = entriesOf(folders.providersRoot, true);
  out.ruleProviderCache = entriesOf(folders.ruleProviderCache, false);
  out.scripts = entriesOf(folders.scripts, false);
  return out;
}

QList<QString> shakeOrphanFiles(const OrphanCandidates& candidates, const LiveOwners& owners) {
  QList<QString> orphans;
  for (const auto& e : candidates.profiles)
    if (!ownedById(e.stem, owners.profileIds)) orphans.append(e.path);
  for (const auto& e : candidates.providersRoot)
    if (!ownedById(e.stem, owners.profileIds)) orphans.append(e.path);
  // Stems are compared, so providerFileNames must hold names without their extension.
  for (const auto& e : candidates.ruleProviderCache)
    if (!owners.providerFileNames.contains(e.stem)) orphans.append(e.path);
  for (const auto& e : candidates.scripts)
    if (!ownedById(e.stem, owners.scriptIds)) orphans.append(e.path);
  return orphans;
}

QCoro::Task<QList<QString>> shakingProfileTask(OrphanFolders folders,
                                               std::function<QCoro::Task<LiveOwners>()> owners) {
  auto listing = compute(&listOrphanCandidates, std::move(folders));
  const OrphanCandidates candidates = co_await std::move(listing);
  // If reading the owners fails, the exception ends the task, so a failed read is never taken for
  // an empty set that would make every entry an orphan.
  const LiveOwners live = co_await owners();
  co_return shakeOrphanFiles(candidates, live);
}

}  // namespace ov
