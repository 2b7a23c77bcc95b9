#include "platform/core/lib/geodata/geodata.h"
#include "platform/core/lib/ascii_text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/lib/geodata/dat_file.h"

namespace ovplat::core {

namespace {

bool builtInCountry(std::string_view code) { return code == "PRIVATE" || code == "LAN"; }

// An open file, closed when done.
class FileReader {
public:
  explicit FileReader(const std::string& path) : _fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat st {};
    if (_fd < 0 || fstat(_fd, &st) != 0) {
      const int error = errno;
      if (_fd >= 0) ::close(_fd);
      throw GeoDataError(std::string("cannot be read: ") + std::strerror(error));
    }
    _size = uint64_t(st.st_size);
  }
  ~FileReader() { ::close(_fd); }
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  uint64_t size() const { return _size; }
  // Appends up to `n` bytes from `offset` to `into`; fewer only at the file's end.
  size_t readAt(uint64_t offset, size_t n, std::string& into) const {
    const size_t start = into.size();
    into.resize(start + n);
    size_t got = 0;
    while (got < n) {
      const ssize_t r = ::pread(_fd, into.data() + start + got, n - got, off_t(offset + got));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) throw GeoDataError(std::string("cannot be read: ") + std::strerror(errno));
      if (r == 0) break;
      got += size_t(r);
    }
    into.resize(start + got);
    return got;
  }

private:
  int _fd;
  uint64_t _size = 0;
};

// The whole file; GeoDataError when it cannot be read. One read into a buffer of the file's
// size: the lists are tens of MB, and a stream's growing copies cost more than the parse.
std::string readFile(const std::string& path) {
  const FileReader file(path);
  std::string bytes;
  file.readAt(0, size_t(file.size()), bytes);
  return bytes;
}

// A varint of `bytes` at `pos`, moving `pos` past it; none when it is cut off.
std::optional<uint64_t> varintAt(std::string_view bytes, size_t& pos) {
  uint64_t value = 0;
  for (int shift = 0; shift < 70 && pos < bytes.size(); shift += 7) {
    const uint8_t b = uint8_t(bytes[pos++]);
    value |= uint64_t(b & 0x7f) << shift;
    if (!(b & 0x80)) return value;
  }
  return std::nullopt;
}

// Of a list file, only the entries whose code `wanted` takes, as a list of them: the others are
// stepped over unread, so ten categories of a large file cost what they hold. An entry whose
// code does not lead it is taken whole, for the list's reader to judge; the list's framing is
// checked as the list reader checks it.
std::string wantedEntries(const std::string& path, const DatWanted& wanted) {
  const FileReader file(path);
  constexpr size_t kLead = 128;  // a tag, a length and a code fit in it
  std::string out, lead;
  for (uint64_t offset = 0; offset < file.size();) {
    lead.clear();
    file.readAt(offset, size_t(std::min<uint64_t>(kLead, file.size() - offset)), lead);
    size_t pos = 0;
    const auto tag = varintAt(lead, pos);
    const bool isEntry = tag && *tag >> 3 != 0 && (*tag & 7) == 2;
    const auto length = isEntry ? varintAt(lead, pos) : std::nullopt;
    // A length past the file's end, or none: value_or keeps GCC from taking the empty optional's
    // value for one read uninitialised.
    const uint64_t size = length.value_or(~uint64_t(0));
    if (!isEntry || size > file.size() - offset - pos) {
      // Not an entry, or a broken one: the list's reader names what is wrong with the rest.
      file.readAt(offset, size_t(file.size() - offset), out);
      return out;
    }
    const uint64_t whole = pos + size;
    bool take = *tag >> 3 == 1;
    // The entry's code, when it is its first field and lies in what was read.
    size_t at = pos;
    if (const auto field = varintAt(lead, at); take && field && *field == (1 << 3 | 2)) {
      if (const auto n = varintAt(lead, at); n && at + *n <= std::min<uint64_t>(lead.size(), whole))
        take = wanted(std::string_view(lead).substr(at, size_t(*n)));
    }
    if (take) file.readAt(offset, size_t(whole), out);
    offset += whole;
  }
  return out;
}

// Runs `job` and puts the file's name before any GeoDataError it throws.
template <typename Job>
auto forFile(const char* name, Job&& job) {
  try {
    return job();
  } catch (const GeoDataError& e) {
    throw GeoDataError(std::string(name) + ": " + e.what());
  }
}

// "CN@ads@!cn" -> "CN", {"ads", "!cn"}.
std::pair<std::string, std::vector<std::string>> splitSiteKey(std::string_view key) {
  std::vector<std::string> parts;
  for (size_t from = 0;;) {
    const size_t at = key.find('@', from);
    parts.emplace_back(key.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) break;
    from = at + 1;
  }
  std::string name = std::move(parts.front());
  parts.erase(parts.begin());
  parts.erase(std::remove(parts.begin(), parts.end(), std::string()), parts.end());
  return {name, parts};
}

}  // namespace

std::string geoSiteKey(std::string_view text) {
  const size_t at = text.find('@');
  if (at == std::string_view::npos) return upperCopy(text);
  return upperCopy(text.substr(0, at)) + lowerCopy(text.substr(at));
}

GeoIpCategory::GeoIpCategory(std::string code, const IpRanges* builtIn) : _code(std::move(code)), _builtIn(builtIn) {}
GeoIpCategory::GeoIpCategory(std::string code, std::shared_ptr<const MmdbFile> db) : _code(std::move(code)), _db(std::move(db)) {}
GeoIpCategory::GeoIpCategory(std::string code, IpRanges ranges, bool reverse)
    : _code(std::move(code)), _ranges(std::move(ranges)), _reverse(reverse) {}

bool GeoIpCategory::contains(const boost::asio::ip::address& ip) const {
  if (_builtIn) return _builtIn->contains(ip);
  if (_db) return _db->country(ip) == _code;
  return _ranges.contains(ip) != _reverse;
}

std::shared_ptr<const GeoData> GeoData::load(const GeoSettings& settings, const GeoNeeds& needs) {
  auto data = std::make_shared<GeoData>();
  const std::string dir = settings.homeDir.empty() ? "." : settings.homeDir;
  // A file not there yet that the update will fetch: what it holds matches nothing until then.
  auto awaited = [&](const char* name, const char* key) {
    std::error_code ec;
    if (std::filesystem::exists(dir + "/" + name, ec) || !settings.autoUpdate) return false;
    const auto url = settings.urls.find(key);
    if (url == settings.urls.end() || url->second.empty()) return false;
    data->_awaited.emplace_back(name);
    return true;
  };
  const bool fileCountries = std::any_of(needs.countries.begin(), needs.countries.end(), [](const std::string& c) { return !builtInCountry(c); });
  for (const auto& code : needs.countries)
    if (builtInCountry(code)) data->_countries[code] = std::make_shared<GeoIpCategory>(code, &privateRanges());
  if (fileCountries && !settings.datMode && !awaited(kGeoIpMetadbFile, "mmdb")) {
    data->_countryDb = forFile(kGeoIpMetadbFile, [&] { return MmdbFile::open(dir + "/" + kGeoIpMetadbFile); });
    for (const auto& code : needs.countries)
      if (!builtInCountry(code)) data->_countries[code] = std::make_shared<GeoIpCategory>(code, data->_countryDb);
  } else if (fileCountries && settings.datMode && !awaited(kGeoIpDatFile, "geoip")) {
    forFile(kGeoIpDatFile, [&] {
      const DatWanted wanted = [&](std::string_view code) { return settings.loadAll || needs.countries.count(upperCopy(code)) > 0; };
      const std::string path = dir + "/" + kGeoIpDatFile;
      const auto entries = readGeoIpList(settings.loadAll ? readFile(path) : wantedEntries(path, wanted), wanted);
      for (const auto& e : entries) {
        const std::string code = upperCopy(e.code);
        if (builtInCountry(code) && data->_countries.count(code)) continue;
        IpRanges ranges;
        for (const auto& c : e.cidrs) ranges.add(c.ip, c.prefix);
        ranges.seal();
        data->_countries[code] = std::make_shared<GeoIpCategory>(code, std::move(ranges), e.reverseMatch);
      }
      for (const auto& code : needs.countries)
        if (!data->_countries.count(code)) throw GeoDataError("has no country " + code);
    });
  }
  if (!needs.sites.empty() && !awaited(kGeoSiteDatFile, "geosite")) {
    forFile(kGeoSiteDatFile, [&] {
      const std::string path = dir + "/" + kGeoSiteDatFile;
      std::map<std::string, std::vector<std::string>> wantedNames;  // name -> keys asking for it
      for (const auto& key : needs.sites) wantedNames[splitSiteKey(key).first].push_back(key);
      const DatWanted wanted = [&](std::string_view code) { return settings.loadAll || wantedNames.count(upperCopy(code)) > 0; };
      const auto entries = readGeoSiteList(settings.loadAll ? readFile(path) : wantedEntries(path, wanted), wanted);
      auto index = std::make_shared<SiteIndex>();
      std::vector<std::pair<std::string, uint32_t>> ids;  // key, category
      for (const auto& e : entries) {
        const std::string code = upperCopy(e.code);
        const auto wanted = wantedNames.find(code);
        if (wanted == wantedNames.end()) {
          ids.emplace_back(code, index->add(e));
          continue;
        }
        for (const auto& key : wanted->second) ids.emplace_back(key, index->add(e, splitSiteKey(key).second));
      }
      index->seal();
      for (const auto& [key, id] : ids) data->_sites[key] = std::make_shared<const DomainSet>(index, id);
      for (const auto& key : needs.sites)
        if (!data->_sites.count(key)) throw GeoDataError("has no category " + splitSiteKey(key).first);
    });
  }
  if (needs.asn && !awaited(kAsnMmdbFile, "asn")) data->_asn = forFile(kAsnMmdbFile, [&] { return MmdbFile::open(dir + "/" + kAsnMmdbFile); });
  return data;
}

std::shared_ptr<const GeoIpCategory> GeoData::country(std::string_view code) const {
  const auto it = _countries.find(upperCopy(code));
  return it == _countries.end() ? nullptr : it->second;
}

std::shared_ptr<const DomainSet> GeoData::site(std::string_view name) const {
  const auto it = _sites.find(geoSiteKey(name));
  return it == _sites.end() ? nullptr : it->second;
}

void verifyGeoFile(const std::string& name, const std::string& path) {
  if (name == kGeoIpMetadbFile || name == kAsnMmdbFile) {
    const auto db = MmdbFile::open(path);
    const std::string type = db->databaseType();
    // A country database where ASNs are wanted (or the other way round) would match nothing.
    const bool asnType = lowerCopy(type).find("asn") != std::string::npos;
    if ((name == kAsnMmdbFile) != asnType) throw GeoDataError("holds a database of type \"" + type + "\"");
    return;
  }
  const std::string bytes = readFile(path);
  if (name == kGeoIpDatFile) {
    const auto entries = readGeoIpList(bytes);
    if (entries.empty()) throw GeoDataError("holds no country");
  } else if (name == kGeoSiteDatFile) {
    const auto entries = readGeoSiteList(bytes);
    if (entries.empty()) throw GeoDataError("holds no category");
  } else {
    throw GeoDataError("is not a geodata file");
  }
}

}  // namespace ovplat::core
