#pragma once

// The program's side of the helper service's local HTTP protocol: whether the installed helper
// can be relied on to launch the core now, and starting and stopping the core of a session.
// Every request finds the helper's port anew in the registry store; a listener on that port is
// trusted only when its socket belongs to the service's account.

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

#include "app/common/json.h"

namespace ov {

enum class HelperReadiness { ready, notReady, manifestMissing };

struct HelperStartResponse {
  QString sessionId;
  qint64 pid = 0;
};

struct HelperStopResponse {
  bool stopped = false;
};

// A failed helper request; the code is the client's own or the helper's, passed through.
class HelperException : public std::exception {
 public:
  HelperException(QString code, QString message, Json details = Json());
  const QString& code() const { return _code; }
  const QString& message() const { return _message; }
  const Json& details() const { return _details; }
  // "HelperException(code, message, details)"
  QString toString() const;
  const char* what() const noexcept override { return _what.constData(); }

 private:
  QString _code, _message;
  Json _details;
  QByteArray _what;
};

// "manifest.json" beside the program: {"coreSha256": 64 lower-case hex digits}.
class CoreManifest final {
 public:
  // The digest, or none for a missing, unreadable or malformed manifest. Never fails.
  static std::optional<QString> readCoreSha256(const QString& folder);
  static QString defaultFolder();  // the running executable's
};

inline constexpr char kHelperProtocolHeader[] = "x-harbex-helper-protocol";
inline constexpr char kHelperProtocolVersion[] = "8";
inline constexpr std::chrono::milliseconds kHelperConnectTimeout{300};
inline constexpr std::chrono::milliseconds kHelperReceiveTimeout{2000};
inline constexpr std::chrono::milliseconds kHelperStartTimeout{15000};
inline constexpr std::chrono::milliseconds kHelperStopTimeout{6000};

class HelperClient final {
 public:
  struct Settings {
    // The helper's published port; none when no helper serves (then it counts as not installed).
    std::function<std::optional<quint16>()> port;
    // The account whose listening socket is trusted as the helper's: root, the service's.
    unsigned serviceUid = 0;
    // The folder of "manifest.json".
    QString manifestFolder;
    // The helper executable the ping must name.
    QString expectedHelperPath;
  };
  // The port from the registry store, the manifest and helper beside the program.
  static Settings defaultSettings();

  explicit HelperClient(Settings settings = defaultSettings());

  // Never fails; problems are logged as warnings when `logFailure`.
  QCoro::Task<HelperReadiness> readiness(std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                                         bool logFailure = true);
  QCoro::Task<HelperStartResponse> start(QString address, QString sessionId);
  QCoro::Task<HelperStopResponse> stop(QString sessionId);

  const Settings& settings() const { return _settings; }

 private:
  Settings _settings;
  QString _coreSha256;  // cached once read
};

// The process-wide client.
HelperClient& helperClient();

// The uid owning the TCP socket that listens on 127.0.0.1:`port` (from /proc/net/tcp), if any.
std::optional<unsigned> loopbackListenerUid(quint16 port);

}  // namespace ov
