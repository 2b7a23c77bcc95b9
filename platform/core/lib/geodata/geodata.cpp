#include "platform/core/lib/geodata/geodata.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/lib/geodata/dat_file.h"

namespace ovplat::core {

namespace {

std::string upperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string lowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool builtInCountry(std::string_view code) { return code == "PRIVATE" || code == "LAN"; }

// The whole file; GeoDataError when it cannot be read.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw GeoDataError(std::string("cannot be read: ") + std::strerror(errno));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw GeoDataError("cannot be read");
  return bytes.str();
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
  if (at == std::string_view::npos) return upperCase(text);
  return upperCase(text.substr(0, at)) + lowerCase(text.substr(at));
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
      const std::string bytes = readFile(dir + "/" + kGeoIpDatFile);
      const auto entries = readGeoIpList(bytes, [&](std::string_view code) {
        return settings.loadAll || needs.countries.count(upperCase(code));
      });
      for (const auto& e : entries) {
        const std::string code = upperCase(e.code);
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
      const std::string bytes = readFile(dir + "/" + kGeoSiteDatFile);
      std::map<std::string, std::vector<std::string>> wantedNames;  // name -> keys asking for it
      for (const auto& key : needs.sites) wantedNames[splitSiteKey(key).first].push_back(key);
      const auto entries = readGeoSiteList(bytes, [&](std::string_view code) {
        return settings.loadAll || wantedNames.count(upperCase(code));
      });
      for (const auto& e : entries) {
        const std::string code = upperCase(e.code);
        const auto wanted = wantedNames.find(code);
        if (wanted == wantedNames.end()) {
          auto set = std::make_shared<DomainSet>();
          set->add(e);
          data->_sites[code] = std::move(set);
          continue;
        }
        for (const auto& key : wanted->second) {
          auto set = std::make_shared<DomainSet>();
          set->add(e, splitSiteKey(key).second);
          data->_sites[key] = std::move(set);
        }
      }
      for (const auto& key : needs.sites)
        if (!data->_sites.count(key)) throw GeoDataError("has no category " + splitSiteKey(key).first);
    });
  }
  if (needs.asn && !awaited(kAsnMmdbFile, "asn")) data->_asn = forFile(kAsnMmdbFile, [&] { return MmdbFile::open(dir + "/" + kAsnMmdbFile); });
  return data;
}

std::shared_ptr<const GeoIpCategory> GeoData::country(std::string_view code) const {
  const auto it = _countries.find(upperCase(code));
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
    const bool asnType = lowerCase(type).find("asn") != std::string::npos;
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
