#pragma once

// The desktop portal on the session bus (org.freedesktop.portal.Desktop): its file chooser
// (FileChooser.OpenFile and SaveFile) and its link opener (OpenURI.OpenURI). A portal answers a
// call with a request object and later sends that object's Response signal; the request's path
// is known before the call from our unique bus name and the call's handle_token, so the signal is
// subscribed first and no answer is missed. Only signals from the portal's own bus name count.

#include "app/common/file_chooser.h"
#include "app/common/url_launcher.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace ov {

inline constexpr char kPortalService[] = "org.freedesktop.portal.Desktop";
inline constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";

// The portal's filter: a name and (kind, pattern) pairs, kind 0 a glob and 1 a MIME type.
// D-Bus signature (sa(us)).
struct PortalFilterPattern {
  uint kind = 0;
  QString pattern;
  bool operator==(const PortalFilterPattern&) const = default;
};
struct PortalFilter {
  QString name;
  QList<PortalFilterPattern> patterns;
  bool operator==(const PortalFilter&) const = default;
};
QDBusArgument& operator<<(QDBusArgument& out, const PortalFilterPattern& p);
const QDBusArgument& operator>>(const QDBusArgument& in, PortalFilterPattern& p);
QDBusArgument& operator<<(QDBusArgument& out, const PortalFilter& f);
const QDBusArgument& operator>>(const QDBusArgument& in, PortalFilter& f);
// Registers the filter types with QtDBus (once per process; later calls do nothing).
void registerPortalTypes();

// The options of a FileChooser call for a request: handle_token, modal, filters with the first as
// current_filter, current_folder (a NUL-terminated byte string) and, to save, current_name.
QVariantMap portalChooserOptions(const FileChooserRequest& request, const QString& handleToken);
// The request object path a portal makes for `uniqueName` (":1.42") and `handleToken`.
QString portalRequestPath(const QString& uniqueName, const QString& handleToken);

namespace detail {
// Keeps a portal request's Response until the caller reads it.
class PortalResponse final : public QObject {
  Q_OBJECT
 public:
  std::optional<std::pair<uint, QVariantMap>> answer;
 public Q_SLOTS:
  void onResponse(uint code, const QVariantMap& results);
 Q_SIGNALS:
  void answered();
};
}  // namespace detail

class PortalFileChooser final : public FileChooser {
 public:
  explicit PortalFileChooser(QDBusConnection bus);
  // Unavailable when the bus is not connected, the portal or its chooser does not answer the
  // call, or the portal ends the request other than by a choice or a cancel (response 2).
  QCoro::Task<std::optional<QUrl>> choose(FileChooserRequest request) override;

 private:
  QDBusConnection _bus;
  int _serial = 0;
};

// Links through the portal's OpenURI; when the portal does not take the call, through `fallback`.
// Only the schemes `isLaunchableUrl` allows are handed on.
class PortalUrlLauncher final : public UrlLauncher {
 public:
  PortalUrlLauncher(QDBusConnection bus, std::shared_ptr<UrlLauncher> fallback);
  bool launch(const QUrl& url) override;

 private:
  QDBusConnection _bus;
  std::shared_ptr<UrlLauncher> _fallback;
  int _serial = 0;
};

}  // namespace ov

Q_DECLARE_METATYPE(ov::PortalFilterPattern)
Q_DECLARE_METATYPE(ov::PortalFilter)
