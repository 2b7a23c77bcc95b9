#pragma once

// MaxMind DB files: country databases ("GEOIP.metadb") and ASN databases ("ASN.mmdb") read
// through libmaxminddb, memory-mapped; and a small writer of such files, which the build uses to
// turn the packaged country data into "GEOIP.metadb" and tests use for their fixtures.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/ip/address.hpp>

struct MMDB_s;

namespace ovplat::core {

class MmdbFile final {
public:
  // Throws GeoDataError naming the file and libmaxminddb's reason.
  static std::shared_ptr<const MmdbFile> open(const std::string& path);
  ~MmdbFile();
  MmdbFile(const MmdbFile&) = delete;
  MmdbFile& operator=(const MmdbFile&) = delete;

  std::string databaseType() const;
  // The network's "country" "iso_code", else its "registered_country" one, upper case.
  std::optional<std::string> country(const boost::asio::ip::address& ip) const;
  // "autonomous_system_number".
  std::optional<uint32_t> asn(const boost::asio::ip::address& ip) const;

private:
  MmdbFile() = default;
  std::unique_ptr<MMDB_s> _db;
};

// Networks with their records, written as one MaxMind DB file (an IPv6 tree; IPv4 networks at
// ::a.b.c.d, where readers look IPv4 addresses up). A later, longer network inside an earlier
// one takes its part of it.
class MmdbWriter {
public:
  explicit MmdbWriter(std::string databaseType, std::string description = {});
  void addCountry(const boost::asio::ip::address& network, unsigned prefix, const std::string& isoCode);
  void addAsn(const boost::asio::ip::address& network, unsigned prefix, uint32_t number, const std::string& organization);
  // `buildEpoch`: seconds since 1970 that the metadata gives as the build time.
  std::string write(uint64_t buildEpoch) const;

private:
  void insert(const boost::asio::ip::address& network, unsigned prefix, std::string record);
  struct Node {
    // Each side: a child node (>= 0), nothing (-1) or a record (-2 - index).
    int64_t side[2] = {-1, -1};
  };
  std::string _type, _description;
  std::vector<Node> _nodes{Node{}};
  std::vector<std::string> _records;
};

}  // namespace ovplat::core
