/*
 * Turns typed text into a URL and passes accepted links to an external program. Parsing takes any
 * absolute URI, so launch() applies the narrower scheme check itself before it starts anything.
 */
#include "app/common/url_launcher.h"

#include <QProcess>
#include <QStringList>

namespace ov {

QUrl parseLaunchUrl(const QString& text) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  // A relative reference is no link, and one that starts with "-" would read as an option.
  if (!url.isValid() || url.isRelative() || url.scheme().isEmpty()) return QUrl();
  return url;
}

bool isLaunchableUrl(const QUrl& url) {
  if (!url.isValid() || url.isRelative()) return false;
  const QString scheme = url.scheme().toLower();
  // A mailto URL carries its address in the path and has no host, so the test below would refuse
  // it.
  if (scheme == QLatin1String("mailto")) return !url.path().isEmpty();
  return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

XdgOpenLauncher::XdgOpenLauncher(Start start) : _start(std::move(start)) {
  // Calling an empty std::function would throw; this default lets launch() call _start unchecked.
  if (!_start) _start = [](const QString& program, const QStringList& arguments) { return QProcess::startDetached(program, arguments); };
}

bool XdgOpenLauncher::launch(const QUrl& url) {
  if (!isLaunchableUrl(url)) return false;
  return _start(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}

}  // namespace ov
