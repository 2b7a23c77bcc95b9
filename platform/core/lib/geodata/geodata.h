#pragma once

// The geodata a configuration names, loaded from the four files of the home folder:
// "GEOIP.metadb" (MaxMind DB, countries), "GEOIP.dat" (countries' CIDRs, with "geodata-mode"),
// "GEOSITE.dat" (domain categories) and "ASN.mmdb" (MaxMind DB, autonomous systems). A file is
// opened only when the configuration needs it; "memconservative" compiles only the categories
// named, "standard" every category of the files it opens. The "private" and "lan" countries are
// built in and need no file. Loaded categories are immutable and shared by the rules and the
// resolver of the configuration that loaded them; a reload builds a new set.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/ip/address.hpp>

#include "platform/core/lib/geodata/geo_sets.h"
#include "platform/core/lib/geodata/mmdb.h"

namespace ovplat::core {

inline constexpr const char* kGeoIpMetadbFile = "GEOIP.metadb";
inline constexpr const char* kGeoIpDatFile = "GEOIP.dat";
inline constexpr const char* kGeoSiteDatFile = "GEOSITE.dat";
inline constexpr const char* kAsnMmdbFile = "ASN.mmdb";

// The configuration's geodata settings.
struct GeoSettings {
  std::string homeDir;         // where the files lie; set by the setup, not read from the profile
  bool datMode = false;        // "geodata-mode": GEOIP from GEOIP.dat instead of GEOIP.metadb
  bool loadAll = false;        // "geodata-loader": "standard" (true) or "memconservative"
  bool autoUpdate = false;     // "geo-auto-update"
  int64_t updateIntervalHours = 24;  // "geo-update-interval"
  std::map<std::string, std::string> urls;  // "geox-url": "mmdb", "asn", "geoip", "geosite"
  bool operator==(const GeoSettings&) const = default;
};

// What a configuration names: country codes, categories ("cn", "category-ads-all@ads"), ASNs.
struct GeoNeeds {
  std::set<std::string> countries;  // upper case
  std::set<std::string> sites;      // normalised by geoSiteKey
  bool asn = false;
  bool empty() const { return countries.empty() && sites.empty() && !asn; }
};

// "Cn@Ads" -> "CN@ads": the name in upper case, attributes in lower case.
std::string geoSiteKey(std::string_view text);

// One country: built in, a country database's code, or a GEOIP.dat entry's networks.
class GeoIpCategory {
public:
  GeoIpCategory(std::string code, const IpRanges* builtIn);
  GeoIpCategory(std::string code, std::shared_ptr<const MmdbFile> db);
  GeoIpCategory(std::string code, IpRanges ranges, bool reverse);
  bool contains(const boost::asio::ip::address& ip) const;
  const std::string& code() const { return _code; }

private:
  std::string _code;
  const IpRanges* _builtIn = nullptr;
  std::shared_ptr<const MmdbFile> _db;
  IpRanges _ranges;
  bool _reverse = false;
};

class GeoData {
public:
  // Throws GeoDataError whose text begins with the file's name ("GEOSITE.dat: ...").
  static std::shared_ptr<const GeoData> load(const GeoSettings& settings, const GeoNeeds& needs);

  // None when the configuration did not name it.
  std::shared_ptr<const GeoIpCategory> country(std::string_view code) const;
  std::shared_ptr<const DomainSet> site(std::string_view name) const;
  std::shared_ptr<const MmdbFile> asnDatabase() const { return _asn; }
  // Needed files that are missing and that the update is to fetch ("geo-auto-update" with a
  // "geox-url" for them): left out, so what they hold matches nothing yet. Any other missing
  // file refuses the load.
  const std::vector<std::string>& awaited() const { return _awaited; }

private:
  std::map<std::string, std::shared_ptr<const GeoIpCategory>, std::less<>> _countries;
  std::map<std::string, std::shared_ptr<const DomainSet>, std::less<>> _sites;
  std::shared_ptr<const MmdbFile> _countryDb;
  std::shared_ptr<const MmdbFile> _asn;
  std::vector<std::string> _awaited;
};

// Checks that a file reads in the format its name says (one of the four names); throws
// GeoDataError with the reason.
void verifyGeoFile(const std::string& name, const std::string& path);

}  // namespace ovplat::core
