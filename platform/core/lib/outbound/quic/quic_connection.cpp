/*
 * Runs one client QUIC connection over UDP with ngtcp2 and GnuTLS and offers its streams and
 * datagrams to coroutines. The first ready() starts the lookup, TLS setup and handshake. Received
 * packets go through drain() and readPacket() into the library, whose callbacks fill the
 * StreamState entries and wake waiters. Writers add bytes to those entries and call pump(), which
 * has the library build packets and sends them in batches. Errors that end the connection lead to
 * fail(), which keeps the first reason. Apart from the atomic dead flag the state has no lock, so
 * calls must not overlap.
 */
#include "platform/core/lib/outbound/quic/quic_connection.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <optional>

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <netinet/in.h>
#include <netinet/udp.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>
#include <openssl/rand.h>
#include <sys/socket.h>

#include "platform/core/lib/outbound/outbound.h"

#ifndef UDP_SEGMENT
#define UDP_SEGMENT 103
#endif
#ifndef UDP_GRO
#define UDP_GRO 104
#endif

namespace ovplat::core::quic {

namespace asio = boost::asio;
using asio::ip::udp;

namespace {

constexpr size_t kMaxPacket = 1452;       // bytes of a UDP payload, before the codec's overhead
constexpr size_t kBatch = 64;             // packets per GSO send (the kernel's limit)
constexpr size_t kStreamBacklog = 1 << 20;  // bytes a stream holds unacknowledged before writeAll waits
constexpr auto kOldSocketLinger = std::chrono::seconds(3);  // a hop's old socket keeps receiving

// Nanoseconds of the steady clock. armTimer() turns the library's expiry back into a time point of
// the same clock, so both must keep using it.
ngtcp2_tstamp now() {
  return ngtcp2_tstamp(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

void randomBytes(uint8_t* out, size_t n) {
  if (RAND_bytes(out, int(n)) != 1) throw std::runtime_error("no random bytes");
}

// Wakes every coroutine waiting on it; each checks its condition again.
struct Signal {
  // The expiry lies at the end of time, so a wait ends by notify() and not by itself.
  explicit Signal(const asio::any_io_executor& executor) : timer(executor, asio::steady_timer::time_point::max()) {}
  asio::awaitable<void> wait() {
    boost::system::error_code ec;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
  // Cancelling only queues the waiters on the executor; none runs inside this call, so library
  // callbacks may use it. A notify with nobody waiting is lost, which is why waiters test their
  // condition before each wait.
  void notify() { timer.cancel(); }
  asio::steady_timer timer;
};

std::string hexOf(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

// Keeps the hex digits in lower case and drops the rest, so "AB:CD 01" becomes "abcd01" and
// compares equal to the output of hexOf().
std::string bareHex(std::string_view text) {
  std::string out;
  for (char c : text)
    if (std::isxdigit(static_cast<unsigned char>(c))) out += char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

struct StreamState {
  explicit StreamState(const asio::any_io_executor& executor) : wake(executor) {}
  // Received, not yet read: chunks in order, `readAt` into the first.
  std::deque<std::string> received;
  // Goes back to 0 whenever the first chunk is used up, so it is 0 while nothing is held.
  size_t readAt = 0;
  bool finReceived = false;
  // Written: unacknowledged chunks from stream offset `ackedTo`; `handedTo` is what the library
  // has been given (it refers to these bytes until they are acknowledged).
  std::deque<std::string> chunks;
  // Stream offsets with ackedTo <= handedTo <= writtenTo. ackedTo moves by whole chunks, so it is
  // the offset at which the first kept chunk starts.
  uint64_t ackedTo = 0, handedTo = 0, writtenTo = 0;
  // finWanted closes the stream to further writes; finSent is set once the library has taken the
  // FIN together with the last byte.
  bool finWanted = false, finSent = false;
  bool closed = false;  // the library is done with it
  std::optional<uint64_t> resetCode;  // the peer reset it or stopped our sending
  bool handleGone = false;  // its QuicStream was destroyed
  Signal wake;
};

struct Connection::Impl {
  Impl(Connection& self, asio::any_io_executor executor, Options options)
      : self(self), executor(executor), options(std::move(options)), timer(executor), hopTimer(executor), readySignal(executor),
        streamCredit(executor), incoming(executor) {
    // The TLS glue finds the connection through this reference. It reads conn at the time of the
    // call, so the reference can be set up before the connection exists. GnuTLS keeps its address,
    // so the Impl must stay where it is.
    conn_ref.get_conn = [](ngtcp2_crypto_conn_ref* ref) { return static_cast<Impl*>(ref->user_data)->conn; };
    conn_ref.user_data = this;
  }
  ~Impl() {
    boost::system::error_code ec;
    if (socket) socket->close(ec);
    if (oldSocket) oldSocket->close(ec);
    release();
  }

  // The order follows who refers to whom: the connection uses the session, and the session uses
  // the credentials. The pointers are cleared so that a second call does nothing.
  void release() {
    if (conn) ngtcp2_conn_del(conn);
    conn = nullptr;
    if (session) gnutls_deinit(session);
    session = nullptr;
    if (credentials) gnutls_certificate_free_credentials(credentials);
    credentials = nullptr;
  }

  enum class State { fresh, connecting, up, dead };

  Connection& self;
  asio::any_io_executor executor;
  Options options;
  State state = State::fresh;
  // Set along with State::dead; being atomic, it lets dead() answer without reading the unlocked
  // state.
  std::atomic<bool> deadFlag{false};
  std::string failure;
  DialCause cause = DialCause::handshake;
  std::string tlsFailure;  // what the certificate check said
  bool early = false, earlyRejected = false;

  ngtcp2_crypto_conn_ref conn_ref{};
  ngtcp2_conn* conn = nullptr;
  gnutls_session_t session = nullptr;
  gnutls_certificate_credentials_t credentials = nullptr;
  std::vector<std::string> alpnStore;
  ngtcp2_path_storage path{};  // fixed for the connection's life: hops swap the socket under it

  udp::endpoint remote;
  std::shared_ptr<udp::socket> socket, oldSocket;
  size_t portIndex = 0;
  bool gso = true;
  asio::steady_timer timer, hopTimer;
  // The expiry the timer is armed for; UINT64_MAX means that it is not armed.
  ngtcp2_tstamp timerAt = UINT64_MAX;

  // Packets written, not yet sent: batches of `count` packets of `segment` bytes (the last may
  // be shorter), `sent` of them gone.
  struct Batch {
    std::vector<uint8_t> bytes;
    size_t segment = 0, count = 0, sent = 0;
  };
  Batch current;
  std::deque<Batch> queued;
  std::array<uint8_t, kMaxPacket> packet{};
  std::string sealed;
  // writeBlocked is set while the socket's send buffer is full, pumping while pump() is on the
  // stack.
  bool writeBlocked = false, pumping = false;

  std::map<int64_t, std::unique_ptr<StreamState>> streams;
  std::deque<int64_t> sendable;  // streams with bytes or a FIN to hand over
  std::deque<int64_t> incomingUni, incomingBidi;
  std::deque<std::string> datagrams;
  std::function<void(std::string_view)> datagramHandler;
  Signal readySignal, streamCredit, incoming;

  // --- setup

  asio::awaitable<void> start() {
    // Runs once, started by ready(). Each failure goes to fail() instead of being thrown, since
    // this coroutine is detached and its waiters learn the outcome from the state.
    udp::resolver resolver(executor);
    boost::system::error_code ec;
    const auto found = co_await resolver.async_resolve(options.server, std::to_string(options.ports.at(0)),
                                                      asio::redirect_error(asio::use_awaitable, ec));
    if (ec || found.empty()) {
      fail(prefix() + "resolve " + options.server + ": " + (ec ? ec.message() : "no address"), DialCause::dns);
      co_return;
    }
    remote = found.begin()->endpoint();
    try {
      // The socket comes first: connecting it fixes the local address that the path below needs.
      // The TLS session must also exist before setupConnection() attaches it.
      socket = openSocket(remote);
      const udp::endpoint local = socket->local_endpoint();
      ngtcp2_path_storage_init(&path, local.data(), socklen_t(local.size()), remote.data(), socklen_t(remote.size()), nullptr);
      setupTls();
      setupConnection();
    } catch (const DialError& e) {
      fail(e.what(), e.cause);
      co_return;
    } catch (const std::exception& e) {
      fail(prefix() + e.what(), DialCause::other);
      co_return;
    }
    // Reading is set up before the first pump() sends the client's opening packet; from there on
    // the handshake is driven by received packets and the timer.
    spawnReceiver(socket);
    if (options.ports.size() > 1) scheduleHop();
    pump();
  }

  std::string prefix() const { return options.kind + " upstream " + options.name + ": "; }

  std::shared_ptr<udp::socket> openSocket(const udp::endpoint& to) {
    auto s = std::make_shared<udp::socket>(executor);
    boost::system::error_code ec;
    s->open(to.protocol(), ec);
    // A connected UDP socket takes datagrams from this endpoint only, lets the kernel report ICMP
    // errors on it, and allows sending without an address.
    if (!ec) s->connect(to, ec);
    if (ec) throw DialError(prefix() + "connect to " + to.address().to_string() + ": " + ec.message(), causeOf(ec, DialCause::unreachable));
    // flush() and drain() loop until the kernel reports EAGAIN, so a blocking socket would stall
    // the executor there.
    s->non_blocking(true, ec);
    const int one = 1;
    ::setsockopt(s->native_handle(), SOL_UDP, UDP_GRO, &one, sizeof one);  // coalesced receives where offered
    // Asks for 4 MiB each way. The results of these options are not tested, because the connection
    // works with smaller buffers and without coalescing.
    const int buffer = 4 << 20;
    ::setsockopt(s->native_handle(), SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    ::setsockopt(s->native_handle(), SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    return s;
  }

  // Builds the client's TLS session. Anything allocated before a throw stays in the members and is
  // freed by release().
  void setupTls() {
    const TlsCheck& t = options.tls;
    auto check = [&](int rv, const char* step) {
      if (rv < 0) throw DialError(prefix() + step + ": " + gnutls_strerror(rv), DialCause::tls);
    };
    check(gnutls_certificate_allocate_credentials(&credentials), "TLS credentials");
    if (!t.caFile.empty()) {
      check(gnutls_certificate_set_x509_trust_file(credentials, t.caFile.c_str(), GNUTLS_X509_FMT_PEM), "ca");
    } else if (!t.caPem.empty()) {
      const gnutls_datum_t pem{reinterpret_cast<unsigned char*>(const_cast<char*>(t.caPem.data())), unsigned(t.caPem.size())};
      check(gnutls_certificate_set_x509_trust_mem(credentials, &pem, GNUTLS_X509_FMT_PEM), "ca-str");
    } else if (!t.skipVerify && t.fingerprint.empty()) {
      // The system store is loaded only when the chain will be checked against it: not with own
      // roots, not when checking is skipped, and not with a pin.
      check(gnutls_certificate_set_x509_system_trust(credentials), "system trust store");
    }
    // Runs during the handshake, beneath ngtcp2_conn_read_pkt(). An error here comes back to
    // readPacket() as a general crypto error, so verifyPeer() leaves the precise reason in
    // tlsFailure for closeWith().
    gnutls_certificate_set_verify_function(credentials, [](gnutls_session_t s) -> int {
      auto* ref = static_cast<ngtcp2_crypto_conn_ref*>(gnutls_session_get_ptr(s));
      return static_cast<Impl*>(ref->user_data)->verifyPeer() ? 0 : GNUTLS_E_CERTIFICATE_ERROR;
    });
    // QUIC has no EndOfEarlyData message, so the session is told not to send one.
    unsigned flags = GNUTLS_CLIENT | GNUTLS_NO_END_OF_EARLY_DATA;
    if (options.earlyData) flags |= GNUTLS_ENABLE_EARLY_DATA;
    check(gnutls_init(&session, flags), "TLS session");
    // QUIC carries TLS 1.3 only and does without its middlebox compatibility mode, so older
    // versions and that mode are switched off.
    check(gnutls_priority_set_direct(session,
                                     "%DISABLE_TLS13_COMPAT_MODE:NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+AES-128-GCM:+AES-256-GCM:"
                                     "+CHACHA20-POLY1305:-GROUP-ALL:+GROUP-X25519:+GROUP-SECP256R1:+GROUP-SECP384R1",
                                     nullptr),
          "TLS priorities");
    if (ngtcp2_crypto_gnutls_configure_client_session(session) != 0) throw DialError(prefix() + "QUIC TLS setup failed", DialCause::tls);
    // Both the library's TLS glue and the verify function above get back to this object through
    // the session pointer.
    gnutls_session_set_ptr(session, &conn_ref);
    check(gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, credentials), "TLS credentials");
    if (!t.alpn.empty()) {
      alpnStore = t.alpn;
      std::vector<gnutls_datum_t> list;
      for (auto& a : alpnStore) list.push_back({reinterpret_cast<unsigned char*>(a.data()), unsigned(a.size())});
      // Mandatory means that the handshake fails when the server agrees to none of the offered
      // protocols.
      check(gnutls_alpn_set_protocols(session, list.data(), unsigned(list.size()), GNUTLS_ALPN_MANDATORY), "alpn");
    }
    boost::system::error_code ec;
    // Parsing serves only to tell the two forms apart: an error means that the text is a name.
    asio::ip::make_address(t.serverName, ec);
    if (ec && !t.serverName.empty() && t.sendName)  // a name goes as SNI; an address is only checked
      check(gnutls_server_name_set(session, GNUTLS_NAME_DNS, t.serverName.data(), t.serverName.size()), "sni");
  }

  // Decides in a fixed order: no certificate fails, a pin alone decides when there is one,
  // skipVerify then accepts, and only after that is the chain verified. With a pin, neither the
  // roots nor skipVerify matter.
  bool verifyPeer() {
    const TlsCheck& t = options.tls;
    unsigned n = 0;
    const gnutls_datum_t* chain = gnutls_certificate_get_peers(session, &n);
    if (!chain || n == 0) {
      tlsFailure = "the server sent no certificate";
      return false;
    }
    if (!t.fingerprint.empty()) {
      uint8_t digest[32];
      // The pin covers the server's own certificate, the first of the chain, in its encoded form.
      gnutls_hash_fast(GNUTLS_DIG_SHA256, chain[0].data, chain[0].size, digest);
      if (hexOf(digest, sizeof digest) == bareHex(t.fingerprint)) return true;
      tlsFailure = "certificate fingerprint " + hexOf(digest, sizeof digest) + " is not the one pinned";
      return false;
    }
    if (t.skipVerify) return true;
    unsigned status = 0;
    // A negative result means that the check could not be carried out; a bad certificate returns 0
    // with bits set in status. A null name leaves the host name out of the check.
    const int rv = gnutls_certificate_verify_peers3(session, t.serverName.empty() ? nullptr : t.serverName.c_str(), &status);
    if (rv < 0) {
      tlsFailure = std::string("certificate check failed: ") + gnutls_strerror(rv);
      return false;
    }
    if (status == 0) return true;
    gnutls_datum_t text{};
    if (gnutls_certificate_verification_status_print(status, GNUTLS_CRT_X509, &text, 0) == 0) {
      tlsFailure = std::string(reinterpret_cast<const char*>(text.data), text.size);
      // The text was allocated by GnuTLS and has to be released with its own function.
      gnutls_free(text.data);
    } else {
      tlsFailure = "the certificate is not trusted";
    }
    return false;
  }

  // Registers the callbacks, translates the options and creates the client connection. Nothing is
  // sent here; the first packet leaves with pump().
  void setupConnection() {
    ngtcp2_callbacks cb{};
    cb.client_initial = ngtcp2_crypto_client_initial_cb;
    cb.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
    cb.encrypt = ngtcp2_crypto_encrypt_cb;
    cb.decrypt = ngtcp2_crypto_decrypt_cb;
    cb.hp_mask = ngtcp2_crypto_hp_mask_cb;
    cb.recv_retry = ngtcp2_crypto_recv_retry_cb;
    cb.update_key = ngtcp2_crypto_update_key_cb;
    cb.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
    cb.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
    cb.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
    cb.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
    cb.rand = [](uint8_t* dest, size_t n, const ngtcp2_rand_ctx*) { randomBytes(dest, n); };
    cb.get_new_connection_id = [](ngtcp2_conn*, ngtcp2_cid* cid, uint8_t* token, size_t cidlen, void*) {
      randomBytes(cid->data, cidlen);
      cid->datalen = cidlen;
      randomBytes(token, NGTCP2_STATELESS_RESET_TOKENLEN);
      return 0;
    };
    // The callbacks are plain C function pointers, so these lambdas capture nothing and find the
    // object in user, the pointer given to ngtcp2_conn_client_new().
    cb.handshake_completed = [](ngtcp2_conn*, void* user) {
      static_cast<Impl*>(user)->handshakeDone();
      return 0;
    };
    cb.recv_stream_data = [](ngtcp2_conn*, uint32_t flags, int64_t id, uint64_t, const uint8_t* data, size_t n, void* user, void*) {
      static_cast<Impl*>(user)->received(id, data, n, flags & NGTCP2_STREAM_DATA_FLAG_FIN);
      return 0;
    };
    cb.acked_stream_data_offset = [](ngtcp2_conn*, int64_t id, uint64_t offset, uint64_t n, void* user, void*) {
      // The library reports a range; acked() wants its end. Offset 1000 with 200 bytes means
      // acknowledged up to 1200.
      static_cast<Impl*>(user)->acked(id, offset + n);
      return 0;
    };
    cb.stream_open = [](ngtcp2_conn*, int64_t id, void* user) {
      static_cast<Impl*>(user)->opened(id);
      return 0;
    };
    cb.stream_close = [](ngtcp2_conn*, uint32_t, int64_t id, uint64_t, void* user, void*) {
      static_cast<Impl*>(user)->streamClosed(id);
      return 0;
    };
    cb.stream_reset = [](ngtcp2_conn*, int64_t id, uint64_t, uint64_t code, void* user, void*) {
      static_cast<Impl*>(user)->streamReset(id, code);
      return 0;
    };
    cb.stream_stop_sending = [](ngtcp2_conn*, int64_t id, uint64_t code, void* user, void*) {
      static_cast<Impl*>(user)->streamReset(id, code);
      return 0;
    };
    cb.extend_max_local_streams_bidi = [](ngtcp2_conn*, uint64_t, void* user) {
      static_cast<Impl*>(user)->streamCredit.notify();
      return 0;
    };
    // One signal serves both directions; a woken open() simply tries again and waits once more if
    // the credit was for the other kind.
    cb.extend_max_local_streams_uni = cb.extend_max_local_streams_bidi;
    cb.extend_max_stream_data = [](ngtcp2_conn*, int64_t id, uint64_t, void* user, void*) {
      static_cast<Impl*>(user)->unblocked(id);
      return 0;
    };
    cb.recv_datagram = [](ngtcp2_conn*, uint32_t, const uint8_t* data, size_t n, void* user) {
      auto* impl = static_cast<Impl*>(user);
      if (impl->datagramHandler) impl->datagramHandler(std::string_view(reinterpret_cast<const char*>(data), n));
      return 0;
    };
    cb.early_data_rejected = [](ngtcp2_conn*, void* user) {
      static_cast<Impl*>(user)->earlyRejected = true;
      return 0;
    };

    ngtcp2_settings settings;
    ngtcp2_settings_default(&settings);
    settings.initial_ts = now();
    const size_t overhead = options.codec ? options.codec->overhead() : 0;
    // Leaves room for the codec, so that a sealed packet still fits kMaxPacket: with an overhead
    // of 8 bytes the library may fill 1444.
    settings.max_tx_udp_payload_size = kMaxPacket - overhead;
    // Lets packets use the size set above from the start instead of being held to a smaller size
    // until path MTU discovery has raised it.
    settings.no_tx_udp_payload_size_shaping = 1;
    settings.handshake_timeout = ngtcp2_duration(options.handshakeTimeout.count()) * NGTCP2_MILLISECONDS;
    settings.max_window = options.connectionWindow;
    settings.max_stream_window = options.streamWindow;
    switch (options.congestion) {
      case Congestion::cubic: settings.cc_algo = NGTCP2_CC_ALGO_CUBIC; break;
      case Congestion::reno: settings.cc_algo = NGTCP2_CC_ALGO_RENO; break;
      case Congestion::bbr: settings.cc_algo = NGTCP2_CC_ALGO_BBR; break;
      case Congestion::bbr2: settings.cc_algo = NGTCP2_CC_ALGO_BBR2; break;
    }

    ngtcp2_transport_params params;
    ngtcp2_transport_params_default(&params);
    // These are the initial credits the server gets. They grow only through consumed(), so a slow
    // reader holds the server back.
    params.initial_max_stream_data_bidi_local = options.streamWindow;
    params.initial_max_stream_data_bidi_remote = options.streamWindow;
    params.initial_max_stream_data_uni = options.streamWindow;
    params.initial_max_data = options.connectionWindow;
    params.initial_max_streams_bidi = options.maxIncomingBidi;
    params.initial_max_streams_uni = options.maxIncomingUni;
    params.max_idle_timeout = ngtcp2_duration(options.idleTimeout.count()) * NGTCP2_MILLISECONDS;
    // Zero tells the server that this side takes no DATAGRAM frames.
    params.max_datagram_frame_size = options.datagrams ? 65535 : 0;
    params.active_connection_id_limit = 4;

    ngtcp2_cid dcid, scid;
    // Both connection ids are random. The first stands in for the server's id until the server has
    // chosen its own, and QUIC asks for at least 8 bytes there.
    dcid.datalen = 18;
    randomBytes(dcid.data, dcid.datalen);
    scid.datalen = 17;
    randomBytes(scid.data, scid.datalen);
    const int rv = ngtcp2_conn_client_new(&conn, &dcid, &scid, &path.path, NGTCP2_PROTO_VER_V1, &cb, &settings, &params, nullptr, this);
    if (rv != 0) throw DialError(prefix() + "QUIC setup: " + ngtcp2_strerror(rv), DialCause::other);
    ngtcp2_conn_set_tls_native_handle(conn, session);
    if (options.keepAlive.count() > 0)
      ngtcp2_conn_set_keep_alive_timeout(conn, ngtcp2_duration(options.keepAlive.count()) * NGTCP2_MILLISECONDS);
  }

  // --- the library's events

  void handshakeDone() {
    // The state is set before the signals, since the woken coroutines test it to see whether they
    // may go on.
    state = State::up;
    early = !earlyRejected && options.earlyData;
    readySignal.notify();
    streamCredit.notify();
  }

  StreamState* find(int64_t id) {
    const auto it = streams.find(id);
    return it == streams.end() ? nullptr : it->second.get();
  }

  StreamState& add(int64_t id) {
    auto& slot = streams[id];
    if (!slot) slot = std::make_unique<StreamState>(executor);
    return *slot;
  }

  // Called from within the library. The data pointer is valid only during the call, so the bytes
  // are copied, and flow-control credit is withheld until readSome() has taken them.
  void received(int64_t id, const uint8_t* data, size_t n, bool fin) {
    StreamState* s = find(id);
    if (!s || s->handleGone) {  // nobody reads it: taken at once
      consumed(id, n);
      return;
    }
    if (n) s->received.emplace_back(reinterpret_cast<const char*>(data), n);
    if (fin) s->finReceived = true;
    s->wake.notify();
  }

  // Returns credit for n bytes to both the stream's window and the connection's. Every received
  // byte must come through here once, or the connection's window shrinks for all streams.
  void consumed(int64_t id, size_t n) {
    if (!conn || n == 0) return;
    ngtcp2_conn_extend_max_stream_offset(conn, id, n);
    ngtcp2_conn_extend_max_offset(conn, n);
  }

  // Frees whole chunks only. With chunks of 1000 and 500 bytes, an acknowledgement up to 1200
  // drops the first and sets ackedTo to 1000; the second stays because the library may still send
  // from it again.
  void acked(int64_t id, uint64_t to) {
    StreamState* s = find(id);
    if (!s) return;
    while (!s->chunks.empty() && s->ackedTo + s->chunks.front().size() <= to) {
      s->ackedTo += s->chunks.front().size();
      s->chunks.pop_front();
    }
    s->wake.notify();
  }

  void opened(int64_t id) {
    if ((id & 1) == 0) return;  // a stream of ours (the server's have the low bit set)
    // The state must exist before the id is queued, since data for the stream is accepted only
    // when find() knows it.
    add(id);
    (ngtcp2_is_bidi_stream(id) ? incomingBidi : incomingUni).push_back(id);
    incoming.notify();
  }

  // While a QuicStream still refers to the state it is only marked, so unread bytes remain
  // readable; the handle's destructor then erases it.
  void streamClosed(int64_t id) {
    StreamState* s = find(id);
    if (!s) return;
    if (s->handleGone) {
      streams.erase(id);
      return;
    }
    s->closed = true;
    s->wake.notify();
  }

  void streamReset(int64_t id, uint64_t code) {
    if (StreamState* s = find(id)) {
      // Received chunks are kept, and readSome() hands them out before it reports the reset.
      s->resetCode = code;
      s->wake.notify();
    }
  }

  void unblocked(int64_t id) {
    // Called when the server has granted more credit. A stream without bytes or a FIN left to hand
    // over is not queued.
    if (StreamState* s = find(id); s && (s->handedTo < s->writtenTo || (s->finWanted && !s->finSent))) queueSend(id);
  }

  void queueSend(int64_t id) {
    // Keeps each id in the queue at most once; the rotation in writePackets() relies on it.
    if (std::find(sendable.begin(), sendable.end(), id) == sendable.end()) sendable.push_back(id);
  }

  // --- sending

  // Hands the library what it can take and sends the packets; again once the socket can take more.
  void pump() {
    // Returns at once when called again while packets are being written, because the running loop
    // picks up newly queued work itself.
    if (pumping || !conn || state == State::dead) return;
    pumping = true;
    try {
      writePackets();
    } catch (const DialError& e) {
      pumping = false;
      fail(e.what(), e.cause);
      return;
    }
    pumping = false;
    // Writing changes the next expiry (loss detection, pacing, idle), so the timer is set again
    // after each round.
    armTimer();
  }

  // Builds packets until the library has nothing more to send, the socket is full or 4096 rounds
  // are done. Datagrams go first, then stream data, then whatever the library has of its own, such
  // as acknowledgements. Several frames may share a packet: NGTCP2_ERR_WRITE_MORE means that the
  // one in the buffer is unfinished, and the next round continues it.
  void writePackets() {
    if (writeBlocked) return;
    const size_t overhead = options.codec ? options.codec->overhead() : 0;
    const ngtcp2_tstamp ts = now();
    for (size_t round = 0; round < 4096; ++round) {
      // Closed batches leave before another packet is built, so a full socket stops the building
      // too. A packet still being filled is not cut off here, since queued only grows when a
      // packet is complete.
      if (!queued.empty() && !flush()) return;
      const size_t room = std::min(ngtcp2_conn_get_path_max_tx_udp_payload_size(conn), kMaxPacket - overhead);
      uint8_t* out = packet.data();
      ngtcp2_pkt_info pi{};
      ngtcp2_ssize written = 0;
      if (!datagrams.empty()) {
        int accepted = 0;
        const ngtcp2_vec v{reinterpret_cast<uint8_t*>(datagrams.front().data()), datagrams.front().size()};
        written = ngtcp2_conn_writev_datagram(conn, &path.path, &pi, out, room, &accepted, NGTCP2_WRITE_DATAGRAM_FLAG_MORE, 0, &v, 1, ts);
        // A datagram that was not accepted without an error stays at the front for a later packet,
        // for instance while congestion control holds it back.
        if (accepted || written < 0) datagrams.pop_front();  // sent, or refused (too large now)
        if (written == NGTCP2_ERR_WRITE_MORE) continue;
        // The two excepted errors concern this datagram alone, which has been dropped above;
        // others end the connection.
        if (written < 0 && written != NGTCP2_ERR_INVALID_ARGUMENT && written != NGTCP2_ERR_INVALID_STATE) return libraryError(int(written));
        if (written < 0) continue;
      } else if (!sendable.empty()) {
        const int64_t id = sendable.front();
        StreamState* s = find(id);
        if (!s || s->closed || s->resetCode) {
          // The stream can send no more, so its entry goes, whatever it still holds.
          sendable.pop_front();
          continue;
        }
        // Collects up to 16 pieces of what the library has not been given yet, walking the chunks
        // from ackedTo.
        std::array<ngtcp2_vec, 16> v{};
        size_t nv = 0;
        uint64_t at = s->ackedTo;
        bool allGiven = true;  // every byte not yet handed over is in `v`
        for (auto& c : s->chunks) {
          const uint64_t end = at + c.size();
          if (end > s->handedTo) {
            if (nv == v.size()) {
              allGiven = false;
              break;
            }
            // With chunks 0 to 1000 and 1000 to 1500 and handedTo at 1200, the first chunk is
            // passed over and the second gives its last 300 bytes.
            const size_t skip = size_t(s->handedTo > at ? s->handedTo - at : 0);
            v[nv++] = {reinterpret_cast<uint8_t*>(c.data()) + skip, c.size() - skip};
          }
          at = end;
        }
        uint32_t flags = NGTCP2_WRITE_STREAM_FLAG_MORE;
        // The FIN may go along only if the pieces reach the end of what was written; otherwise the
        // stream would end early.
        if (s->finWanted && allGiven) flags |= NGTCP2_WRITE_STREAM_FLAG_FIN;
        ngtcp2_ssize taken = -1;
        written = ngtcp2_conn_writev_stream(conn, &path.path, &pi, out, room, &taken, flags, id, v.data(), nv, ts);
        // A value of -1 means that no stream frame was written. The library may also take fewer
        // bytes than offered, and then the FIN has not gone out.
        if (taken >= 0) {
          s->handedTo += uint64_t(taken);
          if ((flags & NGTCP2_WRITE_STREAM_FLAG_FIN) && s->handedTo == s->writtenTo) s->finSent = true;
        }
        const bool done = s->handedTo == s->writtenTo && (!s->finWanted || s->finSent);
        // Every later pop depends on !done, because after this one the front of the queue belongs
        // to another stream.
        if (done) sendable.pop_front();
        if (written == NGTCP2_ERR_WRITE_MORE) {
          if (!done) {  // the packet has room: go on with the next stream
            sendable.pop_front();
            sendable.push_back(id);
          }
          continue;
        }
        // These errors concern only this stream, and the packet may still take others, so the loop
        // goes on.
        if (written == NGTCP2_ERR_STREAM_DATA_BLOCKED || written == NGTCP2_ERR_STREAM_SHUT_WR || written == NGTCP2_ERR_STREAM_NOT_FOUND) {
          if (!done) sendable.pop_front();  // back when its credit grows (unblocked)
          continue;
        }
        if (written < 0) return libraryError(int(written));
        if (!done && written > 0) {  // fairness among streams
          sendable.pop_front();
          sendable.push_back(id);
        }
      } else {
        // Also completes a packet that earlier rounds left open with the MORE flag, once no
        // datagram or stream is waiting.
        written = ngtcp2_conn_write_pkt(conn, &path.path, &pi, out, room, ts);
        if (written < 0) return libraryError(int(written));
      }
      // Zero means that there is nothing to send or that congestion control or pacing allows no
      // more now; the timer or a received packet brings the next try.
      if (written == 0) break;
      if (options.codec) {
        // The codec works on a string of its own, as sealing makes the packet longer.
        sealed.assign(reinterpret_cast<char*>(out), size_t(written));
        options.codec->seal(sealed);
        addToBatch(reinterpret_cast<const uint8_t*>(sealed.data()), sealed.size());
      } else {
        addToBatch(out, size_t(written));
      }
    }
    // The last batch is usually not full and would otherwise wait for the next call.
    if (current.count) queued.push_back(std::exchange(current, Batch{}));
    flush();
  }

  // Adds a written packet to the batch being made; closes the batch when it is full or the
  // packet is shorter (a GSO batch is of equal segments, the last one may be shorter).
  void addToBatch(const uint8_t* data, size_t n) {
    // Packets of 1452, 1452 and 700 bytes form one batch, closed by the shorter one. After a
    // packet of 700, one of 1452 cannot join and starts a new batch.
    if (current.count > 0 && n > current.segment) queued.push_back(std::exchange(current, Batch{}));
    if (current.count == 0) current.segment = n;
    current.bytes.insert(current.bytes.end(), data, data + n);
    ++current.count;
    if (current.count == kBatch || n < current.segment || !gso) queued.push_back(std::exchange(current, Batch{}));
  }

  // Sends the queued batches; false when the socket is full (the rest goes once it takes more).
  bool flush() {
    if (writeBlocked) return false;
    const int fd = socket->native_handle();
    while (!queued.empty()) {
      Batch& b = queued.front();
      while (b.sent < b.bytes.size()) {
        const size_t left = b.bytes.size() - b.sent;
        // With segmentation the whole remainder goes in one call, without it one packet at a time.
        iovec iov{b.bytes.data() + b.sent, gso ? left : std::min(b.segment, left)};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(uint16_t))] = {};
        // A single remaining packet needs no segment size; for more, this control message tells
        // the kernel where to cut.
        if (gso && left > b.segment) {
          msg.msg_control = control;
          msg.msg_controllen = sizeof control;
          cmsghdr* c = CMSG_FIRSTHDR(&msg);
          c->cmsg_level = SOL_UDP;
          c->cmsg_type = UDP_SEGMENT;
          c->cmsg_len = CMSG_LEN(sizeof(uint16_t));
          const uint16_t segment = uint16_t(b.segment);
          std::memcpy(CMSG_DATA(c), &segment, sizeof segment);
        }
        if (::sendmsg(fd, &msg, 0) >= 0) {
          b.sent += iov.iov_len;
          continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          writeBlocked = true;
          // Holds the connection weakly, so that waiting for the socket does not keep it alive,
          // and the socket strongly, so that the comparison below is made against a live object.
          socket->async_wait(udp::socket::wait_write, [weak = self.weak_from_this(), s = socket](const boost::system::error_code&) {
            auto keep = weak.lock();
            if (!keep || keep->_impl->socket != s) return;  // a hop replaced it (and cleared the block)
            keep->_impl->writeBlocked = false;
            keep->_impl->pump();
          });
          return false;
        }
        if (gso && (errno == EIO || errno == EINVAL || errno == ENOPROTOOPT || errno == EOPNOTSUPP)) {
          gso = false;  // the path cannot segment: one datagram at a time
          // The same bytes are tried again, since b.sent has not moved.
          continue;
        }
        // Unreachable and the like: these packets are lost, the library resends or times out.
        b.sent = b.bytes.size();
      }
      queued.pop_front();
    }
    return true;
  }

  void libraryError(int rv) {
    // Thrown and not passed to fail() directly, so that the writing loop is left before pump()
    // closes the sockets.
    throw DialError(prefix() + "QUIC: " + ngtcp2_strerror(rv), DialCause::handshake);
  }

  void armTimer() {
    if (!conn || state == State::dead) return;
    const ngtcp2_tstamp at = ngtcp2_conn_get_expiry(conn);
    // Each received packet leads here, so an unchanged expiry leaves the pending wait alone.
    if (at == timerAt) return;
    timerAt = at;
    if (at == UINT64_MAX) {
      timer.cancel();
      return;
    }
    // Setting a new expiry cancels the earlier wait, whose handler then returns on its error code.
    timer.expires_at(asio::steady_timer::time_point(std::chrono::nanoseconds(at)));
    timer.async_wait([weak = self.weak_from_this()](const boost::system::error_code& ec) {
      if (ec) return;
      if (auto keep = weak.lock()) keep->_impl->expired();
    });
  }

  void expired() {
    // The wait is over, so the mark is cleared; otherwise armTimer() would take an equal expiry
    // for one already armed.
    timerAt = UINT64_MAX;
    if (!conn || state == State::dead) return;
    const int rv = ngtcp2_conn_handle_expiry(conn, now());
    // An idle close before the handshake is complete also means that the server did not answer in
    // time.
    if (rv == NGTCP2_ERR_HANDSHAKE_TIMEOUT || (rv == NGTCP2_ERR_IDLE_CLOSE && state != State::up)) {
      fail(prefix() + "the QUIC handshake timed out (no answer from the server" +
               std::string(options.codec ? ", or an obfuscation password that differs" : "") + ")",
           DialCause::handshakeTimeout);
      return;
    }
    if (rv == NGTCP2_ERR_IDLE_CLOSE) {
      fail(prefix() + "the QUIC connection was idle and closed", DialCause::timeout);
      return;
    }
    if (rv != 0) {
      closeWith(rv);
      return;
    }
    // Handling the expiry only updates the library's state; resends and probes leave with this
    // call.
    pump();
  }

  // --- receiving

  void spawnReceiver(std::shared_ptr<udp::socket> s) {
    // One receiver runs per socket. It holds the connection only while handling packets, so
    // between reads the connection can be destroyed, which closes the socket and ends the wait.
    // After a hop the old socket's receiver runs on until that socket is closed.
    asio::co_spawn(executor, [weak = self.weak_from_this(), s]() -> asio::awaitable<void> {
      std::vector<uint8_t> buffer(65536);
      while (true) {
        boost::system::error_code ec;
        co_await s->async_wait(udp::socket::wait_read, asio::redirect_error(asio::use_awaitable, ec));
        auto keep = weak.lock();
        if (!keep || ec || !s->is_open()) co_return;
        if (!keep->_impl->drain(*s, buffer)) co_return;
      }
    }, asio::detached);
  }

  // Reads what the socket holds; false once the connection is done.
  bool drain(udp::socket& s, std::vector<uint8_t>& buffer) {
    // The bound of 256 reads lets other work on the executor and the acknowledgements in pump()
    // have their turn; what is left makes the next wait return at once.
    for (int i = 0; i < 256 && state != State::dead; ++i) {
      iovec iov{buffer.data(), buffer.size()};
      msghdr msg{};
      msg.msg_iov = &iov;
      msg.msg_iovlen = 1;
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      const ssize_t n = ::recvmsg(s.native_handle(), &msg, 0);
      if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        continue;  // an ICMP error for an earlier send: nothing to read
      }
      // Without a control message the read is one packet. With it, 3000 bytes and a segment of
      // 1452 give packets of 1452, 1452 and 96 bytes.
      size_t segment = size_t(n);
      for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == SOL_UDP && c->cmsg_type == UDP_GRO) {
          int size = 0;
          std::memcpy(&size, CMSG_DATA(c), sizeof size);
          if (size > 0) segment = size_t(size);
        }
      // The state is tested for each packet, since an earlier one may have ended the connection.
      for (size_t at = 0; at < size_t(n) && state != State::dead; at += segment) readPacket(buffer.data() + at, std::min(segment, size_t(n) - at));
    }
    // One pump after the whole run lets a single acknowledgement cover many packets, and sends
    // what the callbacks have queued.
    pump();
    return state != State::dead;
  }

  void readPacket(uint8_t* data, size_t n) {
    ngtcp2_pkt_info pi{};
    int rv;
    if (options.codec) {
      std::string d(reinterpret_cast<char*>(data), n);
      // A datagram the codec does not accept is dropped without touching the connection.
      if (!options.codec->open(d)) return;
      rv = ngtcp2_conn_read_pkt(conn, &path.path, &pi, reinterpret_cast<const uint8_t*>(d.data()), d.size(), now());
    } else {
      rv = ngtcp2_conn_read_pkt(conn, &path.path, &pi, data, n, now());
    }
    if (rv == 0) return;
    // The server has sent its close, so no close is sent back.
    if (rv == NGTCP2_ERR_DRAINING || rv == NGTCP2_ERR_CLOSING) {
      peerClosed();
      return;
    }
    if (rv == NGTCP2_ERR_DROP_CONN) {
      fail(prefix() + "the QUIC connection was dropped", DialCause::handshake);
      return;
    }
    closeWith(rv);
  }

  void peerClosed() {
    ngtcp2_connection_close_error e;
    ngtcp2_conn_get_connection_close_error(conn, &e);
    std::string why = "the server closed the QUIC connection (";
    why += e.type == NGTCP2_CONNECTION_CLOSE_ERROR_CODE_TYPE_APPLICATION ? "application" : "transport";
    why += " error 0x";
    char code[32];
    std::snprintf(code, sizeof code, "%llx", static_cast<unsigned long long>(e.error_code));
    why += code;
    if (e.reasonlen) why += ": " + std::string(reinterpret_cast<const char*>(e.reason), e.reasonlen);
    why += ")";
    // A close before the handshake is done counts as the server refusing; after it, as a failure
    // of the protocol.
    fail(prefix() + why, state == State::up ? DialCause::handshake : DialCause::upstreamRefused);
  }

  // A local failure of the library: tell the server, then fail with the reason.
  void closeWith(int rv) {
    ngtcp2_connection_close_error e;
    ngtcp2_connection_close_error_default(&e);
    // A TLS failure is reported to the server with its alert; other errors are mapped by the
    // library.
    if (rv == NGTCP2_ERR_CRYPTO) ngtcp2_connection_close_error_set_transport_error_tls_alert(&e, ngtcp2_conn_get_tls_alert(conn), nullptr, 0);
    else ngtcp2_connection_close_error_set_transport_error_liberr(&e, rv, nullptr, 0);
    // Must come before fail(), which closes the socket.
    sendClose(e);
    if (rv == NGTCP2_ERR_CRYPTO && !tlsFailure.empty()) fail(prefix() + tlsFailure, DialCause::certificate);
    else if (rv == NGTCP2_ERR_CRYPTO)
      fail(prefix() + "the TLS handshake failed (alert " + std::to_string(ngtcp2_conn_get_tls_alert(conn)) + ")", DialCause::tls);
    else fail(prefix() + "QUIC: " + ngtcp2_strerror(rv), DialCause::handshake);
  }

  void sendClose(const ngtcp2_connection_close_error& e) {
    // In the closing and draining periods the close has already been sent or received.
    if (!conn || !socket || ngtcp2_conn_is_in_closing_period(conn) || ngtcp2_conn_is_in_draining_period(conn)) return;
    std::array<uint8_t, kMaxPacket + 64> out;
    ngtcp2_pkt_info pi{};
    const size_t overhead = options.codec ? options.codec->overhead() : 0;
    const ngtcp2_ssize n = ngtcp2_conn_write_connection_close(conn, &path.path, &pi, out.data(), kMaxPacket - overhead, &e, now());
    if (n <= 0) return;
    std::string d(reinterpret_cast<char*>(out.data()), size_t(n));
    if (options.codec) options.codec->seal(d);
    boost::system::error_code ec;
    // Goes past the batches and is tried once; a lost close is left to the server's idle timeout.
    socket->send(asio::buffer(d), 0, ec);
  }

  // The one way into State::dead. Only the first call counts, so later errors do not replace the
  // real cause. The library's connection stays allocated until release(), because streams that
  // still exist go on using it in consumed() and their destructors.
  void fail(const std::string& why, DialCause c) {
    if (state == State::dead) return;
    state = State::dead;
    deadFlag = true;
    failure = why;
    cause = c;
    timer.cancel();
    hopTimer.cancel();
    boost::system::error_code ec;
    if (socket) socket->close(ec);
    if (oldSocket) oldSocket->close(ec);
    readySignal.notify();
    streamCredit.notify();
    incoming.notify();
    // The stream states are kept as well, so bytes that have already arrived can still be read.
    for (auto& [id, s] : streams) s->wake.notify();
  }

  // --- hopping

  void scheduleHop() {
    hopTimer.expires_after(options.hopInterval);
    hopTimer.async_wait([weak = self.weak_from_this()](const boost::system::error_code& ec) {
      if (ec) return;
      if (auto keep = weak.lock()) keep->_impl->hop();
    });
  }

  void hop() {
    if (state == State::dead) return;
    // Picks any port but the current one. With 4 ports and index 1 the random part is 0 to 2,
    // which gives 2, 3 or 0. The divisor is not zero, since hops are scheduled only for more than
    // one port.
    portIndex = (portIndex + 1 + size_t(std::rand()) % (options.ports.size() - 1)) % options.ports.size();
    const udp::endpoint to(remote.address(), options.ports[portIndex]);
    try {
      // Opened before anything is replaced, so a failure leaves the present socket in use.
      auto fresh = openSocket(to);
      boost::system::error_code ec;
      if (oldSocket) oldSocket->close(ec);
      // Packets already on their way to the old port still arrive here and are read by its own
      // receiver. The library is not told of the change, as its path stays the same.
      oldSocket = socket;
      socket = fresh;
      writeBlocked = false;  // a wait on the old socket resumes nothing now
      spawnReceiver(fresh);
      auto linger = std::make_shared<asio::steady_timer>(executor, kOldSocketLinger);
      // The handler holds its own timer, which would otherwise be destroyed at the end of this
      // block and cancel the wait.
      linger->async_wait([linger, old = oldSocket](const boost::system::error_code&) {
        boost::system::error_code ignored;
        old->close(ignored);
      });
    } catch (const DialError&) {
      // This port cannot be reached from here now: stay where it is until the next hop.
    }
    scheduleHop();
    // Sends over the new socket what the old one may have been too full to take.
    pump();
  }

  // --- for the streams

  asio::awaitable<std::unique_ptr<QuicStream>> open(bool bidi) {
    // Starts the connection if need be and returns when the handshake is done, so conn is set
    // below.
    co_await self.ready();
    auto keep = self.shared_from_this();
    while (true) {
      if (state == State::dead) throw DialError(failure, cause);
      int64_t id = -1;
      const int rv = bidi ? ngtcp2_conn_open_bidi_stream(conn, &id, nullptr) : ngtcp2_conn_open_uni_stream(conn, &id, nullptr);
      if (rv == 0) {
        add(id);
        co_return std::unique_ptr<QuicStream>(new QuicStream(keep, id));
      }
      // Being blocked only means that the server's stream limit is reached. The loop then waits
      // until the limit grows or the connection fails, and looks at the state again.
      if (rv != NGTCP2_ERR_STREAM_ID_BLOCKED) throw DialError(prefix() + "QUIC stream: " + ngtcp2_strerror(rv), DialCause::handshake);
      co_await streamCredit.wait();
    }
  }

  asio::awaitable<std::unique_ptr<QuicStream>> accept(bool bidi) {
    auto keep = self.shared_from_this();
    auto& queue = bidi ? incomingBidi : incomingUni;
    while (true) {
      // The queue comes before the state, so streams that arrived before a failure are still
      // handed out. Unlike open(), this does not start the connection.
      if (!queue.empty()) {
        const int64_t id = queue.front();
        queue.pop_front();
        co_return std::unique_ptr<QuicStream>(new QuicStream(keep, id));
      }
      if (state == State::dead) throw boost::system::system_error(asio::error::connection_aborted);
      co_await incoming.wait();
    }
  }
};

// --- Connection

Connection::Connection(asio::any_io_executor executor, Options options)
    : _impl(std::make_unique<Impl>(*this, std::move(executor), std::move(options))) {}

// Tells the server with an application close of code 0, if the connection still lives. The Impl is
// destroyed only afterwards, so its socket is open here.
Connection::~Connection() {
  if (_impl->state != Impl::State::dead && _impl->conn) {
    ngtcp2_connection_close_error e;
    ngtcp2_connection_close_error_default(&e);
    ngtcp2_connection_close_error_set_application_error(&e, 0, nullptr, 0);
    _impl->sendClose(e);
  }
}

asio::awaitable<void> Connection::ready() {
  auto keep = shared_from_this();
  if (_impl->state == Impl::State::fresh) {
    // Set before the coroutine is spawned, so a second caller waits for the same handshake instead
    // of starting another. The lambda's copy of keep holds the connection while start() runs.
    _impl->state = Impl::State::connecting;
    asio::co_spawn(_impl->executor, [keep]() { return keep->_impl->start(); }, asio::detached);
  }
  while (_impl->state == Impl::State::connecting) co_await _impl->readySignal.wait();
  if (_impl->state == Impl::State::dead) throw DialError(_impl->failure, _impl->cause);
}

bool Connection::dead() const { return _impl->deadFlag; }
const std::string& Connection::closeReason() const { return _impl->failure; }
bool Connection::earlyDataAccepted() const { return _impl->early; }

asio::awaitable<std::unique_ptr<QuicStream>> Connection::openBidi() { return _impl->open(true); }
asio::awaitable<std::unique_ptr<QuicStream>> Connection::openUni() { return _impl->open(false); }
asio::awaitable<std::unique_ptr<QuicStream>> Connection::acceptUni() { return _impl->accept(false); }
asio::awaitable<std::unique_ptr<QuicStream>> Connection::acceptBidi() { return _impl->accept(true); }

size_t Connection::maxDatagram() const {
  // Zero tells the caller that no datagram can be sent: before the handshake is done, after a
  // failure, or when the server does not take them.
  if (!_impl->conn || _impl->state != Impl::State::up) return 0;
  const ngtcp2_transport_params* p = ngtcp2_conn_get_remote_transport_params(_impl->conn);
  if (!p || p->max_datagram_frame_size == 0) return 0;
  // A DATAGRAM frame in one short-header packet: type 1, length up to 2; the packet's header
  // (up to 1 + 20 + 4) and AEAD tag 16.
  const size_t packet = std::min<size_t>(ngtcp2_conn_get_path_max_tx_udp_payload_size(_impl->conn),
                                         kMaxPacket - (_impl->options.codec ? _impl->options.codec->overhead() : 0));
  // A packet of 1452 bytes leaves 1404 for the payload; the server's own limit on the frame may
  // lower that further.
  const size_t room = packet > 48 ? packet - 48 : 0;
  return std::min<size_t>(room, size_t(p->max_datagram_frame_size) - 3);
}

bool Connection::sendDatagram(std::string_view payload) {
  // False means that the datagram was not queued, because it is too large or more than 1024 are
  // waiting. True promises no delivery.
  if (payload.size() > maxDatagram() || _impl->datagrams.size() > 1024) return false;
  _impl->datagrams.emplace_back(payload);
  _impl->pump();
  return true;
}

void Connection::onDatagram(std::function<void(std::string_view)> handler) { _impl->datagramHandler = std::move(handler); }

std::string Connection::exportKeyingMaterial(std::string_view label, std::string_view context, size_t length) const {
  // The exported bytes depend on the session's secrets, so there is nothing to derive them from
  // before the handshake is done.
  if (!_impl->session || _impl->state != Impl::State::up) throw DialError(_impl->prefix() + "no TLS session to export from", DialCause::other);
  std::string out(length, '\0');
  const int rv = gnutls_prf_rfc5705(_impl->session, label.size(), label.data(), context.size(), context.data(), length, out.data());
  if (rv < 0) throw DialError(_impl->prefix() + "TLS exporter: " + gnutls_strerror(rv), DialCause::tls);
  return out;
}

void Connection::close(uint64_t code, std::string_view reason) {
  if (_impl->state == Impl::State::dead) return;
  // Only an established connection sends the code and reason; during the handshake it just ends
  // locally.
  if (_impl->conn && _impl->state == Impl::State::up) {
    ngtcp2_connection_close_error e;
    ngtcp2_connection_close_error_default(&e);
    ngtcp2_connection_close_error_set_application_error(&e, code, reinterpret_cast<const uint8_t*>(reason.data()), reason.size());
    _impl->sendClose(e);
  }
  _impl->fail(_impl->prefix() + "the QUIC connection was closed", DialCause::other);
}

const Options& Connection::options() const { return _impl->options; }
asio::any_io_executor Connection::executor() const { return _impl->executor; }

// --- QuicStream

QuicStream::QuicStream(std::shared_ptr<Connection> connection, int64_t id) : _connection(std::move(connection)), _id(id) {}

// The stream's state may outlive its handle: it stays while the library still has the stream and
// is then erased by streamClosed().
QuicStream::~QuicStream() {
  auto& impl = *_connection->_impl;
  StreamState* s = impl.find(_id);
  if (!s) return;
  // Unread bytes are given back to the flow-control windows.
  size_t unread = 0;
  for (auto& c : s->received) unread += c.size();
  // Bytes before readAt were credited when they were read. Chunks of 1000 and 500 with readAt at
  // 200 return 1300.
  unread -= s->readAt;
  impl.consumed(_id, unread);
  if (s->closed || impl.state == Connection::Impl::State::dead) {
    impl.streams.erase(_id);
    return;
  }
  // From now on received() returns credit for arriving bytes at once instead of storing them.
  s->handleGone = true;
  s->received.clear();
  // Still sending: what is written goes; reading stops. Neither done: both end now.
  if (impl.conn) {
    if (!s->finWanted) ngtcp2_conn_shutdown_stream(impl.conn, _id, 0);
    else if (!s->finReceived) ngtcp2_conn_shutdown_stream_read(impl.conn, _id, 0);
  }
  impl.pump();
}

asio::awaitable<void> QuicStream::waitReadable() {
  auto keep = _connection;
  auto& impl = *keep->_impl;
  while (true) {
    // Looked up again after each wait, as the entry may be gone by then.
    StreamState* s = impl.find(_id);
    if (!s) throw boost::system::system_error(asio::error::connection_aborted);
    if (!s->received.empty() || s->finReceived || s->resetCode || s->closed || impl.state == Connection::Impl::State::dead) co_return;
    co_await s->wake.wait();
  }
}

bool QuicStream::readable() const {
  StreamState* s = _connection->_impl->find(_id);
  return !s || !s->received.empty() || s->finReceived || s->resetCode || s->closed;
}

// Returns at least one byte for a buffer that is not empty, as soon as some are there, and does
// not wait to fill it. The end of the stream and errors are thrown, and only after the stored
// bytes have been read.
asio::awaitable<size_t> QuicStream::readSome(asio::mutable_buffer into) {
  auto keep = _connection;
  auto& impl = *keep->_impl;
  co_await waitReadable();
  StreamState* s = impl.find(_id);
  if (s && !s->received.empty()) {
    size_t n = 0;
    auto* out = static_cast<char*>(into.data());
    while (n < into.size() && !s->received.empty()) {
      std::string& front = s->received.front();
      // With chunks of 1000 and 500 and a buffer of 1200, the first round takes 1000 and the
      // second 200, leaving readAt at 200.
      const size_t take = std::min(into.size() - n, front.size() - s->readAt);
      std::memcpy(out + n, front.data() + s->readAt, take);
      n += take;
      s->readAt += take;
      if (s->readAt == front.size()) {
        s->received.pop_front();
        s->readAt = 0;
      }
    }
    // Reading is what opens the window again; the pump() after it sends the new limits to the
    // server.
    impl.consumed(_id, n);
    impl.pump();
    co_return n;
  }
  if (s && s->finReceived) throw boost::system::system_error(asio::error::eof);
  if (s && s->resetCode) throw boost::system::system_error(asio::error::connection_reset);
  if (impl.state == Connection::Impl::State::dead)
    throw boost::system::system_error(asio::error::connection_aborted, impl.failure);
  throw boost::system::system_error(asio::error::eof);
}

// Copies the bytes into the stream and returns when all are stored, not when they are sent or
// acknowledged. It waits while kStreamBacklog bytes are unacknowledged, which limits the memory a
// slow server can tie up.
asio::awaitable<void> QuicStream::writeAll(asio::const_buffer bytes) {
  auto keep = _connection;
  auto& impl = *keep->_impl;
  auto* p = static_cast<const char*>(bytes.data());
  size_t left = bytes.size();
  while (left > 0) {
    StreamState* s = impl.find(_id);
    if (impl.state == Connection::Impl::State::dead)
      throw boost::system::system_error(asio::error::connection_aborted, impl.failure);
    // Checked in every round, since the stream may have been closed, reset or shut down during the
    // wait.
    if (!s || s->closed || s->resetCode || s->finWanted) throw boost::system::system_error(asio::error::broken_pipe);
    const uint64_t held = s->writtenTo - s->ackedTo;
    if (held >= kStreamBacklog) {
      co_await s->wake.wait();
      continue;
    }
    // With 100 bytes left below the limit, 100 are stored now and the rest after the next
    // acknowledgement that frees a chunk.
    const size_t n = std::min<size_t>(left, kStreamBacklog - held);
    // Adding to the end of a deque does not move its elements, so the pointers the library holds
    // into earlier chunks stay valid.
    s->chunks.emplace_back(p, n);
    s->writtenTo += n;
    p += n;
    left -= n;
    impl.queueSend(_id);
    impl.pump();
  }
}

void QuicStream::shutdownSend() {
  auto& impl = *_connection->_impl;
  StreamState* s = impl.find(_id);
  if (!s || s->finWanted || s->closed) return;
  // The FIN goes out after everything written so far. Setting this makes later writes fail with
  // broken_pipe and further calls return early.
  s->finWanted = true;
  impl.queueSend(_id);
  impl.pump();
}

void QuicStream::reset(uint64_t code) {
  auto& impl = *_connection->_impl;
  StreamState* s = impl.find(_id);
  if (!s || s->closed || !impl.conn) return;
  // Marks the sending side as ended, so that writeAll() refuses more bytes; the call below stops
  // both directions with the given code.
  s->finWanted = true;
  ngtcp2_conn_shutdown_stream(impl.conn, _id, code);
  impl.pump();
}

}  // namespace ovplat::core::quic
