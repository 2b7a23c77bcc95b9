#pragma once

// HTTPS interception: for the hosts the "mitm" section decrypts, the client's TLS ends here with
// a leaf certificate of the core's own authority, the server is reached over a TLS connection of
// the core's that checks its certificate, and each exchange in between (HTTP/1.1, or HTTP/2
// toward a client that offers it when "h2" is on, its streams carried at once, over HTTP/2 to a
// server that chooses it too) is rewritten, answered locally or handed to scripts as the module
// lines say, and captured.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/lib/log.h"
#include "platform/core/lib/control/methods.h"
#include "platform/core/lib/mitm/capture.h"
#include "platform/core/lib/mitm/certificate_authority.h"
#include "platform/core/lib/mitm/mitm_config.h"
#include "platform/core/lib/control/tracker.h"

namespace ovplat::core {

class MitmEngine {
public:
  MitmEngine(const CoreLog& log, boost::asio::any_io_executor executor);
  ~MitmEngine();
  MitmEngine(const MitmEngine&) = delete;
  MitmEngine& operator=(const MitmEngine&) = delete;

  // The core's home folder, which holds the authority's folder "mitm".
  void setHomeDir(const std::string& homeDir);
  // Also starts the scheduled scripts of `config` (those of the configuration before stop).
  void configure(const MitmConfig& config);
  // A profile was set up: "engine-started" the first time, "profile-reloaded" after.
  void profileLoaded();
  // Runs the event scripts of `event`, each once, off the event loop.
  void raise(const std::string& event);

  // Whether a TCP connection to host:port is decrypted: the host is listed and not excluded,
  // the user trusts a root, and that root is ours (or decrypting untrusted is allowed).
  bool intercepts(const std::string& host, uint16_t port);
  // QUIC to a decrypted host is dropped so that the client falls back to TCP.
  bool blocksQuic(const std::string& host, uint16_t port);

  // Connects another socket to the server the way `conn->remote` was (same route, same
  // address). Throws DialError.
  using Redial = std::function<boost::asio::awaitable<void>(boost::asio::ip::tcp::socket&)>;

  // Serves the client of `conn` (its CONNECT answered) and the server behind `conn->remote` (a
  // plain socket) until either ends. With `redial`, the streams of an HTTP/2 client that the
  // server answers over HTTP/1.1 each get a connection of their own (a few at most).
  boost::asio::awaitable<void> intercept(std::shared_ptr<Connection> conn, Tracker& tracker, std::string host, uint16_t port,
                                         Redial redial = {});

  // "mitm.query", "mitm.exchange", "mitm.body" and "mitm.certificate" (the root's PEM text,
  // path and fingerprint; made on first need).
  Json handle(const std::string& method, const Json& args);

  CaptureStore& capture() { return _capture; }
  const MitmConfig& config() const { return *_config; }

  // The state the scheduled and event runs share with the engine.
  struct Triggers;

private:
  CertificateAuthority& authority();  // throws CertificateError
  std::string resources() const;

  const CoreLog& _log;
  std::shared_ptr<const MitmConfig> _config = std::make_shared<MitmConfig>();
  std::string _folder;
  std::unique_ptr<CertificateAuthority> _authority;
  bool _warnedUntrusted = false;
  CaptureStore _capture;
  std::shared_ptr<boost::asio::thread_pool> _scripts;  // made when a configuration has scripts
  size_t _scriptThreads = 0;
  std::shared_ptr<Triggers> _triggers;  // shared with the scheduled runs, which outlive a configuration
  bool _profileLoaded = false;
};

}  // namespace ovplat::core
