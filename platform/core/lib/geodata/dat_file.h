#pragma once

// The protocol-buffer geodata lists: "GEOIP.dat" (one GeoIPList: per country code its CIDRs)
// and "GEOSITE.dat" (one GeoSiteList: per category its domain entries). The files have no header;
// fields come in any order, unknown ones are skipped, and only the entries asked for are kept, so
// a reader that wants ten categories of a large file holds only those.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ovplat::core {

// A geodata file that cannot be read; the text says where and why.
class GeoDataError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct DatCidr {
  std::string ip;  // 4 or 16 bytes, network order
  uint32_t prefix = 0;
  bool operator==(const DatCidr&) const = default;
};

struct DatGeoIp {
  std::string code;  // as stored, upper case in real files
  std::vector<DatCidr> cidrs;
  bool reverseMatch = false;
  bool operator==(const DatGeoIp&) const = default;
};

enum class DatDomainType : uint32_t { plain = 0, regex = 1, rootDomain = 2, full = 3 };

struct DatDomain {
  DatDomainType type = DatDomainType::plain;
  std::string value;
  std::vector<std::string> attributes;  // the keys; integer attributes keep only their key
  bool operator==(const DatDomain&) const = default;
};

struct DatGeoSite {
  std::string code;
  std::vector<DatDomain> domains;
  bool operator==(const DatGeoSite&) const = default;
};

// Says whether an entry's code (as stored) is wanted; entries not wanted are skipped unparsed.
using DatWanted = std::function<bool(std::string_view code)>;

// Throw GeoDataError on a damaged list (a length past the end, a bad wire type, a CIDR whose
// address is neither 4 nor 16 bytes or whose prefix is too long).
std::vector<DatGeoIp> readGeoIpList(std::string_view bytes, const DatWanted& wanted = {});
std::vector<DatGeoSite> readGeoSiteList(std::string_view bytes, const DatWanted& wanted = {});
// Every entry's code, in file order.
std::vector<std::string> geoIpCodes(std::string_view bytes);
std::vector<std::string> geoSiteCodes(std::string_view bytes);

std::string writeGeoIpList(const std::vector<DatGeoIp>& entries);
std::string writeGeoSiteList(const std::vector<DatGeoSite>& entries);

}  // namespace ovplat::core
