#pragma once

// Small geodata files written by the tests: a country database, an ASN database and the two
// protocol-buffer lists, with networks and names whose categories the tests know.

#include <string>

#include <boost/asio/ip/address.hpp>

#include "harness.h"
#include "platform/core/lib/geodata/dat_file.h"
#include "platform/core/lib/geodata/mmdb.h"

namespace ovcoretest {

inline std::string bytesOf(const std::string& address) {
  const auto a = boost::asio::ip::make_address(address);
  if (a.is_v4()) {
    const auto b = a.to_v4().to_bytes();
    return std::string(b.begin(), b.end());
  }
  const auto b = a.to_v6().to_bytes();
  return std::string(b.begin(), b.end());
}

// CN: 1.0.1.0/24 and 2001:250::/35; US: 8.8.8.0/24 (with 8.8.8.128/25 carved out as JP in the
// country database); AS13335: 1.1.1.0/24; AS4134: 1.0.1.0/24.
inline void writeGeoFiles(const TempDir& dir) {
  using namespace ovplat::core;
  const auto ip = [](const char* a) { return boost::asio::ip::make_address(a); };
  MmdbWriter countries("GeoLite2-Country");
  countries.addCountry(ip("1.0.1.0"), 24, "CN");
  countries.addCountry(ip("8.8.8.0"), 24, "US");
  countries.addCountry(ip("8.8.8.128"), 25, "JP");
  countries.addCountry(ip("2001:250::"), 35, "CN");
  dir.write("GEOIP.metadb", countries.write(1700000000));
  MmdbWriter asn("GeoLite2-ASN");
  asn.addAsn(ip("1.1.1.0"), 24, 13335, "Example Edge");
  asn.addAsn(ip("1.0.1.0"), 24, 4134, "Example Backbone");
  dir.write("ASN.mmdb", asn.write(1700000000));
  dir.write("GEOIP.dat", writeGeoIpList({
                             {"CN", {{bytesOf("1.0.1.0"), 24}, {bytesOf("2001:250::"), 35}}, false},
                             {"US", {{bytesOf("8.8.8.0"), 24}}, false},
                         }));
  dir.write("GEOSITE.dat",
            writeGeoSiteList({
                {"CN", {{DatDomainType::rootDomain, "cn.test", {}}, {DatDomainType::full, "only.example", {}}}},
                {"ADS", {{DatDomainType::rootDomain, "ads.test", {"ads"}}, {DatDomainType::plain, "tracker", {}},
                         {DatDomainType::regex, "^pix[0-9]+\\.", {"ads"}}}},
                {"GEOLOCATION-!CN", {{DatDomainType::rootDomain, "abroad.test", {"!cn"}}}},
            }));
}

}  // namespace ovcoretest
