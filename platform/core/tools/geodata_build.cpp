// Builds the bundled geodata files at build time:
//   geodata_build sites LIST_FOLDER OUT.dat
//     the community domain lists compiled into a GeoSiteList ("GEOSITE.dat");
//   geodata_build countries LEGACY_V4.dat LEGACY_V6.dat OUT.metadb OUT.dat EPOCH
//     the packaged country databases (the legacy binary-tree format of Debian's geoip-database)
//     turned into a MaxMind DB country file ("GEOIP.metadb") and a GeoIPList ("GEOIP.dat").
// Output files are written whole, through a temporary file, so a failed run leaves none behind.

#include <GeoIP.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <boost/asio/ip/address.hpp>

#include "platform/core/lib/geodata/dat_file.h"
#include "platform/core/lib/geodata/domain_list.h"
#include "platform/core/lib/geodata/mmdb.h"

using namespace ovplat::core;

namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw GeoDataError("cannot read " + path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeAll(const std::string& path, const std::string& bytes) {
  const std::string part = path + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.flush();
    if (!out) throw GeoDataError("cannot write " + part);
  }
  if (std::rename(part.c_str(), path.c_str()) != 0) throw GeoDataError("cannot rename " + part + ": " + std::strerror(errno));
}

// The legacy country format: a binary tree of 3-byte little-endian records, two per node; a
// record at or past kCountryBegin is a leaf holding the country id plus kCountryBegin.
constexpr uint32_t kCountryBegin = 16776960;

struct Network {
  std::array<uint8_t, 16> bits{};  // v4 in the first 4 bytes
  unsigned prefix = 0;
  std::string code;
};

void walk(const std::string& tree, uint32_t node, unsigned depth, unsigned width, std::array<uint8_t, 16>& bits,
          std::vector<Network>& out) {
  if (depth >= width) return;
  if (size_t(node) * 6 + 6 > tree.size()) throw GeoDataError("a tree node past the end of the file");
  for (int side = 0; side < 2; ++side) {
    const auto* b = reinterpret_cast<const uint8_t*>(tree.data()) + size_t(node) * 6 + size_t(side) * 3;
    const uint32_t value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16;
    if (side) bits[depth / 8] |= uint8_t(0x80 >> (depth % 8));
    else bits[depth / 8] &= uint8_t(~(0x80 >> (depth % 8)));
    if (value >= kCountryBegin) {
      const int id = int(value - kCountryBegin);
      const char* code = id > 0 && unsigned(id) < GeoIP_num_countries() ? GeoIP_code_by_id(id) : nullptr;
      if (code && *code && std::strcmp(code, "--") != 0) {
        Network n{bits, depth + 1, code};
        // Bits past the prefix are zero.
        for (unsigned i = depth + 1; i < 128; ++i) n.bits[i / 8] &= uint8_t(~(0x80 >> (i % 8)));
        out.push_back(std::move(n));
      }
    } else {
      walk(tree, value, depth + 1, width, bits, out);
    }
  }
  bits[depth / 8] &= uint8_t(~(0x80 >> (depth % 8)));
}

std::vector<Network> legacyNetworks(const std::string& path, unsigned width) {
  const std::string bytes = readAll(path);
  std::vector<Network> out;
  std::array<uint8_t, 16> bits{};
  walk(bytes, 0, 0, width, bits, out);
  return out;
}

boost::asio::ip::address addressOf(const Network& n, bool v4) {
  if (v4) return boost::asio::ip::address_v4({n.bits[0], n.bits[1], n.bits[2], n.bits[3]});
  return boost::asio::ip::address_v6(n.bits);
}

int countries(const std::string& v4Path, const std::string& v6Path, const std::string& mmdbPath, const std::string& datPath,
              uint64_t epoch) {
  const std::vector<Network> v4 = legacyNetworks(v4Path, 32);
  std::vector<Network> v6 = legacyNetworks(v6Path, 128);
  // IPv4 comes from its own file; the v6 file's ::/80 (IPv4-compatible and -mapped) is left out.
  std::erase_if(v6, [](const Network& n) {
    for (int i = 0; i < 10; ++i)
      if (n.bits[i]) return false;
    return true;
  });
  MmdbWriter writer("GeoLite2-Country", "Countries of Debian's geoip-database");
  std::map<std::string, DatGeoIp> byCode;
  auto take = [&](const Network& n, bool isV4) {
    writer.addCountry(addressOf(n, isV4), n.prefix, n.code);
    DatGeoIp& e = byCode[n.code];
    e.code = n.code;
    e.cidrs.push_back(DatCidr{std::string(reinterpret_cast<const char*>(n.bits.data()), isV4 ? 4 : 16), n.prefix});
  };
  for (const auto& n : v4) take(n, true);
  for (const auto& n : v6) take(n, false);
  std::vector<DatGeoIp> entries;
  for (auto& [code, e] : byCode) entries.push_back(std::move(e));
  writeAll(mmdbPath, writer.write(epoch));
  writeAll(datPath, writeGeoIpList(entries));
  std::cout << "geodata: " << v4.size() << " IPv4 and " << v6.size() << " IPv6 networks of " << entries.size()
            << " countries\n";
  return 0;
}

int sites(const std::string& folder, const std::string& out) {
  const auto lists = compileDomainLists(readDomainListFolder(folder));
  writeAll(out, writeGeoSiteList(lists));
  std::cout << "geodata: " << lists.size() << " domain categories\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 3 && args[0] == "sites") return sites(args[1], args[2]);
    if (args.size() == 6 && args[0] == "countries")
      return countries(args[1], args[2], args[3], args[4], std::stoull(args[5]));
  } catch (const std::exception& e) {
    std::cerr << "geodata_build: " << e.what() << "\n";
    return 1;
  }
  std::cerr << "usage: geodata_build sites FOLDER OUT.dat | countries V4.dat V6.dat OUT.metadb OUT.dat EPOCH\n";
  return 2;
}
