#pragma once

// Hands a link to the desktop: the program the user chose for its scheme opens it.

#include <QString>
#include <QUrl>

#include <functional>

namespace ov {

class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;
  // Whether the request was handed on; what the opening program does is not known here.
  virtual bool launch(const QUrl& url) = 0;
};

// The text as an absolute URI (a scheme and what follows it), or an invalid URL.
QUrl parseLaunchUrl(const QString& text);

// Whether links of this kind are handed to the desktop: web addresses (http, https) and mail
// addresses (mailto). Anything else (file, a program's own scheme) could start a program or open
// a local file from a text someone else wrote.
bool isLaunchableUrl(const QUrl& url);

// `xdg-open` with the URL as its only argument, detached; no shell sees the URL.
class XdgOpenLauncher final : public UrlLauncher {
 public:
  // `start` runs a program with its arguments detached (QProcess::startDetached by default).
  using Start = std::function<bool(const QString& program, const QStringList& arguments)>;
  explicit XdgOpenLauncher(Start start = {});
  bool launch(const QUrl& url) override;

 private:
  Start _start;
};

}  // namespace ov
