/*
 * Keeps the geodata files fresh with one coroutine per configured key. configure() starts
 * schedule() for each key, which sleeps until its file is due and then awaits update(); update()
 * can also be called directly. A download is compared with the current file, and a different one
 * is written aside, verified and renamed into place. The schedules end through a shared _alive
 * flag, and _busy keeps two fetches of one key from overlapping.
 */
#include "platform/core/lib/geodata/geo_update.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/lib/http_get.h"

namespace ovplat::core {

namespace asio = boost::asio;

namespace {

// Geodata files are tens of MB; the full lists stay well below this.
constexpr size_t kMaxGeoFileBytes = 128 * 1024 * 1024;
constexpr int64_t kDownloadTimeoutMs = 5 * 60 * 1000;
// A file missing or past its interval is fetched this long after the configuration loads.
constexpr auto kFirstFetchDelay = std::chrono::seconds(2);

// `exists` tells a missing file from an empty one, as both return an empty string.
std::string readWhole(const std::string& path, bool& exists) {
  std::ifstream in(path, std::ios::binary);
  exists = bool(in);
  if (!in) return {};
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Written, flushed to the disk and closed; throws GeoDataError.
void writeSynced(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw GeoDataError(std::string("cannot be written: ") + std::strerror(errno));
  size_t done = 0;
  // write() may take fewer bytes than asked, so it continues from where it stopped; an interrupted
  // call is simply repeated.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved first, because close() may overwrite errno.
      const int e = errno;
      ::close(fd);
      throw GeoDataError(std::string("cannot be written: ") + std::strerror(e));
    }
    done += size_t(n);
  }
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  if (!synced) throw GeoDataError(std::string("cannot be flushed: ") + std::strerror(errno));
}

// Flushes the folder entry, so that a rename survives a power loss. This is best effort: the new
// file is already in place when it runs.
void syncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string geoFileOf(const std::string& key) {
  if (key == "mmdb") return kGeoIpMetadbFile;
  if (key == "asn") return kAsnMmdbFile;
  if (key == "geoip") return kGeoIpDatFile;
  if (key == "geosite") return kGeoSiteDatFile;
  return {};
}

GeoUpdater::GeoUpdater(asio::any_io_executor executor, const CoreLog& log) : _executor(std::move(executor)), _log(log) {}

// Each schedule holds its own reference to the flag and can still read it once the updater is
// gone.
GeoUpdater::~GeoUpdater() { *_alive = false; }

void GeoUpdater::configure(const GeoSettings& settings) {
  // _configured lets the first call through even if its settings equal the default ones.
  if (settings == _settings && _configured) return;  // a reload of the same settings keeps the schedule
  _configured = true;
  *_alive = false;  // the running schedule ends at its next wake
  // A new flag instead of resetting the old one, which would bring the stopped schedules back to
  // life.
  _alive = std::make_shared<bool>(true);
  _settings = settings;
  // The settings are stored before this return, so a direct update() finds its location even with
  // automatic updates off.
  if (!settings.autoUpdate || settings.homeDir.empty()) return;
  for (const auto& [key, url] : settings.urls)
    if (!geoFileOf(key).empty() && !url.empty()) asio::co_spawn(_executor, schedule(key, _alive), asio::detached);
}

// The arguments are taken by value because the coroutine outlives the call that started it.
asio::awaitable<void> GeoUpdater::schedule(std::string key, std::shared_ptr<bool> alive) {
  const auto interval = std::chrono::hours(_settings.updateIntervalHours);
  const std::string path = _settings.homeDir + "/" + geoFileOf(key);
  asio::steady_timer timer(_executor);
  while (*alive) {
    // Due at the file's last change plus the interval; soon when missing or past it.
    std::error_code ec;
    const auto changed = std::filesystem::last_write_time(path, ec);
    auto wait = std::chrono::duration_cast<std::chrono::steady_clock::duration>(kFirstFetchDelay);
    if (!ec) {
      const auto age = std::filesystem::file_time_type::clock::now() - changed;
      // With a 24-hour interval, a file changed 20 hours ago waits 4 more hours; one changed 30
      // hours ago gives -6 hours and falls back to the short first delay.
      const auto left = interval - std::chrono::duration_cast<std::chrono::steady_clock::duration>(age);
      if (left > wait) wait = std::chrono::duration_cast<std::chrono::steady_clock::duration>(left);
    }
    timer.expires_after(wait);
    boost::system::error_code waited;
    // A timer error goes into `waited` instead of being thrown; the flag alone decides whether to
    // go on.
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, waited));
    // Checked before any member is used, since the updater may have been destroyed during the
    // wait.
    if (!*alive) co_return;
    co_await update(key);
    if (!*alive) co_return;
  }
}

asio::awaitable<void> GeoUpdater::update(std::string key) {
  const std::string name = geoFileOf(key);
  const auto url = _settings.urls.find(key);
  if (name.empty() || url == _settings.urls.end() || url->second.empty() || _settings.homeDir.empty()) {
    send(key, false, false, "no download location for \"" + key + "\"");
    co_return;
  }
  // A second request during a fetch of the same key ends without an event. Both would otherwise
  // write the same ".download" file; different keys may run side by side.
  if (_busy[key]) co_return;
  _busy[key] = true;
  send(key, true, false, "");
  const std::string path = _settings.homeDir + "/" + name;
  const std::string part = path + ".download";
  std::string error;
  bool skipped = false;
  try {
    HttpOptions options;
    options.timeoutMs = kDownloadTimeoutMs;
    options.maxBody = kMaxGeoFileBytes;
    options.headers["User-Agent"] = downloadAgent();
    const HttpResponse response = co_await httpGet(_executor, url->second, std::nullopt, options);
    if (response.status != 200) throw GeoDataError("the server answered " + std::to_string(response.status));
    bool exists = false;
    const std::string current = readWhole(path, exists);
    if (exists && current == response.body) {
      // Unchanged: counted as updated now, so the next fetch is an interval away.
      std::error_code ignored;
      std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now(), ignored);
      skipped = true;
    } else {
      // The order matters: the bytes are on disk and verified before the rename, so the real name
      // never refers to a half-written file. Keeping the part in the same folder lets rename()
      // replace the old file in one step.
      writeSynced(part, response.body);
      try {
        // The final name selects the format to check, while the content is read from the part
        // file.
        verifyGeoFile(name, part);
      } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(part, ignored);
        throw;
      }
      if (std::rename(part.c_str(), path.c_str()) != 0) throw GeoDataError(std::string("cannot be replaced: ") + std::strerror(errno));
      syncFolder(_settings.homeDir);
    }
  } catch (const std::exception& e) {
    error = e.what();
  }
  // Cleared on success and failure alike, and before the callbacks, so a handler that asks for the
  // same key again is not turned away.
  _busy[key] = false;
  if (!error.empty()) {
    _log.warning("Geodata " + name + " was not updated: " + error);
  } else if (!skipped) {
    _log.info("Geodata " + name + " updated");
    if (_replaced) _replaced();
  }
  send(key, false, skipped, error);
}

// The payload is nested, for example {"type": "geoUpdate", "data": {"type": "geoip", "updating":
// false, "skipped": true}}. Without a sink nothing is built.
void GeoUpdater::send(const std::string& key, bool updating, bool skipped, const std::string& error) {
  if (!_events) return;
  Json data = {{"type", key}, {"updating", updating}};
  if (!updating) data["skipped"] = skipped;
  if (!error.empty()) data["error"] = error;
  _events({{"type", "geoUpdate"}, {"data", std::move(data)}});
}

}  // namespace ovplat::core
