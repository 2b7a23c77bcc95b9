#pragma once

// A real WebDAV server (lighttpd with mod_webdav) on two loopback ports, started by the test
// and ended by its pid. Under its document root: "/basic" asks Basic authentication, "/dav"
// Digest (MD5, qop auth), both for the user "tester" with the password "s3cret"; "/moved/…"
// redirects to "/dav/…" on the second port under the name "localhost" (another origin);
// "/h1/…" to "/h5/…" redirect one to the next and then to "/basic/…", and "/h0/…" to "/h1/…".
// Every request line is logged with its authorization header, read once the server stopped.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace ov::test {

inline quint16 freeLoopbackPort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  return probe.serverPort();
}

class DavServer final {
 public:
  DavServer() {
    QDir().mkpath(root("www/basic"));
    QDir().mkpath(root("www/dav"));
    port = freeLoopbackPort();
    otherPort = freeLoopbackPort();
    while (otherPort == port) otherPort = freeLoopbackPort();
    write("users", "tester:s3cret\n");
    const QString p = QString::number(port);
    const QString self = "http://127.0.0.1:" + p;
    QString redirects = "\"^/moved/(.*)$\" => \"http://localhost:" + QString::number(otherPort) + "/dav/$1\",\n";
    redirects += "\"^/h0/(.*)$\" => \"" + self + "/h1/$1\",\n";
    for (int i = 1; i < 5; ++i)
      redirects += QString("\"^/h%1/(.*)$\" => \"%2/h%3/$1\",\n").arg(i).arg(self).arg(i + 1);
    redirects += "\"^/h5/(.*)$\" => \"" + self + "/basic/$1\"\n";
    write("lighttpd.conf",
          "server.document-root = \"" + root("www") + "\"\n"
          "server.bind = \"127.0.0.1\"\n"
          "server.port = " + p + "\n"
          // Files are replaced under the server by the tests: no stale sizes from a stat cache.
          "server.stat-cache-engine = \"disable\"\n"
          "server.modules = (\"mod_webdav\", \"mod_auth\", \"mod_authn_file\", \"mod_redirect\", \"mod_accesslog\")\n"
          "server.errorlog = \"" + root("error.log") + "\"\n"
          "accesslog.filename = \"" + root("access.log") + "\"\n"
          "accesslog.format = \"%V %r auth=%{Authorization}i\"\n"
          "webdav.activate = \"enable\"\n"
          "webdav.is-readonly = \"disable\"\n"
          "auth.backend = \"plain\"\n"
          "auth.backend.plain.userfile = \"" + root("users") + "\"\n"
          "$HTTP[\"url\"] =~ \"^/basic\" {\n"
          "  auth.require = ( \"\" => ( \"method\" => \"basic\", \"realm\" => \"dav\", \"require\" => \"valid-user\" ) )\n"
          "}\n"
          "$HTTP[\"url\"] =~ \"^/dav\" {\n"
          "  auth.require = ( \"\" => ( \"method\" => \"digest\", \"realm\" => \"dav\", \"require\" => \"valid-user\" ) )\n"
          "}\n"
          "url.redirect = (\n" + redirects + ")\n"
          "$SERVER[\"socket\"] == \"127.0.0.1:" + QString::number(otherPort) + "\" { }\n");
    QString program = QStandardPaths::findExecutable("lighttpd");
    if (program.isEmpty()) program = QStandardPaths::findExecutable("lighttpd", {"/usr/sbin", "/sbin"});
    if (program.isEmpty()) {
      ADD_FAILURE() << "lighttpd is not installed (scripts/install-deps)";
      return;
    }
    _process.setProcessChannelMode(QProcess::MergedChannels);
    _process.start(program, {"-D", "-f", root("lighttpd.conf")});
    if (!_process.waitForStarted(30000)) {
      ADD_FAILURE() << "lighttpd did not start";
      return;
    }
    // Ready once both ports take connections; bounded, never a measured time.
    for (int attempt = 0; attempt < 600 && !(accepts(port) && accepts(otherPort)); ++attempt) {
      if (_process.state() != QProcess::Running) break;
      QThread::msleep(50);
    }
    if (!accepts(port)) ADD_FAILURE() << "lighttpd is not listening: " << _process.readAll().toStdString();
  }

  ~DavServer() { stop(); }

  // Ends the server (by its pid) so that its log is complete.
  void stop() {
    if (_process.state() == QProcess::NotRunning) return;
    _process.terminate();
    if (!_process.waitForFinished(30000)) {
      _process.kill();
      _process.waitForFinished(30000);
    }
  }

  QString root(const QString& name) const { return _dir.filePath(name); }
  QString url(const QString& path) const { return "http://127.0.0.1:" + QString::number(port) + path; }
  QStringList accessLog() {
    stop();
    QFile f(root("access.log"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  }

  quint16 port = 0;
  quint16 otherPort = 0;

 private:
  void write(const QString& name, const QString& text) {
    QFile f(root(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
  }
  static bool accepts(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(1000);
  }

  QTemporaryDir _dir;
  QProcess _process;
};

}  // namespace ov::test
