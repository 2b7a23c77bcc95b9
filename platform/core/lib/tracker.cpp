/*
 * Keeps a record of each open client connection and counts its bytes, per connection and in
 * totals. A record enters the table in open(), grows through countUp and countDown, and leaves in
 * closed(). A timer ticks every second to work out rates and push changed figures to the sink, if
 * there is one. The sink hears of a connection's traffic only after announce() has introduced it.
 */
#include "platform/core/lib/tracker.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <utility>

namespace ovplat::core {

// Builds a random version 4 UUID from two 64-bit draws. The literal 4 is the version digit;
// masking with 0x3fff and setting 0x8000 keeps the fourth group within 8000 to bfff, the variant
// the format asks for. The text is 36 characters and a terminator, so it fits in 40.
std::string newConnectionId() {
  static std::mt19937_64 random{std::random_device{}()};
  const uint64_t a = random(), b = random();
  char text[40];
  std::snprintf(text, sizeof text, "%08x-%04x-4%03x-%04x-%012llx", unsigned(a >> 32), unsigned(a >> 16) & 0xffff,
                unsigned(a) & 0xfff, (unsigned(b >> 48) & 0x3fff) | 0x8000, static_cast<unsigned long long>(b & 0xffffffffffffULL));
  return text;
}

std::string nowIso8601() { return iso8601(std::chrono::system_clock::now()); }

std::string iso8601(std::chrono::system_clock::time_point now) {
  // Whole seconds go through gmtime_r for UTC and the remainder becomes the fraction: 1500 ms
  // gives 1970-01-01T00:00:01.500Z.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const std::time_t seconds = std::time_t(ms / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms % 1000));
  return text;
}

Connection::Connection(boost::asio::ip::tcp::socket clientSocket)
    : client(std::move(clientSocket)), remote(client.get_executor()) {}

void Connection::close() {
  boost::system::error_code ignored;
  client.close(ignored);
  remote.close(ignored);
  // The callback is taken out before it runs, so a second close(), even one made from inside the
  // callback, does not run it again.
  if (onClose) std::exchange(onClose, nullptr)();
}

Json Connection::toJson() const {
  Json metadata = {{"network", network},       {"type", type},
                   {"sourceIP", sourceIP},     {"sourcePort", sourcePort},
                   {"destinationIP", destinationIP}, {"destinationPort", destinationPort},
                   {"host", host},             {"process", process ? process->name : ""},
                   {"processPath", process ? process->path : ""}};
  // Optional values are left out of the JSON when unset, so a reader can tell "unknown" from uid 0
  // or rule 0.
  if (process && process->uid) metadata["uid"] = *process->uid;
  Json j = {{"id", id}, {"upload", upload}, {"download", download}, {"start", start},
            {"metadata", std::move(metadata)}, {"chains", chains}, {"rule", rule}, {"rulePayload", rulePayload}};
  if (ruleIndex) j["ruleIndex"] = *ruleIndex;
  j["dnsQueries"] = dnsQueries;
  return j;
}

// The first tick runs at once and arms the timer; from then on each tick arms the next.
Tracker::Tracker(boost::asio::any_io_executor executor) : _timer(executor) { tick(); }

void Tracker::tick() {
  // Bytes since the previous tick, about one second ago: a total of 5000 after 3000 gives a rate
  // of 2000. The last totals may be replaced only after both subtractions.
  _rate = {_total.up - _lastTotal.up, _total.down - _lastTotal.down};
  _rateProxy = {_totalProxy.up - _lastTotalProxy.up, _totalProxy.down - _lastTotalProxy.down};
  _lastTotal = _total;
  _lastTotalProxy = _totalProxy;
  reportTraffic();
  _timer.expires_after(std::chrono::seconds(1));
  _timer.async_wait([this](const boost::system::error_code& ec) {
    // A cancelled wait arrives with an error; it must not touch the tracker and ends the loop.
    if (!ec) tick();
  });
}

std::shared_ptr<Connection> Tracker::open(boost::asio::ip::tcp::socket client) {
  auto c = std::make_shared<Connection>(std::move(client));
  c->id = newConnectionId();
  c->start = nowIso8601();
  boost::system::error_code ec;
  const auto peer = c->client.remote_endpoint(ec);
  // A client that has already gone has no peer address; the record is still opened, without a
  // source.
  if (!ec) {
    c->sourceIP = peer.address().to_string();
    c->sourcePort = std::to_string(peer.port());
  }
  _open.emplace(c->id, c);
  return c;
}

void Tracker::announce(Connection& c) {
  // Without a sink the record stays unannounced, so a later call can still introduce it.
  if (c.announced || !_sink) return;
  c.announced = true;
  // The request message already carries these figures, so the next traffic report skips the
  // connection unless they have moved.
  c.reportedUpload = c.upload;
  c.reportedDownload = c.download;
  _sink(Json{{"type", "request"}, {"data", c.toJson()}});
}

void Tracker::closed(const std::string& id) {
  const auto it = _open.find(id);
  if (it == _open.end()) return;
  const Connection& c = *it->second;
  if (c.announced && _sink)
    _closedSinceReport.push_back({{"id", c.id}, {"upload", c.upload}, {"download", c.download}, {"closed", true}});
  _open.erase(it);
}

void Tracker::reportTraffic() {
  if (!_sink) return;
  // Takes the queued closings and leaves an empty array, so each is reported once.
  Json items = std::exchange(_closedSinceReport, Json::array());
  for (auto& [id, c] : _open) {
    if (!c->announced || (c->upload == c->reportedUpload && c->download == c->reportedDownload)) continue;
    c->reportedUpload = c->upload;
    c->reportedDownload = c->download;
    items.push_back({{"id", id}, {"upload", c->upload}, {"download", c->download}, {"closed", false}});
  }
  if (!items.empty()) _sink(Json{{"type", "requestTraffic"}, {"data", std::move(items)}});
}

// Every byte counts towards the connection and the overall total, and towards the proxy total only
// when the connection is proxied at that moment.
void Tracker::countUp(Connection& c, size_t n) {
  c.upload += n;
  _total.up += n;
  if (c.proxied) _totalProxy.up += n;
}

void Tracker::countDown(Connection& c, size_t n) {
  c.download += n;
  _total.down += n;
  if (c.proxied) _totalProxy.down += n;
}

Json Tracker::list() const {
  Json connections = Json::array();
  for (const auto& [id, c] : _open) connections.push_back(c->toJson());
  return {{"downloadTotal", _total.down}, {"uploadTotal", _total.up}, {"connections", std::move(connections)}};
}

bool Tracker::close(const std::string& id) {
  const auto it = _open.find(id);
  if (it == _open.end()) return false;
  it->second->close();
  return true;
}

void Tracker::closeAll() {
  // A copy: closing may end a record at once.
  const auto open = _open;
  // The copy's shared pointers also keep each record alive until its close() has returned.
  for (auto& [id, c] : open) c->close();
}

void Tracker::reset() {
  // The last totals are cleared along with the totals; otherwise the next tick would subtract old,
  // larger figures from new ones. The counters of open connections are kept.
  _total = _totalProxy = _rate = _rateProxy = _lastTotal = _lastTotalProxy = {};
}

}  // namespace ovplat::core
