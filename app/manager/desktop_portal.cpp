/*
 * Talks to the desktop portal over D-Bus, for file dialogs and for opening links. choose predicts
 * the request's object path from its token, subscribes there, makes the call, and then waits for
 * the Response signal; subscribing first keeps a quick answer from being lost. It reports a
 * cancelled dialog as an empty result and a failure as FileChooserUnavailable. launch doesn't
 * wait: it returns once the call is sent and leaves a refused one to the fallback launcher.
 */
#include "app/manager/desktop_portal.h"

#include "app/common/print.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QRandomGenerator>
#include <qcoro/qcorodbuspendingcall.h>
#include <qcoro/qcorosignal.h>

namespace ov {

namespace {

constexpr char kRequestInterface[] = "org.freedesktop.portal.Request";

PortalFilter portalFilter(const FileFilter& filter) {
  PortalFilter f{filter.name, {}};
  for (const QString& pattern : filter.patterns) f.patterns.append({0, pattern});
  return f;
}

// A token unique to this process and call; the portal puts it in the request's path.
QString handleToken(int& serial) {
  // The serial is raised first, so an instance's first token looks like "ov1_" followed by a
  // random number.
  return QStringLiteral("ov%1_%2").arg(++serial).arg(QRandomGenerator::global()->generate());
}

bool subscribe(QDBusConnection& bus, const QString& path, detail::PortalResponse* response) {
  // The slot is matched by its text at run time: a changed onResponse signature must be changed
  // here and in unsubscribe as well, or no answer arrives.
  return bus.connect(QLatin1String(kPortalService), path, QLatin1String(kRequestInterface), QStringLiteral("Response"),
                     response, SLOT(onResponse(uint, QVariantMap)));
}

void unsubscribe(QDBusConnection& bus, const QString& path, detail::PortalResponse* response) {
  // Qt removes a connection only when service, path, interface, signal and slot equal those given
  // to connect.
  bus.disconnect(QLatin1String(kPortalService), path, QLatin1String(kRequestInterface), QStringLiteral("Response"), response,
                 SLOT(onResponse(uint, QVariantMap)));
}

}  // namespace

QDBusArgument& operator<<(QDBusArgument& out, const PortalFilterPattern& p) {
  out.beginStructure();
  // The order of the fields is the wire format; the reading operator below must keep the same one.
  out << p.kind << p.pattern;
  out.endStructure();
  return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, PortalFilterPattern& p) {
  in.beginStructure();
  in >> p.kind >> p.pattern;
  in.endStructure();
  return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const PortalFilter& f) {
  out.beginStructure();
  // The patterns are written as an array through the operator for PortalFilterPattern, so both
  // types and their lists need registering.
  out << f.name << f.patterns;
  out.endStructure();
  return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, PortalFilter& f) {
  in.beginStructure();
  in >> f.name >> f.patterns;
  in.endStructure();
  return in;
}

void registerPortalTypes() {
  // The static local runs the registration once, however often options are built. Without it Qt
  // D-Bus can't marshal the filter lists.
  static const bool registered = [] {
    qDBusRegisterMetaType<PortalFilterPattern>();
    qDBusRegisterMetaType<QList<PortalFilterPattern>>();
    qDBusRegisterMetaType<PortalFilter>();
    qDBusRegisterMetaType<QList<PortalFilter>>();
    return true;
  }();
  (void)registered;
}

QVariantMap portalChooserOptions(const FileChooserRequest& request, const QString& token) {
  registerPortalTypes();
  QVariantMap options;
  options.insert(QStringLiteral("handle_token"), token);
  options.insert(QStringLiteral("modal"), true);
  if (!request.filters.isEmpty()) {
    QList<PortalFilter> filters;
    for (const FileFilter& f : request.filters) filters.append(portalFilter(f));
    options.insert(QStringLiteral("filters"), QVariant::fromValue(filters));
    // The first filter is the one preselected in the dialog.
    options.insert(QStringLiteral("current_filter"), QVariant::fromValue(filters.front()));
  }
  if (!request.folder.isEmpty()) {
    // The portal reads a path as bytes ending in NUL.
    QByteArray folder = request.folder.toUtf8();
    // QByteArray doesn't count its own terminator, so the NUL is added as data: "/tmp" is sent as
    // 5 bytes.
    folder.append('\0');
    options.insert(QStringLiteral("current_folder"), folder);
  }
  if (request.kind == FileChooserRequest::Kind::saveFile && !request.name.isEmpty())
    options.insert(QStringLiteral("current_name"), request.name);
  return options;
}

QString portalRequestPath(const QString& uniqueName, const QString& token) {
  // The unique name ":1.42" becomes "1_42", so with token "ov1_7" the path ends in
  // "/request/1_42/ov1_7".
  QString sender = uniqueName.startsWith(QLatin1Char(':')) ? uniqueName.mid(1) : uniqueName;
  sender.replace(QLatin1Char('.'), QLatin1Char('_'));
  return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

void detail::PortalResponse::onResponse(uint code, const QVariantMap& results) {
  // The first answer stands; a second signal neither replaces the results nor wakes the waiter
  // again.
  if (answer) return;
  // Stored before the signal, because the waiting coroutine reads it as soon as it resumes.
  answer.emplace(code, results);
  Q_EMIT answered();
}

PortalFileChooser::PortalFileChooser(QDBusConnection bus) : _bus(std::move(bus)) {}

// The request is taken by value, as the coroutine outlives the caller's expression. The response
// object lives in the coroutine frame, so it receives the signal for as long as the wait lasts.
QCoro::Task<std::optional<QUrl>> PortalFileChooser::choose(FileChooserRequest request) {
  if (!_bus.isConnected()) throw FileChooserUnavailable("no session bus");
  const QString token = handleToken(_serial);
  QString path = portalRequestPath(_bus.baseService(), token);
  auto response = std::make_unique<detail::PortalResponse>();
  subscribe(_bus, path, response.get());

  const bool save = request.kind == FileChooserRequest::Kind::saveFile;
  QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kPortalService), QLatin1String(kPortalPath),
                                                     QStringLiteral("org.freedesktop.portal.FileChooser"),
                                                     save ? QStringLiteral("SaveFile") : QStringLiteral("OpenFile"));
  // The empty first argument is the parent window: the dialog is attached to none.
  call << QString() << request.title << portalChooserOptions(request, token);
  const QDBusMessage reply = co_await _bus.asyncCall(call);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    unsubscribe(_bus, path, response.get());
    throw FileChooserUnavailable(QStringLiteral("the portal's file chooser did not answer: %1 %2")
                                     .arg(reply.errorName(), reply.errorMessage())
                                     .toStdString());
  }
  // Portals older than handle_token make their own path: follow it.
  const QString handle = reply.arguments().front().value<QDBusObjectPath>().path();
  // With an answer already received on the predicted path there is nothing left to follow.
  if (!handle.isEmpty() && handle != path && !response->answer) {
    unsubscribe(_bus, path, response.get());
    path = handle;
    subscribe(_bus, path, response.get());
  }
  // The answer can arrive while the call's reply is awaited. Its signal has then already fired,
  // and waiting for it here would never end.
  if (!response->answer) co_await qCoro(response.get(), &detail::PortalResponse::answered);
  unsubscribe(_bus, path, response.get());

  const auto [code, results] = *response->answer;
  if (code == 1) co_return std::nullopt;  // cancelled by the user
  if (code != 0) throw FileChooserUnavailable(QStringLiteral("the portal's file chooser ended with %1").arg(code).toStdString());
  // One location is returned even if the portal lists several; success with an empty list counts
  // as no choice.
  const QStringList uris = results.value(QStringLiteral("uris")).toStringList();
  if (uris.isEmpty()) co_return std::nullopt;
  const QUrl chosen(uris.front());
  if (!chosen.isValid()) throw FileChooserUnavailable("the portal's file chooser gave no valid location");
  co_return chosen;
}

PortalUrlLauncher::PortalUrlLauncher(QDBusConnection bus, std::shared_ptr<UrlLauncher> fallback)
    : _bus(std::move(bus)), _fallback(std::move(fallback)) {}

bool PortalUrlLauncher::launch(const QUrl& url) {
  // Checked ahead of both routes, so the fallback doesn't get a refused scheme either.
  if (!isLaunchableUrl(url)) {
    CommonPrint::instance().log(QStringLiteral("links of scheme \"%1\" are not opened").arg(url.scheme()), LogLevel::warning);
    return false;
  }
  if (!_bus.isConnected()) return _fallback->launch(url);
  QVariantMap options;
  options.insert(QStringLiteral("handle_token"), handleToken(_serial));
  QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kPortalService), QLatin1String(kPortalPath),
                                                     QStringLiteral("org.freedesktop.portal.OpenURI"), QStringLiteral("OpenURI"));
  call << QString() << url.toString(QUrl::FullyEncoded) << options;
  // The portal's answer comes later; only a call it does not take goes to the fallback.
  auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call));
  // The fallback is captured as a shared pointer, so the handler works even if this launcher is
  // destroyed before the reply comes.
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, url, fallback = _fallback] {
    if (watcher->isError()) {
      CommonPrint::instance().log(QStringLiteral("the portal did not open the link (%1); using xdg-open").arg(watcher->error().name()));
      fallback->launch(url);
    }
    // Deleted later, since the watcher is still emitting its own signal here.
    watcher->deleteLater();
  });
  // True means the link was handed over, not that it opened; a later error shows up only in the
  // log and in the fallback's launch.
  return true;
}

}  // namespace ov
