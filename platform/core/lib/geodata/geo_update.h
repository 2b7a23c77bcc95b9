#pragma once

// The core's geodata update: with "geo-auto-update" each file named in "geox-url" is fetched
// every "geo-update-interval" hours, counted from the file's last update (a missing or older
// file is fetched soon after the configuration loads). A download is written beside the file,
// checked to read in the file's format and only then renamed over it, so a bad download never
// replaces a good file and readers that still map the old file keep it whole. Each fetch is told
// as "geoUpdate" events ({"type", "updating": true}, then "updating": false with "skipped" when
// the download equals the file, or "error" with the reason); a replaced file asks for a reload.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/core/lib/geodata/geodata.h"
#include "platform/core/lib/log.h"

namespace ovplat::core {

// The file a "geox-url" key downloads: "mmdb" GEOIP.metadb, "asn" ASN.mmdb, "geoip" GEOIP.dat,
// "geosite" GEOSITE.dat; empty for another key.
std::string geoFileOf(const std::string& key);

class GeoUpdater {
public:
  using EventSink = std::function<void(Json event)>;
  GeoUpdater(boost::asio::any_io_executor executor, const CoreLog& log);
  ~GeoUpdater();

  void setEventSink(EventSink sink) { _events = std::move(sink); }
  // Called on the loop when a replaced file is in place.
  void setOnReplaced(std::function<void()> replaced) { _replaced = std::move(replaced); }
  // A configuration's settings: the schedule starts again from them (off without auto-update).
  void configure(const GeoSettings& settings);
  // Fetches one file now ("mmdb", "asn", "geoip" or "geosite"), whatever its age.
  boost::asio::awaitable<void> update(std::string key);

private:
  boost::asio::awaitable<void> schedule(std::string key, std::shared_ptr<bool> alive);
  void send(const std::string& key, bool updating, bool skipped, const std::string& error);

  boost::asio::any_io_executor _executor;
  const CoreLog& _log;
  EventSink _events;
  std::function<void()> _replaced;
  GeoSettings _settings;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);  // false: the schedule ends
  std::map<std::string, bool> _busy;                             // keys being fetched
  bool _configured = false;
};

}  // namespace ovplat::core
