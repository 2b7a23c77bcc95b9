#pragma once

// Icons of the programs that open connections, for the connection rows: extracted by the
// native library into the cache folder "app_icons", cached in memory for the life of the
// source, at most eight extractions at a time. A program without an icon of its own gets the
// generic default icon (the empty id).

#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "app/common/future.h"
#include "app/models/common/tracker_info.h"
#include "app/providers/actions/task_pool.h"
#include "app/providers/state/container.h"

namespace ov {

// A loaded icon; null when there is none. Equal results of one source share one image.
using AppIcon = std::shared_ptr<const QImage>;

// The icon id of a connection: its process path, else its process name.
QString appIconIdOf(const Metadata& metadata);
// The factor from a connection row's app well to the icon's body.
inline constexpr double hostAppIconBody = 1.0;
// The icon's edge in physical pixels: 52 × the largest device pixel ratio (at least 1), rounded up.
quint32 appIconEdge(double largestDevicePixelRatio);

class AppIconSource {
 public:
  static constexpr int kConcurrentExtractions = 8;

  AppIconSource();
  virtual ~AppIconSource() = default;
  AppIconSource(const AppIconSource&) = delete;
  AppIconSource& operator=(const AppIconSource&) = delete;

  // The id's icon, else the default icon; each id is loaded once, whoever asks meanwhile shares
  // that load, and the result (also none, also after a failure) stays.
  QCoro::Task<AppIcon> getPackageIcon(const QString& id);
  // The id's own icon: none when it only gets the default icon.
  QCoro::Task<AppIcon> getOwnPackageIcon(const QString& id);
  // None while the own icon is not resolved yet; else the resolved result (which may be null).
  std::optional<AppIcon> getCachedOwnPackageIcon(const QString& id) const;

 protected:
  // The extracted image file of the id, or none when it has no icon.
  virtual QCoro::Task<std::optional<QString>> loadIconFile(QString id) = 0;

 private:
  struct Cache {
    QHash<QString, AppIcon> results;
    QHash<QString, SharedFuture<AppIcon>> pending;
  };
  // The coroutines behind the public calls take their texts as copies of named values only
  // (GCC 12 destroys a temporary passed to a coroutine's by-value parameter twice).
  QCoro::Task<AppIcon> packageIcon(QString id);
  QCoro::Task<AppIcon> ownPackageIcon(QString id);
  QCoro::Task<AppIcon> loadPackageIcon(QString id);
  QCoro::Task<AppIcon> loadOwnPackageIcon(QString id);
  static QCoro::Task<AppIcon> lookUp(Cache& cache, QString id, std::function<QCoro::Task<AppIcon>()> load);

  Cache _icons;
  Cache _ownIcons;
  TaskPool _pool{kConcurrentExtractions};
};

// The app's source: `appIconFile` of the native library into "<cache folder>/app_icons".
class DesktopAppIconSource final : public AppIconSource {
 public:
  // Extracts one icon into the cache folder: program path, edge in pixels, folder.
  using Extract = std::function<QCoro::Task<std::optional<QString>>(QString program, quint32 size, QString folder)>;

  // `cacheFolder` gives the app's cache folder; `devicePixelRatio` the largest among the views.
  DesktopAppIconSource(Extract extract, std::function<QString()> cacheFolder, std::function<double()> devicePixelRatio);
  // Through the native library, the app's cache folder and the screens' ratios.
  static std::shared_ptr<DesktopAppIconSource> native();

  QCoro::Task<std::optional<QString>> loadIconFile(QString id) override;

 private:
  Extract _extract;
  std::function<QString()> _cacheFolder;
  std::function<double()> _devicePixelRatio;
};

// The app's one icon source, kept for the app's life.
extern const Provider<std::shared_ptr<AppIconSource>> packageIconSourceProvider;

}  // namespace ov
