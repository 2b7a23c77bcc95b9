/*
 * Reads and writes MaxMind DB files. For reading, an open file stays mapped as long as its object
 * lives; an address is resolved to an entry, and the country or ASN is decoded from that entry.
 * For writing, an added network is encoded at once as a finished data record and hung in a binary
 * tree by its address bits; write() then lays out the tree, the records and the metadata in one
 * string. Wider networks have to be added before the narrower ones inside them.
 */
#include "platform/core/lib/geodata/mmdb.h"
#include "platform/core/lib/ascii_text.h"

#include <maxminddb.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <map>

#include "platform/core/lib/geodata/dat_file.h"

namespace ovplat::core {

namespace {

// `path` is a list of map keys ended by a null pointer. A missing key and a value that is not a
// string both give none, so the caller can try another path.
std::optional<std::string> textAt(MMDB_entry_s entry, const char* const* path) {
  MMDB_entry_data_s data{};
  if (MMDB_aget_value(&entry, &data, path) != MMDB_SUCCESS || !data.has_data || data.type != MMDB_DATA_TYPE_UTF8_STRING)
    return std::nullopt;
  // The string is not NUL-terminated in the file; its length comes from data_size.
  return upperCopy(std::string_view(data.utf8_string, data.data_size));
}

}  // namespace

std::shared_ptr<const MmdbFile> MmdbFile::open(const std::string& path) {
  std::shared_ptr<MmdbFile> file(new MmdbFile);
  // Handed to the file object only after a successful open, so the destructor never closes a
  // handle that did not open.
  auto db = std::make_unique<MMDB_s>();
  const int status = MMDB_open(path.c_str(), MMDB_MODE_MMAP, db.get());
  if (status != MMDB_SUCCESS) {
    std::string why = MMDB_strerror(status);
    if (status == MMDB_IO_ERROR || status == MMDB_FILE_OPEN_ERROR) why += std::string(": ") + std::strerror(errno);
    throw GeoDataError(why);
  }
  file->_db = std::move(db);
  return file;
}

MmdbFile::~MmdbFile() {
  if (_db) MMDB_close(_db.get());
}

std::string MmdbFile::databaseType() const {
  return _db->metadata.database_type ? _db->metadata.database_type : "";
}

namespace {

MMDB_lookup_result_s lookup(MMDB_s* db, const boost::asio::ip::address& ip) {
  int error = 0;
  boost::asio::ip::address a = ip;
  // A mapped address (::ffff:a.b.c.d) is looked up as plain a.b.c.d, so both spellings of one IPv4
  // host get the same answer.
  if (a.is_v6() && a.to_v6().is_v4_mapped()) a = boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, a.to_v6());
  MMDB_lookup_result_s result{};
  if (a.is_v4()) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    const auto b = a.to_v4().to_bytes();
    std::memcpy(&sa.sin_addr, b.data(), 4);
    result = MMDB_lookup_sockaddr(db, reinterpret_cast<const sockaddr*>(&sa), &error);
  } else {
    sockaddr_in6 sa{};
    sa.sin6_family = AF_INET6;
    const auto b = a.to_v6().to_bytes();
    std::memcpy(&sa.sin6_addr, b.data(), 16);
    result = MMDB_lookup_sockaddr(db, reinterpret_cast<const sockaddr*>(&sa), &error);
  }
  // A failed lookup, such as an IPv6 address in an IPv4-only database, counts as not found.
  if (error != MMDB_SUCCESS) result.found_entry = false;
  return result;
}

}  // namespace

std::optional<std::string> MmdbFile::country(const boost::asio::ip::address& ip) const {
  const MMDB_lookup_result_s r = lookup(_db.get(), ip);
  if (!r.found_entry) return std::nullopt;
  static const char* const own[] = {"country", "iso_code", nullptr};
  static const char* const registered[] = {"registered_country", "iso_code", nullptr};
  // The registered country is asked only when the network has no country code of its own.
  if (auto code = textAt(r.entry, own)) return code;
  return textAt(r.entry, registered);
}

std::optional<uint32_t> MmdbFile::asn(const boost::asio::ip::address& ip) const {
  const MMDB_lookup_result_s r = lookup(_db.get(), ip);
  if (!r.found_entry) return std::nullopt;
  MMDB_entry_s entry = r.entry;
  MMDB_entry_data_s data{};
  if (MMDB_get_value(&entry, &data, "autonomous_system_number", nullptr) != MMDB_SUCCESS || !data.has_data)
    return std::nullopt;
  switch (data.type) {
    case MMDB_DATA_TYPE_UINT32: return data.uint32;
    case MMDB_DATA_TYPE_UINT16: return data.uint16;
    case MMDB_DATA_TYPE_UINT64: return uint32_t(data.uint64);
    default: return std::nullopt;
  }
}

// ---------------------------------------------------------------------------------------------
// Writer

namespace {

// The data section's encoding: a control byte (type in the top 3 bits, size in the low 5),
// extended types in a second byte, sizes past 28 in following bytes.
void control(std::string& out, unsigned type, size_t size) {
  // Size 20 fits the first byte; 40 becomes 29 followed by 11; 300 becomes 30 followed by the two
  // bytes 0 and 15.
  uint8_t first = 0;
  std::string sizeBytes;
  if (size < 29) {
    first = uint8_t(size);
  } else if (size < 285) {
    first = 29;
    sizeBytes.push_back(char(size - 29));
  } else if (size < 65821) {
    first = 30;
    const size_t v = size - 285;
    sizeBytes = {char(v >> 8), char(v)};
  } else {
    first = 31;
    const size_t v = size - 65821;
    sizeBytes = {char(v >> 16), char(v >> 8), char(v)};
  }
  // An extended type leaves the top three bits zero and comes before the size bytes: type 9 is
  // written as a second byte of 2.
  if (type <= 7) {
    out.push_back(char(type << 5 | first));
  } else {
    out.push_back(char(first));
    out.push_back(char(type - 7));
  }
  out += sizeBytes;
}

void text(std::string& out, const std::string& s) {
  control(out, 2, s.size());
  out += s;
}

void unsignedValue(std::string& out, unsigned type, uint64_t v) {
  std::string bytes;
  // Big-endian without leading zeros: 300 becomes 01 2C, and 0 becomes a value of no bytes at all.
  for (; v; v >>= 8) bytes.insert(bytes.begin(), char(v & 0xff));
  control(out, type, bytes.size());
  out += bytes;
}

// The size of a map counts its pairs, not bytes; exactly that many keys, each followed by its
// value, must be written next.
void mapHeader(std::string& out, size_t pairs) { control(out, 7, pairs); }

// A node is two big-endian records side by side, so side 1 starts 3 bytes in for 24-bit records
// and 4 bytes in for 32-bit ones.
void putRecord(std::string& out, uint64_t v, unsigned recordBits, int side, size_t nodeAt) {
  if (recordBits == 24) {
    for (int i = 0; i < 3; ++i) out[nodeAt + size_t(side) * 3 + size_t(i)] = char(v >> (16 - 8 * i));
  } else {
    for (int i = 0; i < 4; ++i) out[nodeAt + size_t(side) * 4 + size_t(i)] = char(v >> (24 - 8 * i));
  }
}

}  // namespace

MmdbWriter::MmdbWriter(std::string databaseType, std::string description)
    : _type(std::move(databaseType)), _description(std::move(description)) {}

// The nesting matches the first path that MmdbFile::country() follows.
void MmdbWriter::addCountry(const boost::asio::ip::address& network, unsigned prefix, const std::string& isoCode) {
  std::string r;
  mapHeader(r, 1);
  text(r, "country");
  mapHeader(r, 1);
  text(r, "iso_code");
  text(r, isoCode);
  insert(network, prefix, std::move(r));
}

void MmdbWriter::addAsn(const boost::asio::ip::address& network, unsigned prefix, uint32_t number,
                        const std::string& organization) {
  std::string r;
  mapHeader(r, 2);
  text(r, "autonomous_system_number");
  unsignedValue(r, 6, number);
  text(r, "autonomous_system_organization");
  text(r, organization);
  insert(network, prefix, std::move(r));
}

void MmdbWriter::insert(const boost::asio::ip::address& network, unsigned prefix, std::string record) {
  std::array<uint8_t, 16> bits{};
  unsigned depth = prefix;
  if (network.is_v4()) {
    const auto b = network.to_v4().to_bytes();
    std::copy(b.begin(), b.end(), bits.begin() + 12);
    // IPv4 bits sit in the last 4 of the 16 bytes, so a /8 ends 104 levels down.
    depth = std::min(prefix, 32u) + 96;
  } else {
    const auto b = network.to_v6().to_bytes();
    std::copy(b.begin(), b.end(), bits.begin());
    depth = std::min(prefix, 128u);
  }
  // A zero-length IPv6 prefix has no bit to branch on, so it adds nothing.
  if (depth == 0) return;
  _records.push_back(std::move(record));
  // Record 0 is stored as -2, record 5 as -7; -1 stays free for "nothing".
  const int64_t leaf = -2 - int64_t(_records.size() - 1);
  size_t node = 0;
  for (unsigned i = 0; i < depth; ++i) {
    const int bit = (bits[i / 8] >> (7 - i % 8)) & 1;
    if (i + 1 == depth) {
      _nodes[node].side[bit] = leaf;  // what lay below is replaced
      return;
    }
    int64_t next = _nodes[node].side[bit];
    if (next < 0) {
      // Nothing, or a wider network's record: a node that hands that record to both sides.
      Node split;
      split.side[0] = split.side[1] = next;
      // Nodes are addressed by index throughout because this call may move the whole vector. A /16
      // put inside an earlier /8 makes eight such nodes, and the sides it does not take keep the
      // record of the /8.
      _nodes.push_back(split);
      next = int64_t(_nodes.size() - 1);
      _nodes[node].side[bit] = next;
    }
    node = size_t(next);
  }
}

std::string MmdbWriter::write(uint64_t buildEpoch) const {
  // The data section: each distinct record once.
  std::string data;
  std::map<std::string, size_t> offsets;
  std::vector<size_t> recordOffset(_records.size());
  for (size_t i = 0; i < _records.size(); ++i) {
    // Networks with byte-identical records share one copy, so a country's code is stored once
    // however many networks it has.
    auto [it, fresh] = offsets.try_emplace(_records[i], data.size());
    if (fresh) data += _records[i];
    recordOffset[i] = it->second;
  }
  const uint64_t nodeCount = _nodes.size();
  // An upper bound for every value a record can hold, which decides whether 24 bits are enough.
  const uint64_t largest = nodeCount + 16 + data.size();
  const unsigned recordBits = largest < (uint64_t(1) << 24) ? 24 : 32;
  const size_t nodeBytes = recordBits / 4;
  std::string out(size_t(nodeCount) * nodeBytes, '\0');
  for (size_t n = 0; n < _nodes.size(); ++n)
    for (int side = 0; side < 2; ++side) {
      const int64_t v = _nodes[n].side[side];
      // A value below the node count is a child, the count itself means nothing found, and
      // anything larger points into the data. With 1000 nodes, a record at offset 40 is written as
      // 1056; the 16 stands for the zero bytes between tree and data.
      const uint64_t value = v >= 0 ? uint64_t(v) : v == -1 ? nodeCount : nodeCount + 16 + recordOffset[size_t(-2 - v)];
      putRecord(out, value, recordBits, side, n * nodeBytes);
    }
  out.append(16, '\0');
  out += data;
  // Readers find the metadata by searching for this marker, so it must come directly before it.
  out += std::string("\xAB\xCD\xEF", 3) + "MaxMind.com";
  std::string meta;
  // Must equal the number of top-level keys written below; a key added or dropped changes it.
  mapHeader(meta, 9);
  text(meta, "binary_format_major_version");
  unsignedValue(meta, 5, 2);
  text(meta, "binary_format_minor_version");
  unsignedValue(meta, 5, 0);
  text(meta, "build_epoch");
  unsignedValue(meta, 9, buildEpoch);
  text(meta, "database_type");
  text(meta, _type);
  text(meta, "description");
  mapHeader(meta, 1);
  text(meta, "en");
  text(meta, _description.empty() ? _type : _description);
  text(meta, "ip_version");
  unsignedValue(meta, 5, 6);
  text(meta, "languages");
  // Type 11 is an array, here of one element.
  control(meta, 11, 1);
  text(meta, "en");
  text(meta, "node_count");
  unsignedValue(meta, 6, nodeCount);
  text(meta, "record_size");
  unsignedValue(meta, 5, recordBits);
  out += meta;
  return out;
}

}  // namespace ovplat::core
