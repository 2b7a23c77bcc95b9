/*
 * Finds the icon of a program by id and keeps it in memory, so that rows asking for the same
 * program share one load and one image. Both public getters go through lookUp, each with its own
 * cache and loader. The loader for own icons is built on the general one: it fetches the id's icon
 * and the default one and compares them. File extraction is left to the subclass and runs through
 * the pool; the desktop subclass forwards it to the native library.
 */
#include "app/manager/app_icons.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

#include "app/common/path.h"
#include "app/common/print.h"
#include "app/orvane_api/api/system.h"

namespace ov {

QString appIconIdOf(const Metadata& metadata) {
  return metadata.processPath.isEmpty() ? metadata.process : metadata.processPath;
}

// At a ratio of 1.25 the edge is 65; at 1.1 it is 57.2, rounded up to 58. Ratios below 1 still
// give 52.
quint32 appIconEdge(double largestDevicePixelRatio) {
  return quint32(std::ceil(52.0 * std::max(1.0, largestDevicePixelRatio)));
}

AppIconSource::AppIconSource() = default;

QCoro::Task<AppIcon> AppIconSource::getPackageIcon(const QString& id) { return packageIcon(id); }

QCoro::Task<AppIcon> AppIconSource::getOwnPackageIcon(const QString& id) { return ownPackageIcon(id); }

QCoro::Task<AppIcon> AppIconSource::packageIcon(QString id) {
  const std::function<QCoro::Task<AppIcon>()> load = [this, id] { return loadPackageIcon(id); };
  auto icon = lookUp(_icons, id, load);
  co_return co_await icon;
}

QCoro::Task<AppIcon> AppIconSource::ownPackageIcon(QString id) {
  const std::function<QCoro::Task<AppIcon>()> load = [this, id] { return loadOwnPackageIcon(id); };
  auto icon = lookUp(_ownIcons, id, load);
  co_return co_await icon;
}

std::optional<AppIcon> AppIconSource::getCachedOwnPackageIcon(const QString& id) const {
  const auto it = _ownIcons.results.constFind(id);
  if (it == _ownIcons.results.constEnd()) return std::nullopt;
  return *it;
}

namespace {

// Records the load's result and drops it from the pending ones.
QCoro::Task<AppIcon> settle(QHash<QString, AppIcon>* results, QHash<QString, SharedFuture<AppIcon>>* pending, QString id,
                            QCoro::Task<AppIcon> load) {
  // The result goes in before the pending entry goes out, with no suspension between, so a later
  // caller finds the id in one of the two maps. Both are reached by raw pointer: the source must
  // outlive its loads.
  AppIcon icon = co_await load;
  results->insert(id, icon);
  pending->remove(id);
  co_return icon;
}

}  // namespace

// Looks for a finished result first, then joins a running load, and only then starts one. Null
// icons are stored as results too, so a program without an icon is not extracted again.
QCoro::Task<AppIcon> AppIconSource::lookUp(Cache& cache, QString id, std::function<QCoro::Task<AppIcon>()> load) {
  if (const auto it = cache.results.constFind(id); it != cache.results.constEnd()) co_return *it;
  if (const auto it = cache.pending.constFind(id); it != cache.pending.constEnd()) {
    const SharedFuture<AppIcon> shared = *it;
    co_return co_await shared;
  }
  // Calling load already starts it, and it may finish before share returns. Its entry has then
  // been removed from pending, and inserting it afterwards would leave it there for good.
  QCoro::Task<AppIcon> loading = load();
  QCoro::Task<AppIcon> settling = settle(&cache.results, &cache.pending, id, std::move(loading));
  const SharedFuture<AppIcon> shared = share(std::move(settling));
  // A load that ended at once has already recorded its result.
  if (!shared.isReady()) cache.pending.insert(id, shared);
  co_return co_await shared;
}

QCoro::Task<AppIcon> AppIconSource::loadPackageIcon(QString id) {
  // Named, not a temporary: GCC 12 destroys a temporary passed to a coroutine twice.
  const auto extract = [this, id] { return loadIconFile(id); };
  auto extraction = _pool.run(extract);
  std::optional<QString> file;
  try {
    file = co_await extraction;
  } catch (...) {
    // A failed extraction is only logged; from here on it counts as a program without an icon.
    commonPrint().log(QStringLiteral("app icon ") + id + QStringLiteral(": ") + compactError(std::current_exception()),
                      LogLevel::info);
  }
  AppIcon icon;
  if (file && !file->isEmpty()) {
    QImage image(*file);
    // A file that does not decode leaves the icon null, which leads to the same fallback.
    if (!image.isNull()) icon = std::make_shared<const QImage>(std::move(image));
  }
  // The empty id must not fall back: it would wait for its own load. Going through getPackageIcon
  // gives every fallback the same cached image, which loadOwnPackageIcon relies on.
  if (!icon && !id.isEmpty()) {
    const QString standardId;
    auto fallback = getPackageIcon(standardId);
    icon = co_await fallback;
  }
  co_return icon;
}

// The comparison is of pointers, not pixels: an own icon that looks like the default still counts
// as own. Both loads are started before the first is awaited.
QCoro::Task<AppIcon> AppIconSource::loadOwnPackageIcon(QString id) {
  if (id.isEmpty()) co_return AppIcon();
  const QString standardId;
  auto mine = getPackageIcon(id);
  auto fallback = getPackageIcon(standardId);
  const AppIcon icon = co_await mine;
  const AppIcon standard = co_await fallback;
  // The same image means the id fell back to the default icon.
  co_return icon == standard ? AppIcon() : icon;
}

DesktopAppIconSource::DesktopAppIconSource(Extract extract, std::function<QString()> cacheFolder,
                                           std::function<double()> devicePixelRatio)
    : _extract(std::move(extract)), _cacheFolder(std::move(cacheFolder)), _devicePixelRatio(std::move(devicePixelRatio)) {}

std::shared_ptr<DesktopAppIconSource> DesktopAppIconSource::native() {
  return std::make_shared<DesktopAppIconSource>(
      [](QString program, quint32 size, QString folder) { return appIconFile(program, size, folder); },
      [] { return AppDirectories::platform().cacheDirectory(); },
      [] {
        double largest = 1.0;
        // Without a GUI application there are no screens to ask, and the ratio stays 1.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
          for (const QScreen* screen : QGuiApplication::screens()) largest = std::max(largest, screen->devicePixelRatio());
        return largest;
      });
}

QCoro::Task<std::optional<QString>> DesktopAppIconSource::loadIconFile(QString id) {
  // The ratio is read at each extraction, but the memory cache is keyed by id alone: an icon
  // loaded once keeps its size when the screens change.
  const QString folder = _cacheFolder() + QStringLiteral("/app_icons");
  auto extraction = _extract(id, appIconEdge(_devicePixelRatio()), folder);
  co_return co_await extraction;
}

const Provider<std::shared_ptr<AppIconSource>> packageIconSourceProvider(
    "packageIconSourceProvider", [](Ref&) -> std::shared_ptr<AppIconSource> { return DesktopAppIconSource::native(); },
    Lifetime::keepAlive);

}  // namespace ov
