#pragma once

// The kcptun datagram below KCP: the block cipher over the whole datagram and the Reed-Solomon
// groups that let a lost datagram be rebuilt.
//   datagram = nonce 16 random | CRC-32 (IEEE) 4 LE of the rest | FEC header | KCP segments
//   FEC      = seqid 4 LE | flag 2 LE (0xf1 data, 0xf2 parity) | data: size 2 LE (with itself)
// The cipher runs CFB over the whole datagram from a fixed IV; the random nonce makes every
// datagram's stream differ. "none" keeps nonce and CRC in the clear, "null" has neither.

#include <openssl/evp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovplat::core::kcptun {

// PBKDF2-HMAC-SHA1(key, "kcp-go", 4096 rounds), 32 bytes.
std::array<uint8_t, 32> deriveKey(std::string_view key);

// Why the crypt `name` is not spoken; empty when it is.
std::string cryptRefusal(std::string_view name);

class Crypt {
public:
  // `name` a spoken crypt (cryptRefusal empty).
  Crypt(std::string_view name, const std::array<uint8_t, 32>& key);
  ~Crypt();
  Crypt(const Crypt&) = delete;
  Crypt& operator=(const Crypt&) = delete;
  // Bytes in front of the FEC header: nonce and CRC, or none for "null".
  size_t headerSize() const { return _header ? kHeader : 0; }
  // `packet` holds headerSize() bytes of room in front: fills them and enciphers in place.
  void seal(uint8_t* packet, size_t size);
  // Deciphers in place; false when the CRC does not match (a wrong key or crypt reads so).
  bool open(uint8_t* packet, size_t size);

  static constexpr size_t kHeader = 20;

private:
  void run(EVP_CIPHER_CTX* context, uint8_t* bytes, size_t size);
  bool _header = true;
  EVP_CIPHER_CTX* _encrypt = nullptr;  // null: no cipher ("none", "null")
  EVP_CIPHER_CTX* _decrypt = nullptr;
};

// Reed-Solomon over GF(2^8) (polynomial 0x11d): the systematic matrix made from the Vandermonde
// matrix V (rows i, columns j: i^j) as V * inverse(top square of V), so its top rows are the
// identity and the rows below make the parity.
class ReedSolomon {
public:
  ReedSolomon(int dataShards, int parityShards);
  int dataShards() const { return _data; }
  int parityShards() const { return _parity; }
  // Parity from the data shards, all `size` bytes.
  void encode(const std::vector<const uint8_t*>& data, const std::vector<uint8_t*>& parity, size_t size) const;
  // Fills the missing data shards (null in `shards`, data first, then parity) from any
  // dataShards present, each into a buffer appended to `filled`; false when fewer are there.
  bool reconstruct(std::vector<const uint8_t*>& shards, std::vector<std::vector<uint8_t>>& filled, size_t size) const;
  uint8_t at(int row, int column) const { return _matrix[size_t(row) * size_t(_data) + size_t(column)]; }

private:
  int _data, _parity;
  std::vector<uint8_t> _matrix;  // (data + parity) x data
};

uint8_t gfMul(uint8_t a, uint8_t b);

constexpr uint16_t kFecData = 0xf1, kFecParity = 0xf2;
constexpr size_t kFecHeader = 6;       // seqid, flag
constexpr size_t kFecDataHeader = 8;   // and a data shard's size

// Marks outgoing packets and makes a group's parity once its data shards are out.
class FecEncoder {
public:
  FecEncoder(int dataShards, int parityShards);
  // `packet` starts at the FEC header, room for it in front of the KCP bytes: fills it. The
  // parity packets made when this closes a group (each from its FEC header on) go to `parity`.
  void encode(uint8_t* packet, size_t size, std::vector<std::vector<uint8_t>>& parity);

private:
  ReedSolomon _rs;
  uint32_t _next = 0;
  uint32_t _wrap;  // seqids wrap at a multiple of the group's size
  std::vector<std::vector<uint8_t>> _shards;  // this group's data shards, from their size on
  size_t _longest = 0;
};

// Takes packets from their FEC header on; gives the KCP bytes of each data packet and of each
// data shard rebuilt from parity.
class FecDecoder {
public:
  FecDecoder(int dataShards, int parityShards);
  // Appends the KCP bytes that `packet` gives (none, one, or those it lets be rebuilt).
  void decode(const uint8_t* packet, size_t size, std::vector<std::vector<uint8_t>>& out);

private:
  struct Group {
    uint32_t first;  // seqid of its first shard
    std::vector<std::vector<uint8_t>> shards;  // from the size on (data) or the parity bytes
    std::vector<bool> have;
    int count = 0;
    bool done = false;  // its data are all given
  };
  Group& groupOf(uint32_t seqid);

  ReedSolomon _rs;
  std::vector<Group> _groups;  // the most recent, oldest first
};

}  // namespace ovplat::core::kcptun
