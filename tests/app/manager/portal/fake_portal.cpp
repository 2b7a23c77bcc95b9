/*
 * Plays the desktop portal on a given bus, with its behaviour set by one answer string.
 * runFakePortal puts the object and the service name on the bus, prints ready and enters the event
 * loop. From then on handleMessage prints each portal call as a JSON line and replies with a
 * request path, and for file chooser calls respond later sends the Response signal on that path.
 * Standard output is the channel to the parent process, so each line is flushed at once.
 */
#include "tests/app/manager/portal/fake_portal.h"

#include "app/manager/desktop_portal.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>

namespace ov::testing {

namespace {

// Reads the filters from their D-Bus form into nested arrays. A filter named Images with one
// pattern *.png of kind 0 becomes ["Images",[[0,"*.png"]]].
QJsonArray filtersJson(const QVariant& value) {
  QJsonArray out;
  QList<PortalFilter> filters;
  value.value<QDBusArgument>() >> filters;
  for (const PortalFilter& f : filters) {
    QJsonArray patterns;
    for (const PortalFilterPattern& p : f.patterns) patterns.append(QJsonArray{int(p.kind), p.pattern});
    out.append(QJsonArray{f.name, patterns});
  }
  return out;
}

class FakePortal final : public QDBusVirtualObject {
 public:
  FakePortal(QString address, QString answer) : _address(std::move(address)), _answer(std::move(answer)) {}

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const QString interface = message.interface();
    const bool chooser = interface == QLatin1String("org.freedesktop.portal.FileChooser");
    const bool openUri = interface == QLatin1String("org.freedesktop.portal.OpenURI");
    // Returning false leaves the call to QtDBus, which answers it with an error; such a call is
    // not printed.
    if (!chooser && !openUri) return false;
    const QList<QVariant> args = message.arguments();
    // Both interfaces put the parent window first, the title or address second and the options
    // third, so one reading serves both.
    const QVariantMap options = qdbus_cast<QVariantMap>(args.value(2));
    QJsonObject record{{"method", message.member()}, {"sender", message.service()}, {"parent", args.value(0).toString()},
                       {"token", options.value(QStringLiteral("handle_token")).toString()}};
    if (chooser) {
      record.insert("title", args.value(1).toString());
      record.insert("modal", options.value(QStringLiteral("modal")).toBool());
      // The folder comes as raw bytes, and base64 carries them through JSON unchanged, a closing
      // zero byte included: /tmp with that byte becomes L3RtcAA=.
      if (options.contains(QStringLiteral("current_folder")))
        record.insert("folder", QString::fromUtf8(options.value(QStringLiteral("current_folder")).toByteArray().toBase64()));
      if (options.contains(QStringLiteral("current_name"))) record.insert("name", options.value(QStringLiteral("current_name")).toString());
      if (options.contains(QStringLiteral("filters"))) record.insert("filters", filtersJson(options.value(QStringLiteral("filters"))));
      if (options.contains(QStringLiteral("current_filter"))) {
        PortalFilter current;
        options.value(QStringLiteral("current_filter")).value<QDBusArgument>() >> current;
        record.insert("current", current.name);
      }
    } else {
      record.insert("uri", args.value(1).toString());
    }
    std::printf("%s\n", QJsonDocument(record).toJson(QJsonDocument::Compact).constData());
    // Output to a pipe is buffered in blocks, so without the flush a parent waiting for the line
    // would not see it.
    std::fflush(stdout);

    QDBusConnection bus = connection;
    // Checked after the printing, so a refused call is still on record.
    if (chooser && _answer == QLatin1String("no-chooser")) {
      bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), QStringLiteral("no chooser here")));
      return true;
    }
    // The path is built from the caller's bus name and token, so a caller can work it out itself
    // and listen before the reply arrives.
    const QString path = portalRequestPath(message.service(), record.value("token").toString());
    bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
    if (openUri) return true;
    // Run from the event loop once this call has returned, so the reply with the path is sent
    // ahead of the Response. The lambda keeps its own copies of the connection and the path.
    QTimer::singleShot(0, [this, bus, path]() mutable { respond(bus, path); });
    return true;
  }

 private:
  static QDBusMessage response(const QString& path, uint code, const QString& uri) {
    QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
    QVariantMap results;
    // Cancelled and failed requests pass no uri, so their results stay empty.
    if (!uri.isEmpty()) results.insert(QStringLiteral("uris"), QStringList{uri});
    signal << code << results;
    return signal;
  }

  void respond(QDBusConnection& bus, const QString& path) {
    if (_answer == QLatin1String("cancel")) {
      bus.send(response(path, 1, {}));
    } else if (_answer == QLatin1String("fail")) {
      bus.send(response(path, 2, {}));
    } else if (_answer.startsWith(QLatin1String("spoof:"))) {
      // A second connection has a unique bus name of its own, so this Response differs from the
      // real one in its sender as well as its uri.
      QDBusConnection other = QDBusConnection::connectToBus(_address, QStringLiteral("spoofer"));
      other.send(response(path, 0, QStringLiteral("file:///spoofed")));
      // A round trip on that connection: the bus has routed the false answer before the real one.
      other.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
      bus.send(response(path, 0, _answer.mid(6)));
    } else {
      bus.send(response(path, 0, _answer.mid(4)));
    }
  }

  QString _address, _answer;
};

}  // namespace

// Exit codes 2, 3 and 4 tell whether connecting, registering the object or taking the name failed.
// The object goes up before the name, so a caller that finds the name also finds the object, and
// ready is printed after both, when calls can be answered.
int runFakePortal(int argc, char** argv, const char* address, const char* answer) {
  QCoreApplication app(argc, argv);
  registerPortalTypes();
  QDBusConnection bus = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("portal"));
  if (!bus.isConnected()) return 2;
  FakePortal portal(QString::fromUtf8(address), QString::fromUtf8(answer));
  if (!bus.registerVirtualObject(QLatin1String(kPortalPath), &portal)) return 3;
  if (!bus.registerService(QLatin1String(kPortalService))) return 4;
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}

}  // namespace ov::testing
