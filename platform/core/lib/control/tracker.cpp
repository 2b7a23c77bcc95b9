/*
 * Keeps the table of open connections, adds up the bytes they carry and tells the event sink about
 * them. A record enters through open(), is announced once routed, and leaves in closed(), which
 * settles how it ended. A timer ticks each second: it turns the running totals into rates and
 * reports changed byte counts together with the records closed since the last report. Relays on
 * other loops touch just the atomic counters; the table itself belongs to the tracker's loop, so
 * closing a socket and erasing its record are separate steps.
 */
#include "platform/core/lib/control/tracker.h"

#include <boost/asio/dispatch.hpp>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <utility>

namespace ovplat::core {

// Lays 128 random bits out as a version 4 UUID: the literal 4 is the version digit, and masking
// with 0x3fff before setting 0x8000 makes the fourth group start with 8, 9, a or b. The text takes
// 36 characters and a terminator, within the 40 reserved.
std::string newConnectionId() {
  static std::mt19937_64 random{std::random_device{}()};
  const uint64_t a = random(), b = random();
  char text[40];
  std::snprintf(text, sizeof text, "%08x-%04x-4%03x-%04x-%012llx", unsigned(a >> 32), unsigned(a >> 16) & 0xffff,
                unsigned(a) & 0xfff, (unsigned(b >> 48) & 0x3fff) | 0x8000, static_cast<unsigned long long>(b & 0xffffffffffffULL));
  return text;
}

std::string nowIso8601() { return iso8601(std::chrono::system_clock::now()); }

// Splits the time into whole seconds for the calendar fields and a remainder for the fraction:
// 1500 ms after the epoch gives "1970-01-01T00:00:01.500Z".
std::string iso8601(std::chrono::system_clock::time_point now) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const std::time_t seconds = std::time_t(ms / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms % 1000));
  return text;
}

// The upstream socket is made on the client's executor, so one dispatch to that executor can close
// both.
Connection::Connection(boost::asio::ip::tcp::socket clientSocket)
    : client(std::move(clientSocket)), remote(client.get_executor()) {}

// Measured on the steady clock, so a change of the wall clock cannot bend the intervals.
void Connection::mark(std::optional<int64_t>& moment) const {
  moment = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - acceptedAt).count();
}

// May be called more than once: errors of already closed sockets are ignored, and onClose is
// emptied before it runs, so neither a second call nor one made from inside it runs it again.
void Connection::close() {
  boost::system::error_code ignored;
  client.close(ignored);
  remote.close(ignored);
  if (onClose) std::exchange(onClose, nullptr)();
}

Json Connection::toJson() const {
  Json metadata = {{"network", network},       {"type", type},
                   {"sourceIP", sourceIP},     {"sourcePort", sourcePort},
                   {"destinationIP", destinationIP}, {"destinationPort", destinationPort},
                   {"host", host},             {"process", process ? process->name : ""},
                   {"processPath", process ? process->path : ""}};
  if (process && process->uid) metadata["uid"] = *process->uid;
  Json j = {{"id", id}, {"upload", upload.load()}, {"download", download.load()}, {"start", start},
            {"metadata", std::move(metadata)}, {"chains", chains}, {"rule", rule}, {"rulePayload", rulePayload}};
  if (ruleIndex) j["ruleIndex"] = *ruleIndex;
  j["dnsQueries"] = dnsQueries;
  if (failure) j["failure"] = {{"kind", failure->kind}, {"message", failure->message}};
  // A moment never reached is written as null, which keeps it apart from one reached at 0 µs.
  const auto moment = [](const std::optional<int64_t>& m) { return m ? Json(*m) : Json(nullptr); };
  j["timing"] = {{"accepted", start},
                 {"dnsStart", moment(timing.dnsStart)},
                 {"dnsEnd", moment(timing.dnsEnd)},
                 {"routed", moment(timing.routed)},
                 {"dialStart", moment(timing.dialStart)},
                 {"connected", moment(timing.connected)},
                 {"tls", moment(timing.tls)},
                 {"dialEnd", moment(timing.dialEnd)}};
  if (end) {
    j["end"] = {{"reason", end->reason}, {"endedAt", closedAt}, {"message", end->message}};
    j["closedAt"] = closedAt;
  }
  return j;
}

Tracker::Tracker(boost::asio::any_io_executor executor) : _timer(executor) { tick(); }

void Tracker::tick() {
  // Each total is read once and serves both the rate and the next baseline; bytes added meanwhile
  // fall into the next second instead of being lost.
  const TrafficFigures total = _total.load(), totalProxy = _totalProxy.load();
  _rate = {total.up - _lastTotal.up, total.down - _lastTotal.down};
  _rateProxy = {totalProxy.up - _lastTotalProxy.up, totalProxy.down - _lastTotalProxy.down};
  _lastTotal = total;
  _lastTotalProxy = totalProxy;
  reportTraffic();
  // A burst of connections left its buffers' pages in the relay threads' arenas, which free()
  // does not hand back: once the burst has drained they go back, a second at most after.
  if (_burst && _open.empty()) {
    _burst = false;
    malloc_trim(0);
  }
  // Each tick arms the next one, and a cancelled wait ends the chain.
  _timer.expires_after(std::chrono::seconds(1));
  _timer.async_wait([this](const boost::system::error_code& ec) {
    if (!ec) tick();
  });
}

std::shared_ptr<Connection> Tracker::open(boost::asio::ip::tcp::socket client) {
  auto c = std::make_shared<Connection>(std::move(client));
  c->id = newConnectionId();
  c->start = nowIso8601();
  // A UDP flow's socket is not open, so the lookup fails and the source fields stay as they are.
  boost::system::error_code ec;
  const auto peer = c->client.remote_endpoint(ec);
  if (!ec) {
    c->sourceIP = peer.address().to_string();
    c->sourcePort = std::to_string(peer.port());
  }
  _open.emplace(c->id, c);
  // Remembered until a tick finds no connection open: a peak of 64 sets it even if the count has
  // fallen long before.
  if (_open.size() >= kBurst) _burst = true;
  return c;
}

void Tracker::announce(Connection& c) {
  if (c.announced || !_sink) return;
  c.announced = true;
  // The record sent below carries these counts, so the next traffic report lists the connection
  // only if they have moved since.
  c.reportedUpload = c.upload.load();
  c.reportedDownload = c.download.load();
  _sink(Json{{"type", "request"}, {"data", c.toJson()}});
}

void Tracker::fail(Connection& c, ConnectionFailure failure) {
  c.failure = std::move(failure);
  if (c.announced && _sink) _sink(Json{{"type", "request"}, {"data", c.toJson()}});
}

void Tracker::closed(const std::string& id, std::optional<ConnectionEnd> end) {
  // An unknown id, or a second call for the same connection, changes nothing.
  const auto it = _open.find(id);
  if (it == _open.end()) return;
  Connection& c = *it->second;
  c.closedAt = nowIso8601();
  // A flow with no relay of its own (a UDP one) was carried once bytes went through it.
  const bool carried = c.carried || c.upload.load() > 0 || c.download.load() > 0;
  // The order decides: a close asked for by the core wins over a failure, and a failure or no
  // bytes carried wins over what the relay saw. With none of these and no `end` given, the end
  // counts as "local".
  if (c.closedByCore) c.end = ConnectionEnd{"core", "closed by the core"};
  else if (c.failure || !carried) c.end = ConnectionEnd{"failed", c.failure ? c.failure->message : std::string()};
  else c.end = end ? std::move(*end) : ConnectionEnd{"local", ""};
  if (c.announced && _sink) {
    // The whole record: the failure may have been found after the route was told.
    Json ended = c.toJson();
    ended["closed"] = true;
    _closedSinceReport.push_back(std::move(ended));
  }
  // Comes last, since the table may hold the final reference to `c`.
  _open.erase(it);
}

void Tracker::reportTraffic() {
  if (!_sink) return;
  // Takes the closed records and leaves an empty list, so each is reported once.
  Json items = std::exchange(_closedSinceReport, Json::array());
  for (auto& [id, c] : _open) {
    const uint64_t up = c->upload.load(), down = c->download.load();
    if (!c->announced || (up == c->reportedUpload && down == c->reportedDownload)) continue;
    c->reportedUpload = up;
    c->reportedDownload = down;
    items.push_back({{"id", id}, {"upload", up}, {"download", down}, {"closed", false}});
  }
  if (!items.empty()) _sink(Json{{"type", "requestTraffic"}, {"data", std::move(items)}});
}

// Relaxed order is enough: these are plain sums, and no other data is published through them.
void Tracker::countUp(Connection& c, size_t n) {
  c.upload.fetch_add(n, std::memory_order_relaxed);
  _total.up.fetch_add(n, std::memory_order_relaxed);
  if (c.proxied) _totalProxy.up.fetch_add(n, std::memory_order_relaxed);
}

void Tracker::countDown(Connection& c, size_t n) {
  c.download.fetch_add(n, std::memory_order_relaxed);
  _total.down.fetch_add(n, std::memory_order_relaxed);
  if (c.proxied) _totalProxy.down.fetch_add(n, std::memory_order_relaxed);
}

Json Tracker::list() const {
  Json connections = Json::array();
  for (const auto& [id, c] : _open) connections.push_back(c->toJson());
  return {{"downloadTotal", _total.down.load()}, {"uploadTotal", _total.up.load()}, {"connections", std::move(connections)}};
}

// True means that closing was requested; the record stays listed until closed() is called for it.
bool Tracker::close(const std::string& id) {
  const auto it = _open.find(id);
  if (it == _open.end()) return false;
  it->second->closedByCore = true;
  closeOnItsLoop(it->second);
  return true;
}

void Tracker::closeAll() {
  // A copy: closing may end a record at once.
  const auto open = _open;
  for (auto& [id, c] : open) {
    c->closedByCore = true;
    closeOnItsLoop(c);
  }
}

void Tracker::closeOnItsLoop(const std::shared_ptr<Connection>& c) {
  // At once when it is this loop's; a tunnel relaying on another loop is closed there.
  boost::asio::dispatch(c->client.get_executor(), [c] { c->close(); });
}

// The baselines are cleared with the totals: were they kept, the next tick would subtract a larger
// number from a smaller one and the unsigned rate would wrap. The connections' own counts go on.
void Tracker::reset() {
  _total.clear();
  _totalProxy.clear();
  _rate = _rateProxy = _lastTotal = _lastTotalProxy = {};
}

}  // namespace ovplat::core
